#pragma once
// The request model shared by the route files. Every request runs in one database
// transaction: a handler that returns an Error — or throws — is rolled back (nothing
// half-written), a handler that returns a Reply — whatever its status — is committed. Handlers
// that must keep a record of a refused request (failed sign-ins, rate counters) therefore
// answer with a Reply. Routes marked Transactions::InHandler (the ones that hash passwords)
// instead open short transactions of their own with Request::transact and do the slow work
// between them, so a flood of sign-ins never holds the write lock.
//
// Every authenticated POST honours an `Idempotency-Key` header: the first successful reply is
// stored with the create, in the same transaction, and a repeat of the key by the same user
// within a day answers that reply without doing the work again.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cloud/service/abuse_limits.h"
#include "cloud/service/review_schedule.h"
#include "cloud/service/util.h"
#include "cloud/store/sql.h"

namespace httplib {
struct Request;
}

namespace orlavin::cloud {

struct ServiceConfig {
  std::string listenHost = "127.0.0.1";
  int listenPort = 8787;  // 0 picks a free port
  std::filesystem::path dataDir;
  std::filesystem::path mailDir;
  std::filesystem::path updatesDir;
  DatabaseConfig database;
  // Password-reset links point here unless the client's redirectUrl lies under one of the
  // allowed prefixes (parsed scheme, host and port; see redirect_policy.h); a recovery request
  // cannot send the secret to an arbitrary address. http prefixes must name their port.
  std::string resetUrl = "orlavin://localhost/reset-password";
  std::vector<std::string> allowedResetPrefixes = {"orlavin://localhost/"};
  std::size_t threads = 8;
  // Largest request body, accepted only by the book upload: a 100 MiB book as JSON text plus
  // its cover in base64.
  std::size_t maxBodyBytes = 160u * 1024u * 1024u;
  // Largest body of every other route (notes, preferences, vocabulary, sign-in…).
  std::size_t smallBodyBytes = 1024u * 1024u;
  AbuseLimits limits;
  // Peers whose X-Forwarded-For is believed (a reverse proxy in front of the service). Without
  // any, the client address is the socket peer.
  std::vector<std::string> trustedProxies;
  // The model that sets review intervals; SM-2 for compatibility (review_schedule.h).
  ReviewScheduler scheduler = ReviewScheduler::Fsrs;
};

struct User {
  std::string id;
  std::string username;
  std::optional<std::string> nickname;
  std::optional<std::string> email;
  bool isGuest = false;
};

Json userJson(const User& user);

struct Reply {
  int status = 200;
  Json body;
  std::optional<std::string> raw;  // a non-JSON body (covers, catalogue text, update files)
  std::string contentType;
  std::vector<std::pair<std::string, std::string>> headers;

  static Reply json(Json body, int status = 200);
  static Reply ok() { return json(Json{{"ok", true}}); }
  static Reply noContent();
  static Reply bytes(std::string data, std::string contentType);
  static Reply error(int status, std::string message) { return json(Json{{"error", std::move(message)}}, status); }
  // 429 with Retry-After.
  static Reply tooMany(std::int64_t retryAfterSeconds, std::string message);
};

class Request {
 public:
  Request(const httplib::Request& http, SqlConnection& db, const ServiceConfig& config)
      : http_(http), db_(db), config_(config) {}

  const httplib::Request& http() const { return http_; }
  SqlConnection& db() const { return db_; }
  const ServiceConfig& config() const { return config_; }

  // Query-string value, empty when absent.
  std::string query(const char* key) const;
  bool hasQuery(const char* key) const;
  // The n-th group of the path pattern (1-based).
  std::string pathPart(std::size_t n) const;
  std::string header(const char* key) const;
  // The body as a JSON object; 400 when it is not valid JSON, not an object or nested deeper
  // than kMaxJsonDepth.
  Result<Json> jsonBody() const;
  // The client's address: the socket peer, or the last X-Forwarded-For hop that is not a
  // trusted proxy when the peer is one.
  std::string clientAddress() const;

  // Counts this request against `limit` in the bucket `kind` + `subject`; a 429 reply with
  // Retry-After when over it. The count must be committed, so the caller answers the reply
  // rather than an Error.
  Result<std::optional<Reply>> limit(std::string_view kind, const std::string& subject, const RateLimit& limit);

  // For Transactions::InHandler routes: runs `step` in one transaction of its own, committed
  // when it returns a value (a Reply to answer now, or nothing to go on) and rolled back when
  // it returns an Error or throws.
  using Step = std::function<Result<std::optional<Reply>>()>;
  Result<std::optional<Reply>> transact(TxMode mode, const Step& step);

  const std::optional<User>& user() const { return user_; }
  const User& me() const { return *user_; }
  void setUser(std::optional<User> user) { user_ = std::move(user); }

 private:
  const httplib::Request& http_;
  SqlConnection& db_;
  const ServiceConfig& config_;
  std::optional<User> user_;
};

using Handler = std::function<Result<Reply>(Request&)>;

enum class Access {
  Public,        // no session needed (sign-in paths, catalogue, updates)
  OptionalUser,  // the user is known when a valid session is sent (client logs)
  User,          // a valid session is required; 401 otherwise
};

// How large a body a route reads (ServiceConfig::smallBodyBytes or maxBodyBytes).
enum class BodyLimit { Small, Book };

enum class Transactions {
  PerRequest,  // the route table opens one transaction around the whole handler
  InHandler,   // the handler opens its own with Request::transact (no transaction around it)
};

struct Route {
  const char* method;
  std::string pattern;  // regular expression over the path
  Access access;
  TxMode tx;
  Handler handler;
  // A read route that writes for some queries (a shelf open with touch=1) names them here.
  std::function<bool(const httplib::Request&)> writesWhen = nullptr;
  BodyLimit body = BodyLimit::Small;
  Transactions transactions = Transactions::PerRequest;
};

using RouteList = std::vector<Route>;

void addAuthRoutes(RouteList& routes);
void addBookRoutes(RouteList& routes);
void addAnnotationRoutes(RouteList& routes);
void addVocabularyRoutes(RouteList& routes);
void addSharedRoutes(RouteList& routes);

// Helpers over the connection: parameters bound, never spliced.
inline Result<SqlRows> sql(SqlConnection& db, std::string_view text, SqlParams params = {}) {
  return db.query(text, params);
}
inline Result<std::int64_t> exec(SqlConnection& db, std::string_view text, SqlParams params = {}) {
  return db.execute(text, params);
}

// The book's id, title and language when it belongs to the user; 404 otherwise (another
// user's identifier answers exactly like one that does not exist).
Result<SqlRow> requireBook(SqlConnection& db, const std::string& userId, const std::string& bookId);

inline Json optJson(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }
inline Json optJson(const std::optional<std::int64_t>& value) { return value ? Json(*value) : Json(nullptr); }
// Start of a "time" window ("week", "month", "quarter", "year"); nothing for "all" or empty;
// 400 for any other value.
Result<std::optional<std::string>> timeWindowStart(const std::string& window);

// 403 unless the request is by a registered user (guests may read what all users share but
// not write it).
Result<void> requireRegistered(const Request& request);

// Purges guest accounts idle longer than the configured days and expired counters and stored
// replies, at most once an hour across all nodes (the first caller after the hour runs it:
// start-up, guest creation, registration). Runs inside the caller's write transaction.
Result<void> runMaintenanceIfDue(SqlConnection& db, const ServiceConfig& config);

// Limits of a guest session (the guest banner's promise).
inline constexpr std::int64_t kGuestBookLimit = 1;
inline constexpr std::int64_t kGuestVocabularyLimit = 5;

}  // namespace orlavin::cloud
