/*
 * Turns the arguments of one log call into a `LogRecord` and renders that record for the log file
 * and for the relay. Each argument adds a text part, and only non-null JSON values are also
 * collected into `context`. Serialization failures become placeholder text rather than exceptions.
 */
#include "core/logger/serializer.h"
#include "core/base/json_text.h"

namespace orlavin::logging {

// Any exception from `dumpJson` becomes a fixed placeholder, so neither `serializeArgs` nor
// `hostPayload` can throw from stringifying.
std::string safeStringify(const nlohmann::json& value) {
  try {
    return dumpJson(value);
  } catch (...) {
    return "[unserializable]";
  }
}

LogRecord serializeArgs(const std::vector<LogArg>& args) {
  LogRecord record;
  std::vector<std::string> parts;
  nlohmann::json context = nlohmann::json::array();
  for (const auto& arg : args) {
    // Each argument is guarded on its own, so one failing argument becomes "[unserializable]" and
    // the others still appear in order.
    try {
      if (const auto* text = std::get_if<std::string>(&arg)) {
        parts.push_back(*text);
      } else if (const auto* error = std::get_if<ErrorArg>(&arg)) {
        parts.push_back(!error->message.empty() ? error->message : !error->name.empty() ? error->name : "Error");
        // Only the first error that has a stack supplies `stack`; stacks of later errors are
        // dropped.
        if (!record.stack && error->stack) record.stack = error->stack;
      } else if (std::holds_alternative<Undefined>(arg)) {
        parts.push_back("undefined");
      } else {
        const auto& json = std::get<nlohmann::json>(arg);
        // Null adds only the text "null" and stays out of `context`, so `{Undefined, null}` gives
        // "undefined null" with no context.
        if (json.is_null()) {
          parts.push_back("null");
        } else {
          parts.push_back(safeStringify(json));
          context.push_back(json);
        }
      }
    } catch (...) {
      parts.push_back("[unserializable]");
    }
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) record.message += ' ';
    record.message += parts[i];
  }
  // With no structured argument, `context` stays unset, so `hostPayload` adds no " | " and
  // `relayRecord` adds no `context` key.
  if (!context.empty()) record.context = std::move(context);
  return record;
}

std::string hostPayload(const LogRecord& record) {
  std::string payload = record.message;
  if (record.stack) payload += "\n" + *record.stack;
  if (record.context) payload += " | " + safeStringify(*record.context);
  return payload;
}

std::string_view levelName(LogLevel level) {
  switch (level) {
    case LogLevel::Debug: return "debug";
    case LogLevel::Info: return "info";
    case LogLevel::Warn: return "warn";
    case LogLevel::Error: return "error";
  }
  // Reached only for a value outside the four enumerators.
  return "info";
}

// With neither `?` nor `#`, `find_first_of` gives npos and the whole address is kept; for example
// "a/b?x=1#y" becomes "a/b".
std::string addressWithoutQuery(std::string_view url) { return std::string(url.substr(0, url.find_first_of("?#"))); }

nlohmann::json relayRecord(LogLevel level, const LogRecord& record, const std::optional<std::string>& url) {
  nlohmann::json body{{"level", levelName(level)}, {"message", record.message}};
  if (record.stack) body["stack"] = *record.stack;
  if (record.context) body["context"] = *record.context;
  if (url) body["url"] = addressWithoutQuery(*url);
  return body;
}

}  // namespace orlavin::logging
