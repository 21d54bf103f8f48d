#include "core/bridge/redaction.h"

#include <string>

#include "bridge/commands.gen.h"

namespace orlavin::bridge {

nlohmann::json redactArgs(std::string_view cmd, nlohmann::json args) {
  if (!args.is_object()) return args;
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

}  // namespace orlavin::bridge
