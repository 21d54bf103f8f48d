#pragma once
// The desktop's file chooser, a port the host implements: the core has no window to show a
// dialog on. The core grants the chosen file (core/library/file_grants.h); the page only ever
// sees the grant's token.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orlavin::library {

class FileChooser {
 public:
  struct Choice {
    std::filesystem::path path;
    std::string displayName;  // the name as the desktop shows it, valid UTF-8 whatever the bytes on disk
  };

  virtual ~FileChooser() = default;

  // Shows the chooser, titled `title`, offering only files whose names end in one of
  // `extensions` (with their dot, any letter case). Called on the core loop; returns at once.
  // `done` runs exactly once, on any thread, with the chosen file or nothing when the user
  // cancelled.
  virtual void choose(std::string title, std::vector<std::string> extensions,
                      std::function<void(std::optional<Choice>)> done) = 0;
};

}  // namespace orlavin::library
