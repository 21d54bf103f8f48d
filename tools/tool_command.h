#pragma once
// Commands of orlavin-tool. Each command lives in its own file under tools/commands/ and
// registers itself with ORLAVIN_TOOL_COMMAND; the file is picked up by the build.

#include <string>
#include <string_view>
#include <vector>

namespace orlavin::tool {

struct Command {
  std::string_view name;
  std::string_view summary;  // one line for --help
  std::string_view usage;    // shown by `orlavin-tool help <name>`
  int (*run)(const std::vector<std::string>& args);  // exit status
};

const std::vector<Command>& commands();

struct Registrar {
  explicit Registrar(Command command);
};

}  // namespace orlavin::tool

#define ORLAVIN_TOOL_COMMAND(ident, ...) \
  static const ::orlavin::tool::Registrar orlavin_tool_command_##ident{::orlavin::tool::Command{__VA_ARGS__}}
