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

}  // namespace orlavin::bridge
