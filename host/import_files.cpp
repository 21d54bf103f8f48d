#include "host/import_files.h"

#include <glib.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "core/bridge/dispatcher.h"
#include "core/formats/file_types.h"
#include "core/library/file_grants.h"
#include "core/log/log_facility.h"

namespace orlavin::host {

namespace {

std::optional<std::filesystem::path> presetChoice(const char* presetFile) {
  std::ifstream in(presetFile);
  std::string path;
  if (!in || !std::getline(in, path) || path.empty()) return std::nullopt;
  return std::filesystem::path(path);
}

// The granted file described by the core (name, size, validation message in the interface
// language), or nothing when the file cannot be read.
void describeGranted(Core& core, const std::filesystem::path& file, std::function<void(nlohmann::json)> reply) {
  // The name as the desktop shows it: a name that is not UTF-8 on disk becomes readable text
  // here, once, and every message and title made from it later is valid text.
  gchar* shown = g_filename_display_basename(file.c_str());
  auto granted = library::FileGrants::instance().grant(file, std::string(shown));
  g_free(shown);
  if (!granted) {
    log::warn("[import] a chosen file cannot be read");
    reply(bridge::errorReply(Error::of(ErrorCode::InvalidArgument, "The chosen file cannot be read")));
    return;
  }
  core.invoke("import.describeFile", {{"token", granted->token}}, std::move(reply));
}

}  // namespace

void chooseBookFile(Shell& shell, Core& core, bool automation, std::function<void(nlohmann::json)> reply) {
  auto finish = [&core, reply = std::move(reply)](std::optional<std::filesystem::path> chosen) mutable {
    if (!chosen) {
      reply(bridge::okReply(nullptr));
      return;
    }
    describeGranted(core, *chosen, std::move(reply));
  };
  if (automation) {
    if (const char* preset = std::getenv("ORLAVIN_AUTOMATION_CHOOSER_FILE")) {
      finish(presetChoice(preset));
      return;
    }
  }
  std::vector<std::string> extensions(SUPPORTED_EXTS.begin(), SUPPORTED_EXTS.end());
  shell.chooseFile("Choose a book", extensions, std::move(finish));
}

void acceptDroppedFiles(Shell& shell, Core& core, const std::vector<std::filesystem::path>& files) {
  if (files.empty()) return;
  describeGranted(core, files.front(), [&shell](nlohmann::json reply) {
    if (!reply.value("ok", false)) return;
    shell.emitEvent({{"event", "import.fileDropped"}, {"data", reply["result"]}});
  });
}

}  // namespace orlavin::host
