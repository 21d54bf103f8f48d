/*
 * Relays client log records to the cloud. The typed record is turned into its wire JSON, leaving
 * absent fields out, and posted through the JSON overload with the session header omitted.
 */
#include "core/api/client_logs_api.h"

namespace orlavin::api {

void to_json(nlohmann::json& j, const ClientLogRecord& r) {
  j = nlohmann::json{{"level", r.level}, {"message", r.message}};
  if (r.stack) j["stack"] = *r.stack;
  // A null context is left out, so a default-built record sends only level, message and any stack
  // or url.
  if (!r.context.is_null()) j["context"] = r.context;
  if (r.url) j["url"] = *r.url;
}

namespace clientlogs {

asio::awaitable<Result<void>> send(HttpClient& http, nlohmann::json record) {
  HttpRequestOptions options;
  options.session = net::SessionHeader::Omit;
  auto request = http.post(std::string(kPath), std::move(record), std::move(options));
  co_return ignoreReply(co_await std::move(request));
}

asio::awaitable<Result<void>> send(HttpClient& http, ClientLogRecord record) {
  auto op = send(http, nlohmann::json(record));
  co_return co_await std::move(op);
}

}  // namespace clientlogs
}  // namespace orlavin::api
