#pragma once
// Book files the user hands to the application: chosen in the native file chooser or dropped
// onto the window. The host grants each such file to the core (core/library/file_grants.h);
// the page receives only the grant's opaque token with the file's name, size and validation
// message, and never a path.

#include <filesystem>
#include <functional>
#include <vector>

#include "core/app/core.h"
#include "host/platform/shell.h"

namespace orlavin::host {

// Answers the bridge command import.chooseFile on the GTK thread. Under automation, when
// ORLAVIN_AUTOMATION_CHOOSER_FILE names a text file, the path written in it stands in for the
// user's choice (an empty or missing file for a cancelled chooser), since end-to-end tests
// cannot click a native dialog.
void chooseBookFile(Shell& shell, Core& core, bool automation, std::function<void(nlohmann::json)> reply);

// Grants the first dropped file and sends the page import.fileDropped.
void acceptDroppedFiles(Shell& shell, Core& core, const std::vector<std::filesystem::path>& files);

}  // namespace orlavin::host
