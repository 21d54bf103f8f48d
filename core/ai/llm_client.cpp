#include "core/ai/llm_client.h"

#include "core/ai/json_repair.h"
#include "core/net/url.h"
#include "core/text/text_chars.h"

namespace orlavin::ai {

namespace {

constexpr std::string_view kKeyPlaceholder = "[key]";
// Shorter "keys" (a test's "k") would scrub ordinary words out of a provider's message.
constexpr std::size_t kMinKeyLengthToScrub = 8;

// Statuses a later try may cure; everything else is the request's or the configuration's fault.
bool isTransient(int status) { return status == 408 || status == 429 || status >= 500; }

std::string trimmed(std::string_view text) { return text::toUtf8(text::trim(text::fromUtf8(text))); }

Error refusedEndpoint(std::string_view endpoint, std::string_view why) {
  return Error::of(ErrorCode::InvalidArgument, "The AI endpoint " + std::string(why) + ": " + std::string(endpoint));
}

// An endpoint must be an absolute http(s) address off the cloud's and the page's origin: a
// relative one would be sent to the cloud with the session, and the key belongs to the
// provider alone.
Result<void> checkEndpoint(const net::HttpClient& http, std::string_view endpoint) {
  const auto origin = net::originOf(endpoint);
  if (!origin || !(origin->starts_with("http://") || origin->starts_with("https://")))
    return refusedEndpoint(endpoint, "is not an absolute http(s) address");
  const auto cloud = net::originOf(http.registry().getApiOrigin());
  const auto page = net::originOf(http.registry().platform().origin());
  if ((cloud && *origin == *cloud) || (page && *origin == *page))
    return refusedEndpoint(endpoint, "is the application's own service");
  return {};
}

}  // namespace

Result<ResolvedEndpoint> resolveEndpoint(const TranslationConfig& config,
                                         const std::vector<bridge::ProviderPreset>& presets) {
  if (config.provider == kProviderCustom) {
    if (!config.customEndpoint || config.customEndpoint->empty())
      return Error::of(ErrorCode::InvalidArgument, "Custom endpoint not configured");
    return ResolvedEndpoint{*config.customEndpoint, config.model.empty() ? "default" : config.model};
  }
  for (const bridge::ProviderPreset& preset : presets) {
    if (preset.key != config.provider) continue;
    const bool custom = config.customEndpoint && !config.customEndpoint->empty();
    return ResolvedEndpoint{custom ? *config.customEndpoint : preset.endpoint,
                            config.model.empty() ? preset.defaultModel : config.model};
  }
  return Error::of(ErrorCode::InvalidArgument, "Unsupported provider: " + config.provider);
}

std::string_view llmCodeForStatus(int status) {
  switch (status) {
    case 400: case 413: case 422: return "LLM_BAD_REQUEST";
    case 401: case 403: return "LLM_AUTH_FAILED";
    case 402: case 456: return "LLM_PAYMENT_REQUIRED";
    case 404: return "LLM_MODEL_NOT_FOUND";
    case 408: case 500: case 502: case 503: case 504: case 529: return "LLM_SERVICE_UNAVAILABLE";
    case 429: return "LLM_RATE_LIMITED";
    default: return "LLM_ERROR";
  }
}

std::string providerMessageOf(std::string_view body) {
  const nlohmann::json reply = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (!reply.is_object()) return {};
  if (auto error = reply.find("error"); error != reply.end() && error->is_object()) {
    if (auto message = error->find("message"); message != error->end() && message->is_string())
      return message->get<std::string>();
  }
  if (auto message = reply.find("message"); message != reply.end() && message->is_string())
    return message->get<std::string>();
  if (auto error = reply.find("error"); error != reply.end() && error->is_string()) return error->get<std::string>();
  return {};
}

std::string cutForErrorString(std::string_view text, std::size_t limit) {
  std::u16string units = text::fromUtf8(text);
  if (units.size() > limit) {
    units.resize(limit);
    // Never half a surrogate pair.
    if (!units.empty() && units.back() >= 0xD800 && units.back() <= 0xDBFF) units.pop_back();
  }
  for (char16_t& c : units)
    if (c == u'|') c = u'/';
  return text::toUtf8(units);
}

std::string llmErrorString(std::string_view code, int status, std::string_view endpoint,
                           std::string_view providerMessage) {
  return std::string(code) + "|" + std::to_string(status) + "|" + std::string(endpoint) + "|" +
         cutForErrorString(providerMessage, kProviderMessageLimit);
}

std::string chatRequestBody(const LlmRequest& request) {
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  body["model"] = request.model;
  body["temperature"] = 0.1;
  body["messages"] = nlohmann::ordered_json::array({
      nlohmann::ordered_json{{"role", "system"}, {"content", request.systemMessage}},
      nlohmann::ordered_json{{"role", "user"}, {"content", request.prompt}},
  });
  // Book text and model names are outside text: never let a stray byte throw.
  return body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

asio::awaitable<Result<std::string>> callLLM(net::HttpClient& http, LlmRequest request, int timeoutMs) {
  if (Result<void> allowed = checkEndpoint(http, request.endpoint); !allowed.ok()) co_return allowed.takeError();

  net::FetchInit init;
  init.method = "POST";
  init.headers["Content-Type"] = "application/json";
  init.headers["Authorization"] = "Bearer " + request.apiKey;
  init.body = chatRequestBody(request);
  net::FetchOptions options;
  options.timeoutMs = timeoutMs;
  options.session = net::SessionHeader::Omit;

  auto send = http.fetchWithTimeout(request.endpoint, std::move(init), std::move(options));
  Result<net::HttpResponse> response = co_await std::move(send);
  if (!response.ok()) co_return response.takeError();  // time-out or transport: unavailable

  if (!response->ok()) {
    const int status = response->status;
    const ErrorCode code = isTransient(status) ? ErrorCode::Unavailable : ErrorCode::InvalidArgument;
    std::string message = providerMessageOf(response->body);
    // Some services quote the key they refused; the error string goes to the page and the log.
    if (request.apiKey.size() >= kMinKeyLengthToScrub) {
      for (std::size_t at = message.find(request.apiKey); at != std::string::npos;
           at = message.find(request.apiKey, at + kKeyPlaceholder.size()))
        message.replace(at, request.apiKey.size(), kKeyPlaceholder);
    }
    co_return Error::of(code, llmErrorString(llmCodeForStatus(status), status, request.endpoint, message));
  }

  const nlohmann::json reply = nlohmann::json::parse(response->body, nullptr, /*allow_exceptions=*/false);
  if (reply.is_discarded())
    co_return Error::of(ErrorCode::InvalidArgument, "The AI provider's reply is not JSON: " + request.endpoint);
  std::string content;
  if (reply.is_object()) {
    auto choices = reply.find("choices");
    if (choices != reply.end() && choices->is_array() && !choices->empty() && (*choices)[0].is_object()) {
      const nlohmann::json& first = (*choices)[0];
      auto message = first.find("message");
      if (message != first.end() && message->is_object()) {
        auto text = message->find("content");
        if (text != message->end() && text->is_string()) content = trimmed(text->get_ref<const std::string&>());
      }
    }
  }
  co_return cleanLLMJson(content);
}

}  // namespace orlavin::ai
