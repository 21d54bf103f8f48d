#include "core/library/save_chooser.h"

#include <fstream>

namespace orlavin::library {

namespace {

class PresetSaveChooser final : public SaveChooser {
 public:
  explicit PresetSaveChooser(std::filesystem::path presetFile) : presetFile_(std::move(presetFile)) {}

  void chooseDestination(std::string, std::string,
                         std::function<void(std::optional<std::filesystem::path>)> done) override {
    std::ifstream in(presetFile_);
    std::string path;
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
