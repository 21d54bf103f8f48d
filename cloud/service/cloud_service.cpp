#include "cloud/service/cloud_service.h"

#include <httplib.h>
#include <sodium.h>

#include <chrono>

#include "core/log/log_facility.h"

namespace orlavin::cloud {
namespace {

constexpr std::string_view kLogTarget = "orlavin::cloud";

void logLine(log::Level level, const std::string& message) { log::write(level, message, kLogTarget); }

Result<std::optional<User>> authenticate(SqlConnection& db, const httplib::Request& req) {
  std::string header = req.get_header_value("Authorization");
  constexpr std::string_view kBearer = "Bearer ";
  if (header.size() <= kBearer.size() || header.compare(0, kBearer.size(), kBearer) != 0)
    return std::optional<User>();
  std::string token = header.substr(kBearer.size());
  ORLAVIN_TRY(auto rows, sql(db,
                             "SELECT u.id, u.username, u.nickname, u.email, u.is_guest FROM sessions s "
                             "JOIN users u ON u.id = s.user_id WHERE s.token_hash = ? AND s.expires_at > ?",
                             {sha256Hex(token), nowIso()}));
  if (rows.empty()) return std::optional<User>();
  const auto& r = rows[0];
  return std::optional<User>(User{r.text(0), r.text(1), r.optText(2), r.optText(3), r.integer(4) != 0});
}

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

int errorStatus(const Error& error) {
  if (!error.status) return 500;
  return *error.status;
}

std::string publicMessage(const Error& error) {
  if (!error.status) return "Internal error";
  if (*error.status == kConflictStatus && error.message.rfind("sqlite:", 0) == 0) return "Already exists";
  if (*error.status == kConflictStatus && error.message.rfind("postgres:", 0) == 0) return "Already exists";
  if (*error.status == kUnavailableStatus) return "Service unavailable";
  return error.message;
}

}  // namespace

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
std::string Request::pathPart(std::size_t n) const {
  return n < http_.matches.size() ? std::string(http_.matches[n]) : std::string();
}
std::string Request::header(const char* key) const { return http_.get_header_value(key); }

Result<Json> Request::jsonBody() const {
  Json body = Json::parse(http_.body, nullptr, false);
  if (body.is_discarded()) return apiError(400, "Malformed JSON body");
  if (!body.is_object()) return apiError(400, "The request body must be a JSON object");
  return body;
}

CloudService::CloudService(ServiceConfig config, std::unique_ptr<ConnectionPool> pool)
    : config_(std::move(config)), pool_(std::move(pool)), server_(std::make_unique<httplib::Server>()) {}

CloudService::~CloudService() = default;

Result<std::unique_ptr<CloudService>> CloudService::create(ServiceConfig config) {
  if (sodium_init() < 0) return Error::of("libsodium could not be initialised");
  ORLAVIN_TRY(auto pool, openDatabase(config.database, config.threads + 2));
  std::unique_ptr<CloudService> service(new CloudService(std::move(config), std::move(pool)));
  service->install();
  return service;
}

void CloudService::install() {
  auto& server = *server_;
  const std::size_t threads = config_.threads;
  server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  server.set_payload_max_length(config_.maxBodyBytes);
  // A reply goes out as headers and body in separate writes; without this, Nagle's algorithm
  // holds the body until the client's delayed acknowledgement (~40 ms per request).
  server.set_tcp_nodelay(true);
  server.set_read_timeout(30, 0);
  server.set_write_timeout(30, 0);

  server.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    std::string message = res.status == 404   ? "Not found"
                          : res.status == 413 ? "Request body too large"
                          : res.status == 400 ? "Bad request"
                                              : "Request failed";
    res.set_content(Json{{"error", message}}.dump(), "application/json");
    return httplib::Server::HandlerResponse::Handled;
  }));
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

  for (auto& route : routes) {
    auto handler = [this, route](const httplib::Request& req, httplib::Response& res) {
      auto started = std::chrono::steady_clock::now();
      Result<Reply> outcome = [&]() -> Result<Reply> {
        // Every value reaches the store as text; refuse what is not UTF-8 before it gets there.
        if (!validUtf8(req.path)) return apiError(400, "The request is not valid UTF-8");
        for (const auto& [key, value] : req.params)
          if (!validUtf8(key) || !validUtf8(value)) return apiError(400, "The request is not valid UTF-8");
        ORLAVIN_TRY(auto lease, pool_->acquire());
        SqlConnection& db = *lease;
        TxMode mode = route.tx;
        if (route.writesWhen && route.writesWhen(req)) mode = TxMode::Write;
        ORLAVIN_TRY_VOID(db.begin(mode));
        Request request(req, db, config_);
        Result<Reply> handled = [&]() -> Result<Reply> {
          if (route.access != Access::Public) {
            ORLAVIN_TRY(auto user, authenticate(db, req));
            if (!user && route.access == Access::User) return apiError(401, "Not signed in");
            request.setUser(std::move(user));
          }
          return route.handler(request);
        }();
        if (!handled) {
          (void)db.rollback();
          return handled;
        }
        auto committed = db.commit();
        if (!committed) {
          (void)db.rollback();
          return committed.takeError();
        }
        return handled;
      }();
      if (outcome) {
        writeReply(*outcome, res);
      } else {
        const Error& error = outcome.error();
        int status = errorStatus(error);
        if (status >= 500) logLine(log::Level::Error, "[cloud] " + req.method + " " + req.path + ": " + error.message);
        writeReply(Reply::error(status, publicMessage(error)), res);
      }
      auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
      if (log::Facility::instance().enabled(log::Level::Debug))
        logLine(log::Level::Debug, "[cloud] " + req.method + " " + req.path + " " + std::to_string(res.status) + " " +
                                       std::to_string(elapsed.count()) + "ms");
    };
    std::string method = route.method;
    if (method == "GET") server.Get(route.pattern, handler);
    else if (method == "POST") server.Post(route.pattern, handler);
    else if (method == "PUT") server.Put(route.pattern, handler);
    else if (method == "PATCH") server.Patch(route.pattern, handler);
    else if (method == "DELETE") server.Delete(route.pattern, handler);
  }
}

Result<int> CloudService::bind() {
  int port = 0;
  if (config_.listenPort == 0) {
    port = server_->bind_to_any_port(config_.listenHost);
  } else {
    port = server_->bind_to_port(config_.listenHost, config_.listenPort) ? config_.listenPort : -1;
  }
  if (port <= 0)
    return Error::of("cannot listen on " + config_.listenHost + ":" + std::to_string(config_.listenPort));
  return port;
}

void CloudService::run() { server_->listen_after_bind(); }

void CloudService::stop() { server_->stop(); }

}  // namespace orlavin::cloud
