#pragma once
// The cloud's log relay: one POST per relayed record, without the session header; the reply
// is not read.

#include "core/api/wire.h"

namespace orlavin::api {

struct ClientLogRecord {
  std::string level;  // "debug", "info", "warn", "error"
  std::string message;
  std::optional<std::string> stack;
  nlohmann::json context;          // left out when null
  std::optional<std::string> url;  // the interface's current location
};
void to_json(nlohmann::json& j, const ClientLogRecord& r);  // absent fields are left out

namespace clientlogs {

inline constexpr std::string_view kPath = "/api/v1/client-logs";

// Sends one relay record (already in wire form: level, message, stack?, context?, url?).
asio::awaitable<Result<void>> send(HttpClient& http, nlohmann::json record);
asio::awaitable<Result<void>> send(HttpClient& http, ClientLogRecord record);

}  // namespace clientlogs
}  // namespace orlavin::api
