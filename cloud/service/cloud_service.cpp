/*
 * Serves the cloud HTTP API on cpp-httplib. create() opens the pool, runs overdue maintenance and
 * registers the routes; callers then use bind(), then run(), and may end it with stop(). For each
 * request, serve() checks the body size and UTF-8, leases a pooled connection and authenticates
 * the bearer session by token hash. It then runs the route handler inside a transaction,
 * optionally guarded by an Idempotency-Key claim in idempotent_replies. The route wrapper turns
 * Errors and exceptions into JSON replies. Clean-up of idle guests, rate counters, idempotency
 * keys and login failures runs at most once per interval, gated by a row in maintenance_runs.
 */
#include "cloud/service/cloud_service.h"

#include <httplib.h>
#include <sodium.h>

#include <algorithm>
#include <chrono>

#include "cloud/service/redirect_policy.h"

#include "core/log/log_facility.h"

namespace orlavin::cloud {
namespace {

constexpr std::string_view kLogTarget = "cloud";
constexpr const char* kIdempotencyHeader = "Idempotency-Key";
constexpr std::size_t kMaxIdempotencyKeyBytes = 200;
constexpr double kIdempotencyDays = 1;
constexpr std::chrono::hours kMaintenanceInterval{1};

void logLine(log::Level level, const std::string& message) { log::write(level, message, kLogTarget); }

// A missing or malformed header and an unknown or expired session all give an empty optional
// rather than an Error. The "Bearer " prefix must match case exactly, and a header holding only
// that prefix counts as absent.
Result<std::optional<User>> authenticate(SqlConnection& db, const httplib::Request& req) {
  std::string header = req.get_header_value("Authorization");
  constexpr std::string_view kBearer = "Bearer ";
  if (header.size() <= kBearer.size() || header.compare(0, kBearer.size(), kBearer) != 0)
    return std::optional<User>();
  std::string token = header.substr(kBearer.size());
  // Only the SHA-256 hex of the token is compared, so sessions are looked up by hash, never by the
  // raw token.
  ORLAVIN_TRY(auto rows, sql(db,
                             "SELECT u.id, u.username, u.nickname, u.email, u.is_guest FROM sessions s "
                             "JOIN users u ON u.id = s.user_id WHERE s.token_hash = ? AND s.expires_at > ?",
                             {sha256Hex(token), nowIso()}));
  if (rows.empty()) return std::optional<User>();
  const auto& r = rows[0];
  return std::optional<User>(User{r.text(0), r.text(1), r.optText(2), r.optText(3), r.integer(4) != 0});
}

// A 204 reply sends headers only. Raw replies keep their own content type. JSON is dumped with
// invalid UTF-8 replaced, so serialising cannot throw on bad text.
void writeReply(const Reply& reply, httplib::Response& res) {
  res.status = reply.status;
  for (const auto& [key, value] : reply.headers) res.set_header(key, value);
  if (reply.status == 204) return;
  if (reply.raw) {
    res.set_content(*reply.raw, reply.contentType);
  } else {
    res.set_content(reply.body.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json");
  }
}

// An Error without a status is an internal failure.
int errorStatus(const Error& error) {
  if (!error.status) return 500;
  return *error.status;
}

// Statusless errors never show their message. Conflict errors whose message starts with a database
// prefix show a fixed text instead of the driver's message.
std::string publicMessage(const Error& error) {
  if (!error.status) return "Internal error";
  if (*error.status == kConflictStatus && error.message.rfind("sqlite:", 0) == 0) return "Already exists";
  if (*error.status == kConflictStatus && error.message.rfind("postgres:", 0) == 0) return "Already exists";
  if (*error.status == kUnavailableStatus) return "Service unavailable";
  return error.message;
}

// Runs `work` in one transaction: committed when it gives a value, rolled back when it gives an
// Error or throws (the exception goes on to the route wrapper).
template <class T, class Work>
Result<T> inTransaction(SqlConnection& db, TxMode mode, Work&& work) {
  // If begin fails, the work never runs.
  ORLAVIN_TRY_VOID(db.begin(mode));
  Result<T> done = [&]() -> Result<T> {
    try {
      return work();
    } catch (...) {
      (void)db.rollback();
      throw;
    }
  }();
  if (!done) {
    (void)db.rollback();
    return done;
  }
  // A failed commit is rolled back and reported, so the caller never gets a value for work that
  // was not committed.
  auto committed = db.commit();
  if (!committed) {
    (void)db.rollback();
    return committed.takeError();
  }
  return done;
}

// 1 to 200 printable ASCII characters; the client makes them ("temp_<uuid>").
bool validIdempotencyKey(const std::string& key) {
  if (key.empty() || key.size() > kMaxIdempotencyKeyBytes) return false;
  // 0x20 to 0x7e is printable ASCII, space included.
  return std::all_of(key.begin(), key.end(), [](char c) { return c >= 0x20 && c <= 0x7e; });
}

// Claims the key for this request, or gives the stored reply of the request that claimed it
// first. On PostgreSQL the insert waits for a concurrent holder of the key to end: after its
// commit the stored reply is read, after its rollback the claim goes through.
Result<std::optional<Reply>> claimIdempotencyKey(SqlConnection& db, const std::string& userId, const std::string& key,
                                                 const std::string& signature) {
  const std::string now = nowIso();
  // The user's expired keys go on each of their keyed writes (the primary key starts with the
  // user, so this reads only their rows); the hourly clean-up takes everyone else's.
  ORLAVIN_TRY(auto expired, exec(db, "DELETE FROM idempotent_replies WHERE user_id = ? AND created_at < ?",
                                 {userId, isoDaysFromNow(-kIdempotencyDays)}));
  (void)expired;
  // The placeholder row has status 0. One affected row means this request owns the key; zero means
  // a row for the key already exists.
  ORLAVIN_TRY(auto claimed, exec(db,
                                 "INSERT INTO idempotent_replies (user_id, idem_key, request, status, body, created_at) "
                                 "VALUES (?, ?, ?, 0, '', ?) ON CONFLICT (user_id, idem_key) DO NOTHING",
                                 {userId, key, signature, now}));
  if (claimed == 1) return std::optional<Reply>();
  ORLAVIN_TRY(auto rows, sql(db, "SELECT request, status, body FROM idempotent_replies WHERE user_id = ? AND idem_key = ?",
                             {userId, key}));
  // Status 0 means the first request has not recorded its reply yet.
  if (rows.empty() || rows[0].integer(1) == 0)
    return apiError(409, "A request with this Idempotency-Key is still in progress; try again");
  // The signature is "METHOD /path". Reusing a key for another path gives 422 instead of a wrong
  // replay.
  if (rows[0].text(0) != signature) return apiError(422, "This Idempotency-Key was already used for another request");
  Reply stored;
  stored.status = static_cast<int>(rows[0].integer(1));
  if (stored.status != 204) {
    // A stored body that no longer parses is replayed as JSON null.
    stored.body = parseBoundedJson(rows[0].text(2));
    if (stored.body.is_discarded()) stored.body = nullptr;
  }
  stored.headers.emplace_back("Idempotent-Replayed", "true");
  return std::optional<Reply>(std::move(stored));
}

// Keeps a successful reply with the create; a refused one frees the key, so the client's
// retry (after the user made room, say) runs again.
Result<void> recordIdempotentReply(SqlConnection& db, const std::string& userId, const std::string& key, const Reply& reply) {
  // Only 2xx JSON replies are kept; a 204 is kept with an empty body. Raw replies and non-2xx
  // replies delete the claim.
  if (reply.status >= 200 && reply.status < 300 && !reply.raw) {
    std::string body = reply.status == 204 ? std::string() : reply.body.dump(-1, ' ', false, Json::error_handler_t::replace);
    ORLAVIN_TRY(auto stored, exec(db, "UPDATE idempotent_replies SET status = ?, body = ? WHERE user_id = ? AND idem_key = ?",
                                  {std::int64_t{reply.status}, std::move(body), userId, key}));
    (void)stored;
  } else {
    ORLAVIN_TRY(auto freed, exec(db, "DELETE FROM idempotent_replies WHERE user_id = ? AND idem_key = ?", {userId, key}));
    (void)freed;
  }
  return success();
}

// Trims only spaces and tabs.
std::string trimSpaces(std::string_view text) {
  auto begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  auto end = text.find_last_not_of(" \t");
  return std::string(text.substr(begin, end - begin + 1));
}

}  // namespace

Result<void> requireRegistered(const Request& request) {
  if (!request.user() || request.user()->isGuest)
    return apiError(403, "Guest accounts cannot change the shared dictionary. Register to contribute.");
  return success();
}

// The conditional upsert touches the row only when the last run is older than an hour, and the
// first run inserts it. For example, with a last run at 10:30 and now 11:10 the cutoff is 10:10,
// nothing changes and due is 0. Callers whose check comes back 0 therefore skip the clean-up.
Result<void> runMaintenanceIfDue(SqlConnection& db, const ServiceConfig& config) {
  const auto now = std::chrono::system_clock::now();
  const std::string nowText = isoTime(now);
  ORLAVIN_TRY(auto due, exec(db,
                             "INSERT INTO maintenance_runs (task, last_run_at) VALUES ('purge', ?) "
                             "ON CONFLICT (task) DO UPDATE SET last_run_at = excluded.last_run_at "
                             "WHERE maintenance_runs.last_run_at < ?",
                             {nowText, isoTime(now - kMaintenanceInterval)}));
  if (due == 0) return success();
  // Idle guests go with everything they stored (every table hangs off users ON DELETE CASCADE).
  ORLAVIN_TRY(auto guests, exec(db,
                                "DELETE FROM users WHERE is_guest = 1 AND COALESCE(last_seen_at, created_at) < ?",
                                {isoTime(now - std::chrono::hours(24) * config.limits.guestIdleDays)}));
  // Rate counters are kept for at least a day, or for the longest window among the listed limits.
  // A 7-day limit (604800 s) keeps counters for 7 days.
  std::int64_t longestWindow = 86'400;
  for (const RateLimit* limit : {&config.limits.registerPerAddress, &config.limits.guestPerAddress,
                                 &config.limits.recoveryPerAddress, &config.limits.recoveryPerAccount,
                                 &config.limits.clientLogPerAddress, &config.limits.clientLogPerAccount,
                                 &config.limits.signInPerAddress})
    longestWindow = std::max(longestWindow, limit->seconds);
  ORLAVIN_TRY(auto counters, exec(db, "DELETE FROM rate_counters WHERE window_start < ?",
                                  {isoTime(now - std::chrono::seconds(longestWindow))}));
  // This removes expired keys of every user; claimIdempotencyKey removes only the caller's own.
  ORLAVIN_TRY(auto replies, exec(db, "DELETE FROM idempotent_replies WHERE created_at < ?", {isoDaysFromNow(-kIdempotencyDays)}));
  // A day without failures ends an identity's slow-down (the longest lock is 15 minutes).
  ORLAVIN_TRY(auto failures, exec(db, "DELETE FROM login_failures WHERE last_failure_at < ?", {isoDaysFromNow(-1)}));
  (void)counters;
  (void)replies;
  (void)failures;
  if (guests > 0) logLine(log::Level::Info, "[cloud] purged " + std::to_string(guests) + " idle guest accounts");
  return success();
}

Json userJson(const User& user) {
  return Json{{"id", user.id},
              {"username", user.username},
              {"nickname", user.nickname ? Json(*user.nickname) : Json(nullptr)},
              {"email", user.email ? Json(*user.email) : Json(nullptr)},
              {"isGuest", user.isGuest}};
}

Reply Reply::json(Json body, int status) {
  Reply reply;
  reply.status = status;
  reply.body = std::move(body);
  return reply;
}

// Retry-After carries the wait in whole seconds, the same number the message shows.
Reply Reply::tooMany(std::int64_t retryAfterSeconds, std::string message) {
  Reply reply = error(429, std::move(message));
  reply.headers.emplace_back("Retry-After", std::to_string(retryAfterSeconds));
  return reply;
}

Reply Reply::noContent() {
  Reply reply;
  reply.status = 204;
  return reply;
}

Reply Reply::bytes(std::string data, std::string contentType) {
  Reply reply;
  reply.raw = std::move(data);
  reply.contentType = std::move(contentType);
  return reply;
}

std::string Request::query(const char* key) const { return http_.get_param_value(key); }
bool Request::hasQuery(const char* key) const { return http_.has_param(key); }
// Index 0 is the whole matched path and later indexes are the pattern's capture groups; an index
// out of range gives an empty string.
std::string Request::pathPart(std::size_t n) const {
  return n < http_.matches.size() ? std::string(http_.matches[n]) : std::string();
}
std::string Request::header(const char* key) const { return http_.get_header_value(key); }

Result<Json> Request::jsonBody() const { return parseRequestBody(http_.body); }

std::string Request::clientAddress() const {
  const std::string& peer = http_.remote_addr;
  const auto& trusted = config_.trustedProxies;
  auto isTrusted = [&](const std::string& address) { return std::find(trusted.begin(), trusted.end(), address) != trusted.end(); };
  // Forwarded headers are believed only when the direct peer is a configured proxy; otherwise a
  // client could forge X-Forwarded-For.
  if (trusted.empty() || !isTrusted(peer)) return peer;
  // Each proxy appends the address it got the request from; the last hop that is not one of
  // ours is the client. Earlier entries are whatever the client chose to send.
  std::vector<std::string> hops;
  auto range = http_.headers.equal_range("X-Forwarded-For");
  for (auto it = range.first; it != range.second; ++it) {
    std::string_view value = it->second;
    std::size_t start = 0;
    // The loop stops once no comma is left. Empty pieces from ", ," or a trailing comma are
    // dropped.
    while (start <= value.size()) {
      std::size_t comma = value.find(',', start);
      std::string hop = trimSpaces(value.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
      if (!hop.empty()) hops.push_back(std::move(hop));
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
  }
  for (auto it = hops.rbegin(); it != hops.rend(); ++it)
    if (!isTrusted(*it)) return *it;
  return hops.empty() ? peer : hops.front();
}

Result<std::optional<Reply>> Request::limit(std::string_view kind, const std::string& subject, const RateLimit& limit) {
  // Counters are keyed "kind|subject", so limits of different kinds on the same address never
  // share a count.
  ORLAVIN_TRY(auto wait, countRequest(db_, std::string(kind) + "|" + subject, limit));
  if (!wait) return std::optional<Reply>();
  return std::optional<Reply>(
      Reply::tooMany(*wait, "Too many requests. Please try again in " + std::to_string(*wait) + " seconds."));
}

Result<std::optional<Reply>> Request::transact(TxMode mode, const Step& step) {
  return inTransaction<std::optional<Reply>>(db_, mode, step);
}

CloudService::CloudService(ServiceConfig config, std::unique_ptr<ConnectionPool> pool)
    : config_(std::move(config)), pool_(std::move(pool)), server_(std::make_unique<httplib::Server>()) {}

CloudService::~CloudService() = default;

Result<std::unique_ptr<CloudService>> CloudService::create(ServiceConfig config) {
  // sodium_init returns 0, or 1 when already initialised; only a negative value is a failure.
  if (sodium_init() < 0) return Error::of("libsodium could not be initialised");
  for (const auto& prefix : config.allowedResetPrefixes) ORLAVIN_TRY_VOID(validateResetPrefix(prefix));
  // The pool holds two more connections than there are worker threads.
  ORLAVIN_TRY(auto pool, openDatabase(config.database, config.threads + 2));
  {
    // Idle guests of the time the service was down go now, not with the first new guest.
    ORLAVIN_TRY(auto lease, pool->acquire());
    // Maintenance runs in its own write transaction before any request is served.
    ORLAVIN_TRY(auto ran, inTransaction<std::optional<Reply>>(*lease, TxMode::Write, [&]() -> Result<std::optional<Reply>> {
      ORLAVIN_TRY_VOID(runMaintenanceIfDue(*lease, config));
      return std::optional<Reply>();
    }));
    (void)ran;
  }
  // The constructor is private, so make_unique cannot reach it.
  std::unique_ptr<CloudService> service(new CloudService(std::move(config), std::move(pool)));
  service->install();
  return service;
}

void CloudService::install() {
  auto& server = *server_;
  const std::size_t threads = config_.threads;
  // Each request's handler runs on one of config_.threads pool threads.
  server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  server.set_payload_max_length(config_.maxBodyBytes);
  // A reply goes out as headers and body in separate writes; without this, Nagle's algorithm
  // holds the body until the client's delayed acknowledgement (~40 ms per request).
  server.set_tcp_nodelay(true);
  server.set_read_timeout(30, 0);
  server.set_write_timeout(30, 0);

  // Bodies that handlers already set pass through; only empty ones get a JSON error.
  server.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    std::string message = res.status == 404   ? "Not found"
                          : res.status == 413 ? "Request body too large"
                          : res.status == 400 ? "Bad request"
                                              : "Request failed";
    res.set_content(Json{{"error", message}}.dump(), "application/json");
    return httplib::Server::HandlerResponse::Handled;
  }));
  // Handles exceptions that escape the route wrapper. It logs the method, path and message, and
  // answers 500 without details.
  server.set_exception_handler([](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
    std::string what = "unknown exception";
    try {
      if (ep) std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    logLine(log::Level::Error, "[cloud] " + req.method + " " + req.path + " failed: " + what);
    res.status = 500;
    res.set_content(Json{{"error", "Internal error"}}.dump(), "application/json");
  });

  RouteList routes;
  addAuthRoutes(routes);
  addBookRoutes(routes);
  addAnnotationRoutes(routes);
  addVocabularyRoutes(routes);
  addSharedRoutes(routes);

  // The server reads a body up to the largest any route takes (the book upload) and each route
  // refuses more than its own limit. Refusing from Content-Length before reading would be
  // cheaper, but clients that send the whole body before they read the reply (cpp-httplib's
  // among them) would then see a broken connection instead of the 413.
  auto bodyLimit = [this](const Route& route) {
    // Book routes accept up to maxBodyBytes. Every other route gets smallBodyBytes, capped at
    // maxBodyBytes.
    return route.body == BodyLimit::Book ? config_.maxBodyBytes : std::min(config_.smallBodyBytes, config_.maxBodyBytes);
  };

  for (auto& route : routes) {
    const std::size_t maxBody = bodyLimit(route);
    // The route is copied into each handler, so handlers do not depend on the lifetime of the
    // local route list.
    auto handler = [this, route, maxBody](const httplib::Request& req, httplib::Response& res) {
      auto started = std::chrono::steady_clock::now();
      Result<Reply> outcome = [&]() -> Result<Reply> {
        try {
          // The JSON library's type errors become 400. Other exceptions become statusless Errors,
          // which reply 500 with a generic message.
          return serve(route, maxBody, req);
        } catch (const nlohmann::json::exception& e) {
          // A value of an unexpected type that no check caught; the transaction is already
          // rolled back and the connection is clean.
          logLine(log::Level::Warn, "[cloud] " + req.method + " " + req.path + " refused: " + e.what());
          return apiError(400, "The request holds a value of the wrong type");
        } catch (const std::exception& e) {
          return Error::of(std::string("exception: ") + e.what());
        } catch (...) {
          return Error::of("unknown exception");
        }
      }();
      if (outcome) {
        writeReply(*outcome, res);
      } else {
        const Error& error = outcome.error();
        int status = errorStatus(error);
        // Only server-side failures are logged; 4xx replies are not.
        if (status >= 500) logLine(log::Level::Error, "[cloud] " + req.method + " " + req.path + ": " + error.message);
        writeReply(Reply::error(status, publicMessage(error)), res);
      }
      auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
      // Checking the level first avoids building the log string when debug output is off.
      if (log::Facility::instance().enabled(log::Level::Debug))
        logLine(log::Level::Debug, "[cloud] " + req.method + " " + req.path + " " + std::to_string(res.status) + " " +
                                       std::to_string(elapsed.count()) + "ms");
    };
    std::string method = route.method;
    // A method other than these five is not registered.
    if (method == "GET") server.Get(route.pattern, handler);
    else if (method == "POST") server.Post(route.pattern, handler);
    else if (method == "PUT") server.Put(route.pattern, handler);
    else if (method == "PATCH") server.Patch(route.pattern, handler);
    else if (method == "DELETE") server.Delete(route.pattern, handler);
  }
}

Result<Reply> CloudService::serve(const Route& route, std::size_t maxBody, const httplib::Request& req) {
  if (req.body.size() > maxBody)
    return apiError(413, "The request body is too large (at most " + sizeText(static_cast<std::int64_t>(maxBody)) + " here)");
  // Every value reaches the store as text; refuse what is not UTF-8 before it gets there.
  if (!validUtf8(req.path)) return apiError(400, "The request is not valid UTF-8");
  for (const auto& [key, value] : req.params)
    if (!validUtf8(key) || !validUtf8(value)) return apiError(400, "The request is not valid UTF-8");
  std::string idempotencyKey;
  // Only POSTs to routes that require a signed-in user honour Idempotency-Key; on other routes the
  // header is ignored.
  if (route.access == Access::User && req.method == "POST" && req.has_header(kIdempotencyHeader)) {
    idempotencyKey = req.get_header_value(kIdempotencyHeader);
    if (!validIdempotencyKey(idempotencyKey))
      return apiError(400, "Idempotency-Key must be 1 to 200 printable ASCII characters");
  }

  ORLAVIN_TRY(auto lease, pool_->acquire());
  SqlConnection& db = *lease;
  Request request(req, db, config_);

  // For these routes, the session is checked in its own read transaction and the handler runs its
  // own transactions through Request::transact.
  if (route.transactions == Transactions::InHandler) {
    if (route.access != Access::Public) {
      ORLAVIN_TRY(auto user, inTransaction<std::optional<User>>(db, TxMode::Read, [&] { return authenticate(db, req); }));
      if (!user && route.access == Access::User) return apiError(401, "Not signed in");
      request.setUser(std::move(user));
    }
    return route.handler(request);
  }

  TxMode mode = route.tx;
  // A read route is promoted to a write transaction when its writesWhen test matches, or when an
  // idempotency key must be claimed.
  if (route.writesWhen && route.writesWhen(req)) mode = TxMode::Write;
  if (!idempotencyKey.empty()) mode = TxMode::Write;
  return inTransaction<Reply>(db, mode, [&]() -> Result<Reply> {
    if (route.access != Access::Public) {
      ORLAVIN_TRY(auto user, authenticate(db, req));
      if (!user && route.access == Access::User) return apiError(401, "Not signed in");
      request.setUser(std::move(user));
    }
    const std::string signature = req.method + " " + req.path;
    if (!idempotencyKey.empty()) {
      ORLAVIN_TRY(auto stored, claimIdempotencyKey(db, request.me().id, idempotencyKey, signature));
      // A replayed reply is returned without running the handler; its claim row stays as stored.
      if (stored) return std::move(*stored);
    }
    ORLAVIN_TRY(Reply reply, route.handler(request));
    // The record goes in the same transaction as the handler's work. If the handler fails with an
    // Error, the claim rolls back with it and the key is free again.
    if (!idempotencyKey.empty()) ORLAVIN_TRY_VOID(recordIdempotentReply(db, request.me().id, idempotencyKey, reply));
    // A guest's writes keep the account from being purged as idle (at most one update a day).
    if (mode == TxMode::Write && request.user() && request.user()->isGuest) {
      // The date condition limits this to one update a day: a guest seen at 09:00 today is not
      // updated again until 09:00 tomorrow.
      ORLAVIN_TRY(auto seen, exec(db, "UPDATE users SET last_seen_at = ? WHERE id = ? AND (last_seen_at IS NULL OR last_seen_at < ?)",
                                  {nowIso(), request.me().id, isoDaysFromNow(-1)}));
      (void)seen;
    }
    return reply;
  });
}

Result<int> CloudService::bind() {
  int port = 0;
  if (config_.listenPort == 0) {
    // bind_to_any_port returns the port the system chose, or -1.
    port = server_->bind_to_any_port(config_.listenHost);
  } else {
    port = server_->bind_to_port(config_.listenHost, config_.listenPort) ? config_.listenPort : -1;
  }
  if (port <= 0)
    return Error::of("cannot listen on " + config_.listenHost + ":" + std::to_string(config_.listenPort));
  return port;
}

// Blocks until stop() and needs a successful bind() first.
void CloudService::run() { server_->listen_after_bind(); }

void CloudService::stop() { server_->stop(); }

}  // namespace orlavin::cloud
