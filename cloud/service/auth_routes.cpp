// Accounts: registration, sign-in, guest sessions, the current user, recovery by e-mail.
// Passwords are stored only as argon2id strings (libsodium); session tokens and recovery
// secrets only as SHA-256 digests, so a copy of the database gives no way in.

#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "cloud/service/http.h"
#include "cloud/service/mail_drop.h"
#include "cloud/service/redirect_policy.h"
#include "core/log/log_facility.h"

namespace orlavin::cloud {
namespace {

constexpr double kSessionDays = 180;
constexpr double kRecoveryHours = 1;
// Sign-in slow-down: from the fifth failure in a row, each attempt must wait 30 s, doubling
// with every further failure up to 15 minutes. The count lives in the database so every node
// sees it.
constexpr std::int64_t kFreeFailures = 5;
constexpr std::int64_t kFirstLockSeconds = 30;
constexpr std::int64_t kMaxLockSeconds = 900;
// For new passwords only (registration and reset); existing accounts keep theirs.
constexpr std::size_t kMinPasswordCodePoints = 8;
const std::string kPasswordTooShort = "The password must be at least 8 characters long";

std::size_t codePoints(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

std::string trim(std::string_view text) {
  auto begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string_view::npos) return {};
  auto end = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(begin, end - begin + 1));
}

bool plausibleEmail(std::string_view email) {
  auto at = email.find('@');
  if (at == std::string_view::npos || at == 0 || at + 1 >= email.size()) return false;
  if (email.find('@', at + 1) != std::string_view::npos) return false;
  if (email.find_first_of(" \t\r\n<>") != std::string_view::npos) return false;
  return email.find('.', at + 2) != std::string_view::npos;
}

Result<std::string> hashPassword(const std::string& password) {
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    return Error::of("password hashing ran out of memory");
  return std::string(out);
}

bool verifyPassword(const std::string& hash, const std::string& password) {
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

Result<std::string> createSession(SqlConnection& db, const std::string& userId) {
  std::string token = newSecret();
  ORLAVIN_TRY(auto inserted, exec(db, "INSERT INTO sessions (token_hash, user_id, created_at, expires_at) VALUES (?, ?, ?, ?)",
                                  {sha256Hex(token), userId, nowIso(), isoDaysFromNow(kSessionDays)}));
  (void)inserted;
  return token;
}

Reply sessionReply(const User& user, const std::string& token, int status) {
  return Reply::json(Json{{"user", userJson(user)}, {"sessionToken", token}}, status);
}

// Registration runs in two short transactions with the password hashed between them (argon2id
// takes tens of milliseconds and must not hold the write lock): the first counts the address
// and looks for a taken name, the second inserts, and a name taken in between answers 409 from
// the unique index.
Result<Reply> registerUser(Request& request) {
  ORLAVIN_TRY(Json body, request.jsonBody());
  BodyReader in(body);
  std::string username = trim(in.string("username", 1000));
  std::string email = trim(in.string("email", 1000));
  std::string password = in.string("password", 1024);
  ORLAVIN_TRY_VOID(in.finish());
  if (codePoints(username) < 3 || codePoints(username) > 100)
    return apiError(400, "The username must be 3 to 100 characters long");
  // Sign-in accepts a user name or an e-mail address in one field; a name with "@" could be
  // someone else's address and catch their sign-ins.
  if (username.find('@') != std::string::npos) return apiError(400, "The username must not contain \"@\"");
  if (!plausibleEmail(email) || email.size() > 254) return apiError(400, "Please enter a valid e-mail address");
  if (codePoints(password) < kMinPasswordCodePoints) return apiError(400, kPasswordTooShort);

  auto& db = request.db();
  std::string usernameKey = lowerKey(username);
  std::string emailKey = lowerKey(email);
  ORLAVIN_TRY(auto early, request.transact(TxMode::Write, [&]() -> Result<std::optional<Reply>> {
    ORLAVIN_TRY(auto limited, request.limit("register", "addr:" + request.clientAddress(),
                                            request.config().limits.registerPerAddress));
    if (limited) return limited;
    ORLAVIN_TRY_VOID(runMaintenanceIfDue(db, request.config()));
    ORLAVIN_TRY(auto taken, sql(db, "SELECT CASE WHEN username_key = ? THEN 1 ELSE 0 END FROM users WHERE username_key = ? OR email_key = ?",
                                {usernameKey, usernameKey, emailKey}));
    if (!taken.empty()) {
      bool nameTaken = std::any_of(taken.begin(), taken.end(), [](const SqlRow& r) { return r.integer(0) != 0; });
      return std::optional<Reply>(
          Reply::error(409, nameTaken ? "This username is already taken" : "This e-mail address is already registered"));
    }
    return std::optional<Reply>();
  }));
  if (early) return std::move(*early);

  ORLAVIN_TRY(std::string hash, hashPassword(password));

  ORLAVIN_TRY(auto created, request.transact(TxMode::Write, [&]() -> Result<std::optional<Reply>> {
    User user{newId(), username, std::nullopt, email, false};
    auto inserted = exec(db,
                         "INSERT INTO users (id, username, username_key, email, email_key, nickname, password_hash, "
                         "is_guest, created_at) VALUES (?, ?, ?, ?, ?, NULL, ?, 0, ?)",
                         {user.id, username, usernameKey, email, emailKey, hash, nowIso()});
    if (!inserted) {
      if (inserted.error().status == kConflictStatus) return apiError(409, "This username is already taken");
      return inserted.takeError();
    }
    ORLAVIN_TRY(std::string token, createSession(db, user.id));
    return std::optional<Reply>(sessionReply(user, token, 201));
  }));
  return std::move(*created);
}

std::int64_t lockSecondsAfter(std::int64_t failures) {
  std::int64_t lockSeconds = kFirstLockSeconds;
  for (std::int64_t i = kFreeFailures; i < failures && lockSeconds < kMaxLockSeconds; ++i) lockSeconds *= 2;
  return std::min(lockSeconds, kMaxLockSeconds);
}

Reply lockedReply(std::int64_t wait) {
  return Reply::tooMany(wait, "Too many failed sign-in attempts. Please try again in " + std::to_string(wait) + " seconds.");
}

// Sign-in in two short transactions around the password check, which runs with no
// transaction open. The first counts the attempt for the address and — before the check — as
// a failure of the identity, in one atomic statement; the second, after a correct password,
// clears the failures and opens the session. Counting first means parallel guesses cannot all
// pass a count read before any of them was recorded.
Result<Reply> login(Request& request) {
  ORLAVIN_TRY(Json body, request.jsonBody());
  BodyReader in(body);
  // The client sends the identity (user name or e-mail) in `email`.
  std::optional<std::string> identity = in.optString("email", 1000);
  if (!identity) identity = in.optString("username", 1000);
  std::string password = in.string("password", 1024);
  ORLAVIN_TRY_VOID(in.finish());
  if (!identity || trim(*identity).empty()) return apiError(400, "email is required");

  auto& db = request.db();
  const std::string key = lowerKey(trim(*identity));
  SqlRows rows;
  ORLAVIN_TRY(auto early, request.transact(TxMode::Write, [&]() -> Result<std::optional<Reply>> {
    ORLAVIN_TRY(auto limited, request.limit("signin", "addr:" + request.clientAddress(),
                                            request.config().limits.signInPerAddress));
    if (limited) return limited;
    const auto now = std::chrono::system_clock::now();
    ORLAVIN_TRY(auto before, sql(db, "SELECT failures, last_failure_at FROM login_failures WHERE identity_key = ?", {key}));
    std::int64_t failed = before.empty() ? 0 : before[0].integer(0);
    if (failed >= kFreeFailures) {
      // The lock ends lockSeconds after the last failure.
      auto lastTime = parseIsoTime(before[0].text(1)).value_or(now);
      auto unlockAt = lastTime + std::chrono::seconds(lockSecondsAfter(failed));
      if (now < unlockAt)
        return std::optional<Reply>(
            lockedReply(std::chrono::duration_cast<std::chrono::seconds>(unlockAt - now).count() + 1));
    }
    ORLAVIN_TRY(auto counted, sql(db,
                                  "INSERT INTO login_failures (identity_key, failures, last_failure_at) VALUES (?, 1, ?) "
                                  "ON CONFLICT (identity_key) DO UPDATE SET failures = login_failures.failures + 1, "
                                  "last_failure_at = excluded.last_failure_at RETURNING failures",
                                  {key, isoTime(now)}));
    std::int64_t attempt = counted.empty() ? failed + 1 : counted[0].integer(0);
    // Another attempt was counted between the read and the increment (possible on PostgreSQL):
    // past the free failures only the attempt that saw the current count goes on.
    if (attempt > kFreeFailures && attempt != failed + 1) return std::optional<Reply>(lockedReply(lockSecondsAfter(attempt)));
    ORLAVIN_TRY(auto found, sql(db,
                                "SELECT id, username, nickname, email, is_guest, password_hash FROM users "
                                "WHERE username_key = ? OR email_key = ? ORDER BY CASE WHEN username_key = ? THEN 0 ELSE 1 END",
                                {key, key, key}));
    rows = std::move(found);
    return std::optional<Reply>();
  }));
  if (early) return std::move(*early);

  bool valid = false;
  if (!rows.empty() && !rows[0].isNull(5)) {
    valid = verifyPassword(rows[0].text(5), password);
  } else {
    // Same work for an unknown name, so the answer time does not tell which names exist.
    static const std::string dummy = hashPassword("orlavin-dummy-password").valueOr(std::string());
    (void)verifyPassword(dummy, password);
  }
  // The failure is already counted.
  if (!valid) return Reply::error(401, "Invalid username/e-mail or password");

  ORLAVIN_TRY(auto signedIn, request.transact(TxMode::Write, [&]() -> Result<std::optional<Reply>> {
    ORLAVIN_TRY(auto cleared, exec(db, "DELETE FROM login_failures WHERE identity_key = ?", {key}));
    (void)cleared;
    const auto& r = rows[0];
    User user{r.text(0), r.text(1), r.optText(2), r.optText(3), r.integer(4) != 0};
    ORLAVIN_TRY(std::string token, createSession(db, user.id));
    return std::optional<Reply>(sessionReply(user, token, 200));
  }));
  return std::move(*signedIn);
}

Result<Reply> startGuest(Request& request) {
  auto& db = request.db();
  ORLAVIN_TRY(auto limited, request.limit("guest", "addr:" + request.clientAddress(), request.config().limits.guestPerAddress));
  if (limited) return std::move(*limited);
  ORLAVIN_TRY_VOID(runMaintenanceIfDue(db, request.config()));
  std::string id = newId();
  std::string username = "guest-" + id.substr(0, 8) + id.substr(9, 4);
  ORLAVIN_TRY(auto inserted, exec(db,
                                  "INSERT INTO users (id, username, username_key, email, email_key, nickname, "
                                  "password_hash, is_guest, created_at, last_seen_at) VALUES (?, ?, ?, NULL, NULL, NULL, NULL, 1, ?, ?)",
                                  {id, username, username, nowIso(), nowIso()}));
  (void)inserted;
  User user{id, username, std::nullopt, std::nullopt, true};
  ORLAVIN_TRY(std::string token, createSession(db, id));
  return sessionReply(user, token, 201);
}

Result<Reply> logout(Request& request) {
  std::string header = request.header("Authorization");
  if (header.rfind("Bearer ", 0) == 0) {
    ORLAVIN_TRY(auto removed, exec(request.db(), "DELETE FROM sessions WHERE token_hash = ?", {sha256Hex(header.substr(7))}));
    (void)removed;
  }
  return Reply::noContent();
}

Result<Reply> currentUser(Request& request) { return Reply::json(Json{{"user", userJson(request.me())}}); }

Result<Reply> updateMe(Request& request) {
  ORLAVIN_TRY(Json body, request.jsonBody());
  BodyReader in(body);
  std::string nickname = trim(in.string("nickname", 1000));
  ORLAVIN_TRY_VOID(in.finish());
  if (nickname.empty()) return apiError(400, "The nickname must not be empty");
  if (codePoints(nickname) > 100) return apiError(400, "The nickname must be at most 100 characters long");
  ORLAVIN_TRY(auto changed, exec(request.db(), "UPDATE users SET nickname = ? WHERE id = ?", {nickname, request.me().id}));
  (void)changed;
  User user = request.me();
  user.nickname = nickname;
  return Reply::json(Json{{"user", userJson(user)}});
}

Result<Reply> deleteMe(Request& request) {
  // Every record of the user hangs off the user row (ON DELETE CASCADE); vocabulary, notes,
  // bookmarks, books, covers, preferences, sessions and recovery secrets go with it.
  ORLAVIN_TRY(auto removed, exec(request.db(), "DELETE FROM users WHERE id = ?", {request.me().id}));
  (void)removed;
  log::write(log::Level::Info, "[auth] account deleted: " + request.me().id, "cloud");
  return Reply::noContent();
}

std::string urlEncode(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

Result<Reply> requestRecovery(Request& request) {
  ORLAVIN_TRY(Json body, request.jsonBody());
  BodyReader in(body);
  std::string email = trim(in.string("email", 1000));
  std::optional<std::string> redirect = in.optString("redirectUrl", 2000);
  ORLAVIN_TRY_VOID(in.finish());

  auto& db = request.db();
  const auto& limits = request.config().limits;
  ORLAVIN_TRY(auto limited, request.limit("recovery", "addr:" + request.clientAddress(), limits.recoveryPerAddress));
  if (limited) return std::move(*limited);
  // Per address too, so one inbox cannot be flooded from many addresses. The answer stays the
  // same for unknown addresses, so this says nothing about which addresses are registered.
  ORLAVIN_TRY(auto flooded, request.limit("recovery", "mail:" + lowerKey(email), limits.recoveryPerAccount));
  if (flooded) return std::move(*flooded);
  ORLAVIN_TRY(auto rows, sql(db, "SELECT id, username, email FROM users WHERE email_key = ? AND is_guest = 0",
                             {lowerKey(email)}));
  // The answer is the same whether or not the address is registered.
  if (rows.empty()) return Reply::ok();

  const std::string userId = rows[0].text(0);
  const std::string secret = newSecret();
  ORLAVIN_TRY(auto inserted, exec(db, "INSERT INTO recovery_secrets (secret_hash, user_id, expires_at, used_at) VALUES (?, ?, ?, NULL)",
                                  {sha256Hex(secret), userId, isoDaysFromNow(kRecoveryHours / 24.0)}));
  (void)inserted;
  std::string base = redirect && redirectAllowed(request.config().allowedResetPrefixes, *redirect) ? *redirect
                                                                                                : request.config().resetUrl;
  std::string link = base + (base.find('?') == std::string::npos ? "?" : "&") + "userId=" + urlEncode(userId) +
                     "&secret=" + urlEncode(secret);
  MailMessage mail{rows[0].text(2), "Reset your Orlavin password",
                   "Hello " + rows[0].text(1) + ",\n\nsomeone asked to reset the password of your Orlavin account.\n"
                   "Open this link within one hour to choose a new password:\n\n" + link +
                   "\n\nIf you did not ask for this, ignore this message; your password stays as it is.\n"};
  auto written = dropMail(request.config().mailDir, mail);
  if (!written) {
    log::write(log::Level::Error, "[auth] recovery mail for user " + userId + " not written: " + written.error().message,
               "cloud");
  } else {
    log::write(log::Level::Info, "[auth] recovery mail for user " + userId + " written to " + written->string(),
               "cloud");
  }
  return Reply::ok();
}

// Checks the secret, hashes the new password with no transaction open, then sets it in a
// second transaction that takes the secret only if it is still unused (a parallel reset with
// the same secret finds it used).
Result<Reply> resetPassword(Request& request) {
  ORLAVIN_TRY(Json body, request.jsonBody());
  BodyReader in(body);
  std::string userId = in.string("userId", 200);
  std::string secret = in.string("secret", 200);
  std::string password = in.string("password", 1024);
  ORLAVIN_TRY_VOID(in.finish());
  if (codePoints(password) < kMinPasswordCodePoints) return apiError(400, kPasswordTooShort);

  auto& db = request.db();
  const std::string secretHash = sha256Hex(secret);
  auto openSecret = [&]() -> Result<bool> {
    ORLAVIN_TRY(auto rows, sql(db,
                               "SELECT user_id FROM recovery_secrets WHERE secret_hash = ? AND user_id = ? "
                               "AND used_at IS NULL AND expires_at > ?",
                               {secretHash, userId, nowIso()}));
    return !rows.empty();
  };
  const Error invalid = apiError(400, "This reset link is invalid or has expired");
  ORLAVIN_TRY(auto checked, request.transact(TxMode::Read, [&]() -> Result<std::optional<Reply>> {
    ORLAVIN_TRY(bool open, openSecret());
    if (!open) return Error(invalid);
    return std::optional<Reply>();
  }));
  (void)checked;

  ORLAVIN_TRY(std::string hash, hashPassword(password));

  ORLAVIN_TRY(auto done, request.transact(TxMode::Write, [&]() -> Result<std::optional<Reply>> {
    ORLAVIN_TRY(bool open, openSecret());
    if (!open) return Error(invalid);
    const std::string now = nowIso();
    ORLAVIN_TRY(auto updated, exec(db, "UPDATE users SET password_hash = ? WHERE id = ?", {hash, userId}));
    // One use: this secret and every other open one of the user end here, and so do the
    // sessions that were signed in with the old password.
    ORLAVIN_TRY(auto used, exec(db, "UPDATE recovery_secrets SET used_at = ? WHERE user_id = ? AND used_at IS NULL", {now, userId}));
    ORLAVIN_TRY(auto signedOut, exec(db, "DELETE FROM sessions WHERE user_id = ?", {userId}));
    (void)updated;
    (void)used;
    (void)signedOut;
    return std::optional<Reply>(Reply::ok());
  }));
  log::write(log::Level::Info, "[auth] password reset for user " + userId, "cloud");
  return std::move(*done);
}

}  // namespace

void addAuthRoutes(RouteList& routes) {
  routes.push_back({"POST", "/api/v1/auth/register", Access::Public, TxMode::Write, registerUser, nullptr,
                    BodyLimit::Small, Transactions::InHandler});
  routes.push_back({"POST", "/api/v1/auth/login", Access::Public, TxMode::Write, login, nullptr, BodyLimit::Small,
                    Transactions::InHandler});
  routes.push_back({"POST", "/api/v1/auth/guest", Access::Public, TxMode::Write, startGuest});
  routes.push_back({"POST", "/api/v1/auth/logout", Access::Public, TxMode::Write, logout});
  routes.push_back({"GET", "/api/v1/auth/me", Access::User, TxMode::Read, currentUser});
  routes.push_back({"PUT", "/api/v1/auth/me", Access::User, TxMode::Write, updateMe});
  routes.push_back({"DELETE", "/api/v1/auth/me", Access::User, TxMode::Write, deleteMe});
  routes.push_back({"POST", "/api/v1/auth/recovery", Access::Public, TxMode::Write, requestRecovery});
  routes.push_back({"POST", "/api/v1/auth/recovery/reset", Access::Public, TxMode::Write, resetPassword, nullptr,
                    BodyLimit::Small, Transactions::InHandler});
}

}  // namespace orlavin::cloud
