#pragma once
// The HTTP client of the application. `fetchWithTimeout` is the one road every request takes:
// it resolves cloud paths against the cloud origin, gives cloud requests (and only those) the
// source and session headers, applies a time-out, logs slow and failed requests and tells the
// session provider when the cloud refuses the session a request carried (it never navigates).
// `HttpClient`'s JSON operations (get, post, put, patch, del) sit on top of it and turn every
// non-2xx status into an HTTP error: an Error whose `status` and `body` are set, whose code
// is the status's (codeForStatus) and whose message is "HTTP «status» from «path»". Time-outs,
// cancellations and transport failures fail with the code unavailable.
//
// Threading: an HttpClient lives on the core loop; call it from coroutines running there.
// Transfers run on the NetworkThread; every awaitable completes on the awaiting coroutine's
// executor. The registry and the network thread must outlive the client.

#include <asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/json.h"
#include "core/base/result.h"
#include "core/net/cancel_token.h"
#include "core/net/network_thread.h"
#include "core/registry/service_registry.h"

namespace orlavin::net {

inline constexpr int kDefaultTimeoutMs = 10'000;
// Chat-completion calls to an AI provider.
inline constexpr int kAiTimeoutMs = 30'000;
// Replies slower than this are logged.
inline constexpr int kSlowRequestMs = 3'000;
// The unload-time send: short, so closing the window is never held up for long.
inline constexpr int kBeaconTimeoutMs = 2'000;

inline constexpr std::string_view kSourceHeader = "X-Orlavin-Source";

// A 401 from these paths is an answer (wrong password, signed out), not a lost session.
inline constexpr std::string_view kAuthChallengePaths[] = {
    "/api/v1/auth/login",    "/api/v1/auth/register",       "/api/v1/auth/guest",
    "/api/v1/auth/recovery", "/api/v1/auth/recovery/reset", "/api/v1/auth/me",
};

// Whether a cloud request carries the session provider's headers. The log relay sends none.
enum class SessionHeader { Attach, Omit };

struct FetchInit {
  std::string method = "GET";
  Headers headers;  // names compare without regard to case
  std::optional<std::string> body;
};

struct FetchOptions {
  int timeoutMs = kDefaultTimeoutMs;
  SessionHeader session = SessionHeader::Attach;
  std::optional<CancelToken> cancel;
};

struct HttpRequestOptions {
  std::optional<int> timeoutMs;  // the default time-out when absent
  Headers headers;               // added after the body type, so they may replace it
  SessionHeader session = SessionHeader::Attach;
  std::optional<CancelToken> cancel;
};

struct HttpResponse {
  int status = 0;
  std::string url;     // the address that answered (after redirects)
  HeaderList headers;  // names in lower case
  std::string body;    // raw bytes

  bool ok() const { return status >= 200 && status <= 299; }
  std::optional<std::string> header(std::string_view name) const;  // any case
};

// One finished request, for the request mirror. Exactly one of `status` and `error` is set.
struct RequestRecord {
  std::string url;     // the full address
  std::string method;  // upper case
  bool cloudApi = false;  // a cloud request whose path begins with "/api/"
  std::optional<int> status;
  bool ok = false;  // a 2xx status
  std::int64_t durationMs = 0;
  std::optional<std::string> error;  // time-out, cancellation or transport failure
};
using RequestObserver = std::function<void(const RequestRecord&)>;

// Errors of the client. An HTTP error is any Error with a status.
Error httpError(int status, std::string body, std::string_view path);
inline bool isHttpError(const Error& error) { return error.status.has_value(); }
bool isTimeout(const Error& error);
bool isCancelled(const Error& error);
// "Request timed out after «timeoutMs»ms: «url»"
std::string timeoutMessage(int timeoutMs, std::string_view url);

class HttpClient {
 public:
  HttpClient(ServiceRegistry& registry, NetworkThread& network);

  // Trailing arguments are overloads rather than default arguments: GCC 12 mis-builds
  // class-type default arguments in calls made inside coroutines.

  // Sends one request. `input` is a cloud path ("/api/…") or an absolute address. Resolves
  // with the response whatever its status; fails on time-out, cancellation or a transport
  // failure (passed on with the transport's message).
  asio::awaitable<Result<HttpResponse>> fetchWithTimeout(std::string input, FetchInit init, FetchOptions options);
  asio::awaitable<Result<HttpResponse>> fetchWithTimeout(std::string input, FetchInit init);
  asio::awaitable<Result<HttpResponse>> fetchWithTimeout(std::string input);

  // JSON operations: the parsed reply, JSON null for a 204, an HTTP error for a non-2xx
  // status, the parser's error for a 2xx reply that is not JSON. A body, when given, is sent
  // as JSON with Content-Type application/json; without one nothing is sent.
  asio::awaitable<Result<nlohmann::json>> get(std::string path, HttpRequestOptions options);
  asio::awaitable<Result<nlohmann::json>> get(std::string path);
  asio::awaitable<Result<nlohmann::json>> post(std::string path, std::optional<nlohmann::json> body,
                                               HttpRequestOptions options);
  asio::awaitable<Result<nlohmann::json>> post(std::string path, std::optional<nlohmann::json> body);
  asio::awaitable<Result<nlohmann::json>> post(std::string path);
  asio::awaitable<Result<nlohmann::json>> put(std::string path, std::optional<nlohmann::json> body,
                                              HttpRequestOptions options);
  asio::awaitable<Result<nlohmann::json>> put(std::string path, std::optional<nlohmann::json> body);
  asio::awaitable<Result<nlohmann::json>> patch(std::string path, std::optional<nlohmann::json> body,
                                                HttpRequestOptions options);
  asio::awaitable<Result<nlohmann::json>> patch(std::string path, std::optional<nlohmann::json> body);
  // DELETE (`delete` is taken by the language).
  asio::awaitable<Result<nlohmann::json>> del(std::string path, HttpRequestOptions options);
  asio::awaitable<Result<nlohmann::json>> del(std::string path);

  // The response as it is, without a status check (binary replies, status probes).
  asio::awaitable<Result<HttpResponse>> fetchRaw(std::string path, FetchInit init, HttpRequestOptions options);
  asio::awaitable<Result<HttpResponse>> fetchRaw(std::string path);

  // Unload-time send: a POST of the body as JSON to the cloud path, with the source and
  // session headers like any cloud request, bounded by kBeaconTimeoutMs. Nobody awaits it:
  // it is handed to the network thread, which lets it finish when the process shuts down
  // (NetworkThread::shutdown drains it). True when queued, false when refused (the network
  // is shutting down or the body cannot be serialised).
  bool beacon(std::string path, std::optional<nlohmann::json> body);

  // Called once per finished request on the core loop (the request mirror). Replaces any
  // earlier observer; an empty function removes it.
  void setRequestObserver(RequestObserver observer);

  ServiceRegistry& registry() const { return registry_; }
  NetworkThread& network() const { return network_; }

 private:
  struct Prepared;
  Prepared prepare(std::string_view input, FetchInit init, SessionHeader session, int timeoutMs) const;
  asio::awaitable<Result<nlohmann::json>> request(std::string method, std::string path,
                                                  std::optional<nlohmann::json> body, HttpRequestOptions options);
  void log(LogLevel level, std::string_view message, const nlohmann::json& context) const;

  ServiceRegistry& registry_;
  NetworkThread& network_;
  RequestObserver observer_;
};

}  // namespace orlavin::net
