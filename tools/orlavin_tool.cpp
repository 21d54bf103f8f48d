// orlavin-tool: the command line front end to the core.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/app/app_info.h"
#include "tools/tool_command.h"

namespace orlavin::tool {

namespace {
// A function-local static is built on first use. That lets the Registrar objects in the command
// files add to it during static initialisation, in whatever order the files are initialised.
std::vector<Command>& registry() {
  static std::vector<Command> list;
  return list;
}
}  // namespace

const std::vector<Command>& commands() { return registry(); }

// The list is re-sorted by name on every registration, so help shows the commands alphabetically.
Registrar::Registrar(Command command) {
  auto& list = registry();
  list.push_back(command);
  std::sort(list.begin(), list.end(), [](const Command& a, const Command& b) { return a.name < b.name; });
}

namespace {

void printHelp() {
  std::printf("%s %s — the command line front end to the Orlavin core\n\n", kAppName.data(), kAppVersion.data());
  std::printf("Usage: orlavin-tool <command> [arguments]\n       orlavin-tool --version\n       orlavin-tool help <command>\n\n");
  std::printf("Commands:\n");
  if (commands().empty()) std::printf("  (none yet)\n");
  for (const auto& c : commands()) std::printf("  %-12s %s\n", std::string(c.name).c_str(), std::string(c.summary).c_str());
}

// Looks through the commands one by one and returns null when no name matches.
const Command* find(std::string_view name) {
  for (const auto& c : commands())
    if (c.name == name) return &c;
  return nullptr;
}

}  // namespace
}  // namespace orlavin::tool

int main(int argc, char** argv) {
  using namespace orlavin::tool;
  std::vector<std::string> args(argv + 1, argv + argc);
  // With no arguments, the help is printed and the status is 2, a usage error. With --help or -h,
  // it is printed with status 0.
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    printHelp();
    return args.empty() ? 2 : 0;
  }
  if (args[0] == "--version" || args[0] == "-V") {
    std::printf("orlavin-tool %s\n", orlavin::kAppVersion.data());
    return 0;
  }
  // "help" alone prints the general help with status 0. "help" with an unknown name prints it with
  // status 2. A known name prints that command's usage.
  if (args[0] == "help") {
    const Command* c = args.size() > 1 ? find(args[1]) : nullptr;
    if (!c) {
      printHelp();
      return args.size() > 1 ? 2 : 0;
    }
    std::printf("%s\n", std::string(c->usage).c_str());
    return 0;
  }
  const Command* c = find(args[0]);
  if (!c) {
    std::fprintf(stderr, "orlavin-tool: unknown command '%s' (see orlavin-tool --help)\n", args[0].c_str());
    return 2;
  }
  // The command receives the arguments after its name, and its return value is the exit status.
  return c->run(std::vector<std::string>(args.begin() + 1, args.end()));
}
