#pragma once
// The desktop's save dialog, a port the host implements: the core has no window to show a
// dialog on. The user picks where an exported file goes; the core writes it there.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

namespace orlavin::library {

class SaveChooser {
 public:
  virtual ~SaveChooser() = default;

  // Shows the dialog, titled `title`, proposing `proposedName` in the desktop's usual folder
  // and asking before an existing file is replaced. Called on the core loop; returns at once.
  // `done` runs exactly once, on any thread, with the destination or nothing when the user
  // cancelled.
  virtual void chooseDestination(std::string title, std::string proposedName,
                                 std::function<void(std::optional<std::filesystem::path>)> done) = 0;
};

// Shows `chooser`'s dialog and resumes on `loop` with the destination, or nothing when the
// user cancelled (the host answers on its own thread).
asio::awaitable<std::optional<std::filesystem::path>> chooseDestination(SaveChooser& chooser, asio::any_io_executor loop,
                                                                       std::string title, std::string proposedName);

// A stand-in for automated runs, which cannot click a native dialog: the first line of the
// text file `presetFile` is the chosen destination; an empty or missing file is a cancelled
// dialog. The preset is read at each choice, so a test can change it between exports.
std::shared_ptr<SaveChooser> presetSaveChooser(std::filesystem::path presetFile);

}  // namespace orlavin::library
