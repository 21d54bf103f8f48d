#pragma once
// Files the user hands to the application and files it saves for the user. Book files the user
// hands to the application: chosen in the native file chooser or dropped
// onto the window. Each such file is granted to the core (core/library/file_grants.h); the
// page receives only the grant's opaque token with the file's name, size and validation
// message, and never a path.

#include <filesystem>
#include <memory>
#include <vector>

#include "core/app/core.h"
#include "core/library/file_chooser.h"
#include "core/library/save_chooser.h"
#include "host/platform/shell.h"

namespace orlavin::host {

// The desktop's chooser as the core's port: the shell's native dialog. Under automation, when
// ORLAVIN_AUTOMATION_CHOOSER_FILE names a text file, the path written in it stands in for the
// user's choice (an empty or missing file for a cancelled chooser), since end-to-end tests
// cannot click a native dialog. `shell` must outlive the chooser's use.
std::shared_ptr<library::FileChooser> makeDesktopFileChooser(Shell& shell, bool automation);

// The desktop's save dialog as the core's port: the shell's native dialog. Under automation,
// when ORLAVIN_AUTOMATION_SAVE_FILE names a text file, the path written in it stands in for
// the user's choice (an empty or missing file for a cancelled dialog).
std::shared_ptr<library::SaveChooser> makeDesktopSaveChooser(Shell& shell, bool automation);

// Grants the first dropped file and sends the page import.fileDropped.
void acceptDroppedFiles(Shell& shell, Core& core, const std::vector<std::filesystem::path>& files);

}  // namespace orlavin::host
