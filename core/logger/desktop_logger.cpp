/*
 * Implements the desktop logger over the shared log facility and the optional relay, and turns
 * HTTP request observations into logger calls. Every entry point except logWith catches all
 * exceptions, so logging cannot fail its caller.
 */
#include "core/logger/desktop_logger.h"

#include <cstdio>

#include "core/log/log_facility.h"
#include "core/registry/service_registry.h"

namespace orlavin::logging {

DesktopLogger::DesktopLogger(std::shared_ptr<LogRelay> relay, std::string target)
    : relay_(std::move(relay)), target_(std::move(target)) {}

void DesktopLogger::log(LogLevel level, const LogRecord& record) {
  try {
    log::write(toFacilityLevel(level), hostPayload(record), target_);
  } catch (...) {
  }
}

void DesktopLogger::report(LogLevel level, const LogRecord& record, const std::optional<std::string>& url) {
  try {
    // Reported debug records still show on the console, which the facility's filter would drop.
    if (level == LogLevel::Debug) std::printf("[orlavin] %s\n", hostPayload(record).c_str());
    log::write(toFacilityLevel(level), hostPayload(record), target_);
    // The record is written locally before it is offered to the relay, so a record the relay
    // rate-limits still leaves a local line.
    if (relay_) relay_->submit(level, record, url);
  } catch (...) {
  }
}

void DesktopLogger::reportFromInterface(LogLevel level, const LogRecord& record, const std::optional<std::string>& url) {
  try {
    // Always uses the "webview" target, whatever `target_` was set to.
    log::write(toFacilityLevel(level), hostPayload(record), "webview");
    if (relay_) relay_->submit(level, record, url);
  } catch (...) {
  }
}

void mirrorRequest(ClientLogger& logger, const RequestObservation& o, bool isCloudApi) {
  try {
    // Failures are logged whether or not the address belongs to the cloud API.
    if (o.error) {
      nlohmann::json context{
          {"url", addressWithoutQuery(o.url)}, {"method", o.method}, {"durationMs", o.durationMs}, {"error", *o.error}};
      logger.log(LogLevel::Error, serializeArgs({std::string("[fetch:error]"), context}));
      return;
    }
    if (!isCloudApi || !o.status) return;
    // Only 2xx counts as ok: 204 gives true, while 304 and 404 give false. An observation with
    // neither an error nor a status logs nothing.
    const bool ok = *o.status >= 200 && *o.status < 300;
    nlohmann::json context{{"url", addressWithoutQuery(o.url)}, {"method", o.method}, {"status", *o.status},
                           {"ok", ok},                          {"durationMs", o.durationMs}};
    logger.log(LogLevel::Info, serializeArgs({std::string("[fetch]"), context}));
  } catch (...) {
  }
}

void logWith(ClientLogger& logger, LogLevel level, std::string message, std::optional<nlohmann::json> context) {
  std::vector<LogArg> args{std::move(message)};
  if (context) args.emplace_back(std::move(*context));
  logger.log(level, serializeArgs(args));
}

}  // namespace orlavin::logging
