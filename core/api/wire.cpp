/*
 * Shared helpers for the API wrappers: reading the cloud's error text from a failed reply body,
 * and building options that carry the request-key header.
 */
#include "core/api/wire.h"

namespace orlavin::api {

std::optional<std::string> cloudErrorMessage(const Error& error) {
  // A null, empty or non-JSON body, a non-object, or a non-string "error" all give nullopt;
  // {"error":"gone"} gives "gone".
  if (!error.body || error.body->empty()) return std::nullopt;
  auto body = nlohmann::json::parse(*error.body, nullptr, false);
  if (!body.is_object()) return std::nullopt;
  auto it = body.find("error");
  if (it == body.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

HttpRequestOptions requestKeyOptions(const std::string& requestKey) {
  HttpRequestOptions options;
  if (!requestKey.empty()) options.headers[std::string(kRequestKeyHeader)] = requestKey;
  return options;
}

}  // namespace orlavin::api
