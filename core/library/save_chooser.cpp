/*
 * Turns the host's callback-style save dialog into a coroutine, and supplies a chooser that reads
 * its answer from a file, for runs that have no dialog.
 */
#include "core/library/save_chooser.h"

#include <fstream>
#include <utility>

#include <asio/async_result.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

namespace orlavin::library {

asio::awaitable<std::optional<std::filesystem::path>> chooseDestination(SaveChooser& chooser, asio::any_io_executor loop,
                                                                       std::string title, std::string proposedName) {
  using Choice = std::optional<std::filesystem::path>;
  // The title and name are moved into the initiation, which runs only when the awaitable is
  // awaited, after this function has returned, so `chooser` must still be alive at that point.
  return asio::async_initiate<const asio::use_awaitable_t<>, void(Choice)>(
      [&chooser, loop, title = std::move(title), proposedName = std::move(proposedName)](auto handler) mutable {
        // The completion handler is move-only while std::function needs a copyable callable, so
        // the handler is held in a shared_ptr that the callback can copy.
        auto shared = std::make_shared<decltype(handler)>(std::move(handler));
        chooser.chooseDestination(std::move(title), std::move(proposedName), [shared, loop](Choice choice) {
          asio::post(loop, [shared, choice = std::move(choice)]() mutable { std::move (*shared)(std::move(choice)); });
        });
      },
      asio::use_awaitable);
}

namespace {

class PresetSaveChooser final : public SaveChooser {
 public:
  explicit PresetSaveChooser(std::filesystem::path presetFile) : presetFile_(std::move(presetFile)) {}

  void chooseDestination(std::string, std::string,
                         std::function<void(std::optional<std::filesystem::path>)> done) override {
    std::ifstream in(presetFile_);
    std::string path;
    // An unreadable file, an empty file and an empty first line all count as a cancelled dialog.
    // `done` is called before this function returns.
    if (!in || !std::getline(in, path) || path.empty()) return done(std::nullopt);
    done(std::filesystem::path(path));
  }

 private:
  std::filesystem::path presetFile_;
};

}  // namespace

std::shared_ptr<SaveChooser> presetSaveChooser(std::filesystem::path presetFile) {
  return std::make_shared<PresetSaveChooser>(std::move(presetFile));
}

}  // namespace orlavin::library
