#pragma once
// The name under which a running Orlavin is found on the session bus. A second `orlavin`
// started for the same profile (a reset link opened by the desktop, a launcher click) hands
// its link to the one running and exits, so one process owns a profile's database and outbox.
// Profiles are told apart by their data directory: the usual one answers to the application
// identifier itself (the name the desktop entry and the D-Bus service file declare); any other
// (a test's temporary XDG folders, a second user set-up) to the identifier plus a short hash
// of that directory, so separate profiles never hand links to each other.

#include <filesystem>
#include <string>
#include <string_view>

namespace orlavin::host {

std::string applicationId(std::string_view identifier, const std::filesystem::path& dataDir,
                          const std::filesystem::path& defaultDataDir);

}  // namespace orlavin::host
