/*
 * Adapts the shell's native open and save dialogs to the core's chooser ports, and turns a drop
 * onto the window into a file grant that the core describes and the page receives as an event.
 * Under automation, a file named by an environment variable replaces the dialog's answer.
 */
#include "host/import_files.h"

#include <glib.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "core/library/file_grants.h"
#include "core/log/log_facility.h"

namespace orlavin::host {

namespace {

// An unreadable file, an empty file or an empty first line all mean a cancelled chooser; only the
// first line is used.
std::optional<std::filesystem::path> presetChoice(const char* presetFile) {
  std::ifstream in(presetFile);
  std::string path;
  if (!in || !std::getline(in, path) || path.empty()) return std::nullopt;
  return std::filesystem::path(path);
}

// The name as the desktop shows it: a name that is not UTF-8 on disk becomes readable text
// here, once, and every message and title made from it later is valid text.
std::string displayName(const std::filesystem::path& file) {
  // The returned string is newly allocated, so it is copied and freed here.
  gchar* shown = g_filename_display_basename(file.c_str());
  std::string name(shown);
  g_free(shown);
  return name;
}

class DesktopFileChooser final : public library::FileChooser {
 public:
  DesktopFileChooser(Shell& shell, bool automation) : shell_(shell), automation_(automation) {}

  void choose(std::string title, std::vector<std::string> extensions,
              std::function<void(std::optional<Choice>)> done) override {
    // Both the preset path and the dialog path end here, so each result becomes a Choice carrying
    // its display name, and a cancelled result stays nullopt.
    auto finish = [done = std::move(done)](std::optional<std::filesystem::path> chosen) {
      if (!chosen) return done(std::nullopt);
      done(Choice{*chosen, displayName(*chosen)});
    };
    if (automation_) {
      // The variable is read on each call; when it is set, no dialog opens and done runs before
      // choose returns.
      if (const char* preset = std::getenv("ORLAVIN_AUTOMATION_CHOOSER_FILE")) {
        finish(presetChoice(preset));
        return;
      }
    }
    shell_.chooseFile(title, extensions, std::move(finish));
  }

 private:
  Shell& shell_;
  const bool automation_;
};

class DesktopSaveChooser final : public library::SaveChooser {
 public:
  explicit DesktopSaveChooser(Shell& shell) : shell_(shell) {}

  void chooseDestination(std::string title, std::string proposedName,
                         std::function<void(std::optional<std::filesystem::path>)> done) override {
    shell_.chooseSaveFile(title, proposedName, std::move(done));
  }

 private:
  Shell& shell_;
};

}  // namespace

std::shared_ptr<library::FileChooser> makeDesktopFileChooser(Shell& shell, bool automation) {
  return std::make_shared<DesktopFileChooser>(shell, automation);
}

// Unlike the open chooser, the save preset is read once, when the chooser is made, and an empty
// value is ignored.
std::shared_ptr<library::SaveChooser> makeDesktopSaveChooser(Shell& shell, bool automation) {
  if (automation) {
    if (const char* preset = std::getenv("ORLAVIN_AUTOMATION_SAVE_FILE"); preset && *preset) {
      return library::presetSaveChooser(preset);
    }
  }
  return std::make_shared<DesktopSaveChooser>(shell);
}

void acceptDroppedFiles(Shell& shell, Core& core, const std::vector<std::filesystem::path>& files) {
  // Only the first dropped file is granted; the others are ignored.
  if (files.empty()) return;
  auto granted = library::FileGrants::instance().grant(files.front(), displayName(files.front()));
  if (!granted) {
    // The warning names neither the path nor the file.
    log::warn("[import] a dropped file cannot be read");
    return;
  }
  // The reply handler holds shell by reference, so shell must outlive the reply; a reply without
  // ok set to true sends the page nothing.
  core.invoke("import.describeFile", {{"token", granted->token}}, [&shell](nlohmann::json reply) {
    if (!reply.value("ok", false)) return;
    shell.emitEvent({{"event", "import.fileDropped"}, {"data", reply["result"]}});
  });
}

}  // namespace orlavin::host
