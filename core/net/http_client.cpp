/*
 * Every request goes through fetchWithTimeout: prepare() resolves the address, decides whether it
 * is a cloud request and builds the transfer with its headers, and the transfer is awaited on the
 * network thread. The outcome becomes either a status-less Error or an HttpResponse, a
 * RequestRecord goes to the observer, and a 401 on a cloud request that carried session headers is
 * reported to the session provider. request() and the verb helpers add JSON encoding and status
 * checks on top. beacon() hands a prepared POST straight to the network thread with no awaiting
 * caller.
 */
#include "core/net/http_client.h"

#include <asio/use_awaitable.hpp>

#include <algorithm>
#include <cctype>

#include "core/base/json_text.h"
#include "core/log/log_facility.h"
#include "core/net/url.h"

namespace orlavin::net {

namespace {

// Status-less errors are told apart only by these message prefixes, so isTimeout and isCancelled
// rely on each such message starting with one of them.
constexpr std::string_view kTimeoutPrefix = "Request timed out after ";
constexpr std::string_view kCancelledPrefix = "Request cancelled: ";

// Byte-wise comparison under std::tolower; different lengths never match, while "content-type"
// matches "Content-Type". The unsigned char casts keep negative char values out of tolower.
bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool hasHeader(const Headers& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return sameName(h.first, name); });
}

void eraseHeader(Headers& headers, std::string_view name) {
  std::erase_if(headers, [&](const auto& h) { return sameName(h.first, name); });
}

// Sets a header, replacing one of the same name in any case.
void setHeader(Headers& headers, std::string_view name, std::string value) {
  // Erasing by sameName first removes an entry whose name differs only in case, so the assignment
  // leaves a single entry spelled as `name`.
  eraseHeader(headers, name);
  headers[std::string(name)] = std::move(value);
}

// Upper-cases byte by byte, e.g. "patch" becomes "PATCH".
std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Turns an exception thrown while dumping into an Internal error, so callers get a Result instead
// of a throw.
Result<std::string> serialise(const nlohmann::json& body) {
  try {
    return dumpJson(body);
  } catch (const nlohmann::json::exception& e) {
    return Error::of(ErrorCode::Internal, std::string("The request body cannot be serialised: ") + e.what());
  }
}

// A reply that is not JSON fails with the parser's message under code Internal.
Result<nlohmann::json> parseReply(const std::string& body) {
  try {
    return nlohmann::json::parse(body);
  } catch (const nlohmann::json::exception& e) {
    return Error::of(ErrorCode::Internal, e.what());
  }
}

std::int64_t millis(std::chrono::steady_clock::duration d) {
  // Truncates toward zero, so 1999.9 ms elapsed is recorded as 1999.
  return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

}  // namespace

Error httpError(int status, std::string body, std::string_view path) {
  // The message names the path as the caller gave it, not the resolved address: a 404 from
  // "/api/v1/x" reads "HTTP 404 from /api/v1/x".
  return Error::http(status, std::move(body), "HTTP " + std::to_string(status) + " from " + std::string(path));
}

// An error with a status never counts, whatever its message says.
bool isTimeout(const Error& error) { return !error.status && error.message.starts_with(kTimeoutPrefix); }
bool isCancelled(const Error& error) { return !error.status && error.message.starts_with(kCancelledPrefix); }

std::string timeoutMessage(int timeoutMs, std::string_view url) {
  // E.g. 10000 ms gives "Request timed out after 10000ms: " followed by the address.
  return std::string(kTimeoutPrefix) + std::to_string(timeoutMs) + "ms: " + std::string(url);
}

std::optional<std::string> HttpResponse::header(std::string_view name) const {
  // Returns the first header whose name matches in any case; nullopt when none does.
  for (const auto& [key, value] : headers)
    if (sameName(key, name)) return value;
  return std::nullopt;
}

// What prepare() works out once, kept past the transfer so the record, the logs and the 401
// handling all see the same address, method and cloud decision.
struct HttpClient::Prepared {
  std::string url;
  std::string method;
  bool cloud = false;
  Headers session;  // the session headers sent, to tell a refusal of this session from a stale one
  TransferRequest transfer;
};

HttpClient::HttpClient(ServiceRegistry& registry, NetworkThread& network) : registry_(registry), network_(network) {}

void HttpClient::setRequestObserver(RequestObserver observer) { observer_ = std::move(observer); }

// The context goes in as a one-element JSON array; any exception from the logger is swallowed
// here.
void HttpClient::log(LogLevel level, std::string_view message, const nlohmann::json& context) const {
  try {
    registry_.clientLogger().log(level, LogRecord{std::string(message), std::nullopt, nlohmann::json::array({context})});
  } catch (...) {
    // Logging never fails its caller.
  }
}

HttpClient::Prepared HttpClient::prepare(std::string_view input, FetchInit init, SessionHeader session,
                                         int timeoutMs) const {
  Prepared p;
  p.url = registry_.resolveApiUrl(input);
  // An empty method means GET; any other is upper-cased, so "post" is sent as "POST".
  p.method = upper(init.method.empty() ? std::string("GET") : init.method);
  // A leading '/' marks a cloud path outright; otherwise the resolved address must share its
  // origin with the API origin or the page's origin. An address whose origin cannot be taken stays
  // non-cloud and gets no source or session headers.
  if (!input.empty() && input.front() == '/') {
    p.cloud = true;
  } else if (auto origin = originOf(p.url)) {
    auto cloudOrigin = originOf(registry_.getApiOrigin());
    auto pageOrigin = originOf(registry_.platform().origin());
    p.cloud = (cloudOrigin && *origin == *cloudOrigin) || (pageOrigin && *origin == *pageOrigin);
  }

  Headers headers = std::move(init.headers);
  if (p.cloud) {
    // The source header replaces any caller value of that name in any case.
    if (const auto& source = registry_.getSource()) setHeader(headers, kSourceHeader, *source);
    if (session == SessionHeader::Attach) {
      for (auto& [name, value] : registry_.sessionProvider().getRequestHeaders()) {
        // A session header the caller already set is kept and not recorded in p.session, so a 401
        // answered to the caller's own value is not reported as a refused session.
        if (hasHeader(headers, name)) continue;
        headers[name] = value;
        p.session[name] = value;
      }
    }
  }

  p.transfer.method = p.method;
  p.transfer.url = p.url;
  // Flattens the header map into the transfer's list in the map's order.
  p.transfer.headers.assign(headers.begin(), headers.end());
  p.transfer.body = std::move(init.body);
  p.transfer.timeout = std::chrono::milliseconds(timeoutMs);
  return p;
}

asio::awaitable<Result<HttpResponse>> HttpClient::fetchWithTimeout(std::string input, FetchInit init,
                                                                   FetchOptions options) {
  Prepared p = prepare(input, std::move(init), options.session, options.timeoutMs);
  p.transfer.cancel = options.cancel;

  // Suspends until the network thread finishes the transfer; the header states that it resumes on
  // this coroutine's executor.
  auto op = asyncTransfer(network_, std::move(p.transfer), asio::use_awaitable);
  TransferResult result = co_await std::move(op);
  const std::int64_t durationMs = millis(result.elapsed);

  RequestRecord record;
  record.url = p.url;
  record.method = p.method;
  // Needs both parts: a cloud request on the page's origin whose path is "/assets/x" is cloud but
  // not cloudApi.
  record.cloudApi = p.cloud && pathOf(p.url).starts_with("/api/");
  record.durationMs = durationMs;

  std::optional<Error> failure;
  // Every outcome other than Completed logs and fails with code Unavailable; a cancellation is
  // logged only at Debug.
  switch (result.outcome) {
    case TransferOutcome::Completed:
      break;
    case TransferOutcome::TimedOut:
      log(LogLevel::Error, "fetch timeout",
          {{"method", p.method}, {"url", p.url}, {"durationMs", durationMs}, {"timeoutMs", options.timeoutMs}});
      failure = Error::of(ErrorCode::Unavailable, timeoutMessage(options.timeoutMs, p.url));
      break;
    case TransferOutcome::Cancelled:
      log(LogLevel::Debug, "fetch cancelled", {{"method", p.method}, {"url", p.url}, {"durationMs", durationMs}});
      // Starts with kCancelledPrefix, which is what isCancelled checks.
      failure = Error::of(ErrorCode::Unavailable, std::string(kCancelledPrefix) + p.url);
      break;
    case TransferOutcome::Failed:
      log(LogLevel::Error, "fetch error",
          {{"method", p.method}, {"url", p.url}, {"durationMs", durationMs}, {"error", result.error}});
      // The transport's message is passed on as it is, with no prefix.
      failure = Error::of(ErrorCode::Unavailable, result.error);
      break;
  }

  if (failure) {
    // Failed records carry an error and no status, keeping exactly one of the two set.
    record.error = failure->message;
    if (observer_) observer_(record);
    co_return std::move(*failure);
  }

  HttpResponse response{result.status, std::move(result.effectiveUrl), std::move(result.headers),
                        std::move(result.body)};
  record.status = response.status;
  record.ok = response.ok();
  if (observer_) observer_(record);

  // A slow success and any non-2xx status both log at Warn: a 200 after 3500 ms does, and so does
  // a 404 after 50 ms.
  if (durationMs > kSlowRequestMs || !response.ok()) {
    log(LogLevel::Warn, "fetch slow or failed",
        {{"method", p.method}, {"url", p.url}, {"status", response.status}, {"durationMs", durationMs}});
  }
  // Needs a 401, a cloud request and session headers this client added; a request sent without
  // them, or with the caller's own, never reports.
  if (response.status == 401 && p.cloud && !p.session.empty()) {
    const std::string path = pathOf(p.url);
    // The path must equal a listed challenge path exactly for the 401 to count as an answer rather
    // than a refusal.
    const bool challenge = std::find(std::begin(kAuthChallengePaths), std::end(kAuthChallengePaths), path) !=
                           std::end(kAuthChallengePaths);
    // The cloud refused the session this request carried. Whether that ends the session, and
    // where the interface goes then, is not the client's to decide: it only reports it.
    if (!challenge) registry_.sessionProvider().onSessionRefused(p.session);
  }
  co_return response;
}

// The body is serialised and typed before the caller's headers are merged, so an option header may
// replace Content-Type.
asio::awaitable<Result<nlohmann::json>> HttpClient::request(std::string method, std::string path,
                                                            std::optional<nlohmann::json> body,
                                                            HttpRequestOptions options) {
  FetchInit init;
  init.method = std::move(method);
  if (body) {
    Result<std::string> text = serialise(*body);
    // A body that cannot be serialised fails here, before anything is sent.
    if (!text) co_return text.takeError();
    init.body = std::move(text).value();
    init.headers["Content-Type"] = "application/json";
  }
  for (auto& [name, value] : options.headers) setHeader(init.headers, name, value);

  // An absent time-out falls back to kDefaultTimeoutMs; the session choice and cancel token pass
  // through unchanged.
  FetchOptions fetchOptions{options.timeoutMs.value_or(kDefaultTimeoutMs), options.session, options.cancel};
  auto op = fetchWithTimeout(path, std::move(init), std::move(fetchOptions));
  Result<HttpResponse> response = co_await std::move(op);
  // Checks in order: a transport failure, then a non-2xx status (the error keeps the raw body),
  // then 204, which gives JSON null without parsing. Any other 2xx is parsed, so a 200 with an
  // empty body fails with the parser's error.
  if (!response) co_return response.takeError();
  if (!response->ok()) co_return httpError(response->status, std::move(response->body), path);
  if (response->status == 204) co_return nlohmann::json();
  co_return parseReply(response->body);
}

asio::awaitable<Result<nlohmann::json>> HttpClient::get(std::string path, HttpRequestOptions options) {
  // Not a coroutine itself: it returns request()'s awaitable, whose frame owns the moved
  // arguments.
  return request("GET", std::move(path), std::nullopt, std::move(options));
}

asio::awaitable<Result<nlohmann::json>> HttpClient::post(std::string path, std::optional<nlohmann::json> body,
                                                         HttpRequestOptions options) {
  return request("POST", std::move(path), std::move(body), std::move(options));
}

asio::awaitable<Result<nlohmann::json>> HttpClient::put(std::string path, std::optional<nlohmann::json> body,
                                                        HttpRequestOptions options) {
  return request("PUT", std::move(path), std::move(body), std::move(options));
}

asio::awaitable<Result<nlohmann::json>> HttpClient::patch(std::string path, std::optional<nlohmann::json> body,
                                                          HttpRequestOptions options) {
  return request("PATCH", std::move(path), std::move(body), std::move(options));
}

asio::awaitable<Result<nlohmann::json>> HttpClient::del(std::string path, HttpRequestOptions options) {
  return request("DELETE", std::move(path), std::nullopt, std::move(options));
}

asio::awaitable<Result<HttpResponse>> HttpClient::fetchWithTimeout(std::string input, FetchInit init) {
  // The short overloads only fill the omitted trailing arguments with default-constructed values.
  return fetchWithTimeout(std::move(input), std::move(init), FetchOptions{});
}
asio::awaitable<Result<HttpResponse>> HttpClient::fetchWithTimeout(std::string input) {
  return fetchWithTimeout(std::move(input), FetchInit{}, FetchOptions{});
}
asio::awaitable<Result<nlohmann::json>> HttpClient::get(std::string path) {
  return get(std::move(path), HttpRequestOptions{});
}
asio::awaitable<Result<nlohmann::json>> HttpClient::post(std::string path, std::optional<nlohmann::json> body) {
  return post(std::move(path), std::move(body), HttpRequestOptions{});
}
asio::awaitable<Result<nlohmann::json>> HttpClient::post(std::string path) {
  return post(std::move(path), std::nullopt, HttpRequestOptions{});
}
asio::awaitable<Result<nlohmann::json>> HttpClient::put(std::string path, std::optional<nlohmann::json> body) {
  return put(std::move(path), std::move(body), HttpRequestOptions{});
}
asio::awaitable<Result<nlohmann::json>> HttpClient::patch(std::string path, std::optional<nlohmann::json> body) {
  return patch(std::move(path), std::move(body), HttpRequestOptions{});
}
asio::awaitable<Result<nlohmann::json>> HttpClient::del(std::string path) {
  return del(std::move(path), HttpRequestOptions{});
}
asio::awaitable<Result<HttpResponse>> HttpClient::fetchRaw(std::string path) {
  return fetchRaw(std::move(path), FetchInit{}, HttpRequestOptions{});
}

asio::awaitable<Result<HttpResponse>> HttpClient::fetchRaw(std::string path, FetchInit init,
                                                           HttpRequestOptions options) {
  // Option headers replace same-named init headers in any case; the response comes back with no
  // status check.
  for (auto& [name, value] : options.headers) setHeader(init.headers, name, value);
  FetchOptions fetchOptions{options.timeoutMs.value_or(kDefaultTimeoutMs), options.session, options.cancel};
  return fetchWithTimeout(std::move(path), std::move(init), std::move(fetchOptions));
}

bool HttpClient::beacon(std::string path, std::optional<nlohmann::json> body) {
  FetchInit init;
  init.method = "POST";
  init.headers["Content-Type"] = "application/json";
  // The body is present but empty when no JSON is given, so the POST always carries a body and
  // Content-Type application/json.
  init.body = std::string();
  if (body) {
    Result<std::string> text = serialise(*body);
    // Refuses before anything is queued when the body cannot be serialised.
    if (!text) return false;
    init.body = std::move(text).value();
  }
  // Always attaches session headers and uses the short beacon time-out, whatever the path.
  Prepared p = prepare(path, std::move(init), SessionHeader::Attach, kBeaconTimeoutMs);
  // Drain asks the network thread to let this transfer finish at shutdown instead of dropping it.
  p.transfer.onShutdown = OnShutdown::Drain;
  // The completion runs on the network thread, possibly after the core loop has stopped:
  // it touches nothing but the thread-safe log facility.
  auto done = [url = p.url](TransferResult r) {
    // Delivery means a completed transfer with a 2xx status; a completed 500 is logged as "HTTP
    // 500", other outcomes by name or by the transport's message.
    if (r.outcome == TransferOutcome::Completed && r.status >= 200 && r.status <= 299) {
      log::debug("[beacon] delivered " + url);
    } else {
      std::string why = r.outcome == TransferOutcome::Completed ? "HTTP " + std::to_string(r.status)
                        : r.outcome == TransferOutcome::TimedOut ? std::string("timed out")
                        : r.outcome == TransferOutcome::Cancelled ? std::string("cancelled")
                                                                  : r.error;
      log::warn("[beacon] not delivered " + url + ": " + why);
    }
  };
  // A fresh transfer id for each beacon; the result is whether the network thread accepted the
  // transfer.
  return network_.start(network_.newTransferId(), std::move(p.transfer), std::move(done));
}

}  // namespace orlavin::net
