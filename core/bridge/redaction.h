#pragma once
// Bridge messages as they may appear in a trace. The catalogue marks the arguments that carry
// a secret ("sensitive" in commands.json: passwords, reset secrets, keys); a trace shows
// kRedacted in their place, so turning tracing on never writes a secret to the log file.

#include <string_view>

#include "core/base/json.h"

namespace orlavin::bridge {

inline constexpr std::string_view kRedacted = "[redacted]";

// `args` of the command `cmd` with each argument the catalogue marks sensitive replaced by
// kRedacted (present ones only; nothing else changes).
nlohmann::json redactArgs(std::string_view cmd, nlohmann::json args);

// A message from the page, {cmd, args, …}, with its arguments redacted as above.
nlohmann::json redactMessage(nlohmann::json message);

// A reply to the page as a trace may show it: at any depth, the value of every member whose
// name marks a secret (it contains "password", "secret", "apiKey" or "api_key", in any case,
// the names the catalogue refuses as unmarked arguments) is kRedacted. Replies that hand a
// secret to the page (ai.getConfig gives the settings view its provider key) stay out of the log.
nlohmann::json redactReply(nlohmann::json reply);

}  // namespace orlavin::bridge
