#pragma once
// The desktop's clientLogger: plain calls go to the log facility (standard output and the
// log file); report calls also go to the cloud relay. Also turns the HTTP client's request
// observations into the "[fetch]" and "[fetch:error]" lines of the request mirror.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/logger/log_relay.h"
#include "core/logger/serializer.h"

namespace orlavin::logging {

class DesktopLogger final : public ClientLogger {
 public:
  // `relay` may be null (no cloud relay). `target` names the writer in the log file.
  explicit DesktopLogger(std::shared_ptr<LogRelay> relay, std::string target = "core");

  void log(LogLevel level, const LogRecord& record) override;
  void report(LogLevel level, const LogRecord& record, const std::optional<std::string>& url = std::nullopt) override;

  // A record that came from the interface: written under the "webview" target.
  void reportFromInterface(LogLevel level, const LogRecord& record, const std::optional<std::string>& url);

 private:
  std::shared_ptr<LogRelay> relay_;
  std::string target_;
};

// What the HTTP client saw of one cloud API request.
struct RequestObservation {
  std::string url;
  std::string method;
  std::optional<int> status;         // absent on a network failure
  std::optional<std::string> error;  // the failure's message
  long long durationMs = 0;
};

// Logs one observation through `logger`: "[fetch]" at info for a reply to a cloud API
// address, "[fetch:error]" at error for any network failure. Plain calls only: these lines
// never reach the relay.
void mirrorRequest(ClientLogger& logger, const RequestObservation& observation, bool isCloudApi);

// Convenience for native code: logger.log with a tag message and an optional context record.
void logWith(ClientLogger& logger, LogLevel level, std::string message, std::optional<nlohmann::json> context = std::nullopt);

}  // namespace orlavin::logging
