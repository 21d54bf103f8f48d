/*
 * Builds trace copies of bridge traffic. A page message loses its command's catalogue-marked
 * arguments through redactArgs, and a reply loses every member whose name contains a secret word,
 * at any depth.
 */
#include "core/bridge/redaction.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "bridge/commands.gen.h"

namespace orlavin::bridge {

nlohmann::json redactArgs(std::string_view cmd, nlohmann::json args) {
  if (!args.is_object()) return args;
  // kSensitiveArgs lists (command, field) pairs, so a command with several marked fields matches
  // several times and each of those fields is replaced.
  for (const auto& [command, field] : kSensitiveArgs)
    if (command == cmd)
      if (auto it = args.find(std::string(field)); it != args.end()) *it = kRedacted;
  return args;
}

nlohmann::json redactMessage(nlohmann::json message) {
  if (!message.is_object()) return message;
  auto cmd = message.find("cmd");
  auto args = message.find("args");
  if (cmd == message.end() || !cmd->is_string() || args == message.end()) return message;
  *args = redactArgs(cmd->get<std::string>(), std::move(*args));
  return message;
}

namespace {

// The name is taken by value so it can be lower-cased in place: "apiKey" becomes "apikey" and
// matches.
bool namesSecret(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  return name.find("password") != std::string::npos || name.find("secret") != std::string::npos ||
         name.find("apikey") != std::string::npos || name.find("api_key") != std::string::npos;
}

void redactInPlace(nlohmann::json& value) {
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      // A matched member is replaced whole, so nothing beneath it is visited; every other value is
      // searched in turn.
      if (namesSecret(it.key())) *it = kRedacted;
      else redactInPlace(*it);
    }
  } else if (value.is_array()) {
    for (auto& element : value) redactInPlace(element);
  }
}

}  // namespace

nlohmann::json redactReply(nlohmann::json reply) {
  redactInPlace(reply);
  return reply;
}

}  // namespace orlavin::bridge
