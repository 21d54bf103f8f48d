// orlavin-tool import FILE [--local]: the upload dialog's import for the signed-in profile,
// for people importing a folder of books from a script.

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "core/app/core.h"
#include "core/base/json_text.h"
#include "core/library/file_grants.h"
#include "core/secrets/credential_store.h"
#ifdef ORLAVIN_SECRET_SERVICE
#include "host/platform/credentials.h"
#endif
#include "core/app/app_dirs.h"
#include "core/app/app_info.h"
#include "core/log/log_facility.h"
#include "core/net/url.h"
#include "tools/tool_command.h"

namespace orlavin::tool {
namespace {

class PrintProgress final : public EventSink {
 public:
  void emit(std::string_view event, const nlohmann::json& data) override {
    if (event == "import.progress") std::fprintf(stderr, "%d%%\n", data.value("progress", 0));
  }
};

nlohmann::json invokeAndWait(Core& core, const std::string& cmd, nlohmann::json args) {
  std::promise<nlohmann::json> reply;
  core.invoke(cmd, std::move(args), [&reply](nlohmann::json r) { reply.set_value(std::move(r)); });
  return reply.get_future().get();
}

int runImport(const std::vector<std::string>& args) {
  std::optional<std::string> file;
  bool local = false;
  // The application's own cloud unless told otherwise, as the application does. The session is
  // sent only to the cloud that issued it (the credential store records which).
  const char* fromEnvironment = std::getenv("ORLAVIN_CLOUD_ORIGIN");
  std::string cloud = fromEnvironment && *fromEnvironment ? fromEnvironment : std::string(kDefaultCloudOrigin);
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--local") local = true;
    else if (args[i] == "--cloud" && i + 1 < args.size()) cloud = args[++i];
    else if (!file) file = args[i];
    else file.reset(), i = args.size();
  }
  if (!file) {
    std::fprintf(stderr, "usage: orlavin-tool import FILE [--local] [--cloud ORIGIN]\n");
    return 2;
  }
  if (!local && !net::isSafeCloudOrigin(cloud)) {
    std::fprintf(stderr,
                 "refusing to send the session to %s: use https, or plain http only to this machine\n",
                 cloud.c_str());
    return 2;
  }
  log::Facility::instance().configure({log::Level::Warn, false, std::nullopt});

  // The file named on the command line is the user's own choice, as in the chooser.
  auto granted = library::FileGrants::instance().grant(*file);
  if (!granted) {
    std::fprintf(stderr, "cannot read %s\n", file->c_str());
    return 1;
  }
  PrintProgress events;
  // The profile's data directory (its settings and database) and the platform's credential
  // store, where the application keeps the session of the signed-in user.
  CoreConfig config{appDirs(kAppIdentifier.data()).data, cloud, "orlavin://localhost", nullptr};
#ifdef ORLAVIN_SECRET_SERVICE
  config.credentials = host::makeSecretServiceStore();
#endif
  Core core(std::move(config), events);
  core.start();
  const auto started = std::chrono::steady_clock::now();
  nlohmann::json reply = invokeAndWait(core, "import.upload", {{"token", granted->token}, {"localOnly", local}});
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  if (!reply.value("ok", false)) {
    // The code says what kind of failure it was (unavailable: try again later; already-exists: a duplicate).
    const nlohmann::json& error = reply["error"];
    std::fprintf(stderr, "%s [%s]\n", error.value("message", std::string("Upload failed")).c_str(),
                 error.value("code", std::string("internal")).c_str());
    return 1;
  }
  nlohmann::json out{{"bookId", reply["result"]["bookId"]}, {"file", granted->name}, {"bytes", granted->sizeBytes},
                     {"ms", ms}};
  std::printf("%s\n", dumpJson(out).c_str());
  return 0;
}

}  // namespace

ORLAVIN_TOOL_COMMAND(import, "import", "imports a book file into the signed-in profile's library",
                     "orlavin-tool import FILE [--local] [--cloud ORIGIN]\n"
                     "  The same import as the upload dialog: parse, detect the language and contents, hash,\n"
                     "  then create the book in the cloud library (or, with --local, on this device only).\n"
                     "  The profile is the one in $XDG_DATA_HOME/com.orlavinread.desktop, signed in with the\n"
                     "  application (its session is read from the desktop's credential store). Progress goes to\n"
                     "  standard error, one JSON line to standard output.",
                     &runImport);

}  // namespace orlavin::tool
