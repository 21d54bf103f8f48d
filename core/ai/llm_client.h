#pragma once
// One chat-completion request to the configured provider, and the error string every
// provider failure travels as: "«code»|«status»|«endpoint»|«provider message»".
//
// Requests go straight from the core to the provider through the application's HTTP client,
// with the user's key in the Authorization header and nothing else of ours: no session, no
// source header, no cookies (the client adds those to the cloud's own origin only, and an
// endpoint on the cloud's or the page's origin is refused here, so the key never reaches the
// cloud either). One request per call, no retry.
//
// Bridge codes of the failures: unavailable for time-outs, transport failures and the statuses
// a later try may cure (408, 429, 5xx, 529); invalid-argument for every other failure. Never
// unauthenticated: a provider's 401 speaks of the provider's key, not of our session.
//
// Threading: callLLM runs on the HTTP client's loop, like the client itself.

#include <asio/awaitable.hpp>

#include <string>
#include <string_view>
#include <vector>

#include "core/ai/translation_config.h"
#include "core/base/result.h"
#include "core/net/http_client.h"

namespace orlavin::ai {

// Provider messages are cut to this many characters (UTF-16 code units) in an error string.
inline constexpr std::size_t kProviderMessageLimit = 300;

struct ResolvedEndpoint {
  std::string endpoint;
  std::string model;
};

// Where a configuration sends its requests and with which model: "custom" its own endpoint
// ("Custom endpoint not configured" without one) and its model or "default"; a preset the
// custom endpoint when given, else the preset's, and the model or the preset's default;
// anything else (deepl included) fails with "Unsupported provider: «provider»".
Result<ResolvedEndpoint> resolveEndpoint(const TranslationConfig& config,
                                         const std::vector<bridge::ProviderPreset>& presets);

// "LLM_BAD_REQUEST", "LLM_AUTH_FAILED"… for a non-2xx status; "LLM_ERROR" for one not listed.
std::string_view llmCodeForStatus(int status);

// The provider's message in an error body: error.message (error an object), else message,
// else error (a string); empty when none is there or the body is not JSON.
std::string providerMessageOf(std::string_view body);

// The four fields joined by "|", the provider message cut to kProviderMessageLimit and every
// "|" in it replaced by "/" so the first three separators are always the field boundaries.
std::string llmErrorString(std::string_view code, int status, std::string_view endpoint,
                           std::string_view providerMessage);

// `text` cut to `limit` UTF-16 code units (never inside a character) with "|" → "/".
std::string cutForErrorString(std::string_view text, std::size_t limit);

struct LlmRequest {
  std::string endpoint;
  std::string model;
  std::string apiKey;
  std::string systemMessage;
  std::string prompt;
};

// The body of a request, members in the order model, temperature (0.1), messages.
std::string chatRequestBody(const LlmRequest& request);

// POSTs the request and returns the first choice's message content, trimmed and cut to its
// JSON part (cleanLLMJson). Fails with the error string for a non-2xx status (a provider
// message that quotes the key has it replaced by "[key]"), the client's
// message for a time-out ("Request timed out after «timeoutMs»ms: «url»") or a transport
// failure, and a message of its own for an endpoint that is not an absolute http(s) address
// off the cloud's origin or a 2xx reply that is not a chat completion.
asio::awaitable<Result<std::string>> callLLM(net::HttpClient& http, LlmRequest request, int timeoutMs);

}  // namespace orlavin::ai
