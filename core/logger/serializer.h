#pragma once
// Turns the arguments of one log call into a LogRecord. Never throws, whatever it is given.
//
// Rules, argument by argument: an error contributes its message (or its name, or "Error")
// and the first error with a stack supplies `stack`; a text contributes itself; an absent
// value "undefined" and null "null"; anything structured (records, lists, numbers…) goes to
// `context` and contributes its JSON text. `message` is the text parts joined with " ".

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/base/json.h"
#include "core/registry/ports.h"

namespace orlavin::logging {

struct ErrorArg {
  std::string message;
  std::string name = "Error";
  std::optional<std::string> stack;
};

struct Undefined {};

using LogArg = std::variant<std::string, nlohmann::json, ErrorArg, Undefined>;

// JSON text of a value; invalid UTF-8 is replaced rather than failing.
std::string safeStringify(const nlohmann::json& value);

LogRecord serializeArgs(const std::vector<LogArg>& args);

// The line written to the log file: the message; "\n" and the stack when there is one;
// " | " and the context's JSON when there is one.
std::string hostPayload(const LogRecord& record);

// An address as logs and the relay report it: cut at its query or fragment, which may hold a
// reset secret, a search term or a session parameter.
std::string addressWithoutQuery(std::string_view url);

// The body of one relay request: level, message, and stack, context and url (without its
// query) when present.
nlohmann::json relayRecord(LogLevel level, const LogRecord& record, const std::optional<std::string>& url);

std::string_view levelName(LogLevel level);  // "debug", "info", "warn", "error"

}  // namespace orlavin::logging
