#pragma once
// Shared pieces of the cloud API client: decoding replies into wire records, reading the
// cloud's error message, and the LanguageCount record several lists carry.
//
// Every operation of the API is a coroutine over the shared HttpClient (core/net); call them
// from the core loop. Records convert to and from JSON with the cloud's camelCase field
// names; absent optional fields read as empty and write as null.

#include <asio/awaitable.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/json.h"
#include "core/base/result.h"
#include "core/net/http_client.h"
#include "core/net/url.h"

namespace orlavin::api {

using net::HttpClient;
using net::HttpRequestOptions;

struct LanguageCount {
  std::string language;
  int count = 0;
  bool operator==(const LanguageCount&) const = default;
};
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(LanguageCount, language, count)

// The reply as a T; a reply of the wrong shape fails with "Unexpected reply from «path»: …".
template <class T>
Result<T> decode(const nlohmann::json& reply, std::string_view path) {
  try {
    return reply.get<T>();
  } catch (const nlohmann::json::exception& e) {
    return Error::of("Unexpected reply from " + std::string(path) + ": " + e.what());
  }
}

// The field `key` of the reply as a T (a missing field reads as JSON null).
template <class T>
Result<T> decodeField(const nlohmann::json& reply, const char* key, std::string_view path) {
  if (!reply.is_object()) return Error::of("Unexpected reply from " + std::string(path) + ": not an object");
  auto it = reply.find(key);
  return decode<T>(it == reply.end() ? nlohmann::json() : *it, path);
}

// For operations whose reply is not read: only the failure matters.
inline Result<void> ignoreReply(Result<nlohmann::json> reply) {
  if (!reply) return reply.takeError();
  return success();
}

// The `error` text of a cloud error reply (an HTTP error whose body is {"error": "…"}).
std::optional<std::string> cloudErrorMessage(const Error& error);

// The header that names a create: the cloud answers a repeat of the same key by the same user
// with its first reply instead of creating the record again.
inline constexpr std::string_view kRequestKeyHeader = "Idempotency-Key";
// Request options carrying `requestKey` (none when it is empty).
HttpRequestOptions requestKeyOptions(const std::string& requestKey);

// An identifier placed in a path segment.
inline std::string segment(std::string_view id) { return net::encodeUriComponent(id); }

}  // namespace orlavin::api
