#pragma once
// Where the measuring probe reads font files from: the interface's build output, by the
// asset path the page requests ("/assets/eb-garamond-latin-wght-normal-XXXX.woff2"), and
// the font manifest the build writes beside it ("font-manifest.json").
//
// The desktop app reads them from the resources compiled into the executable; tools, tests
// and benchmarks from a directory holding a built interface.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/base/result.h"

namespace orlavin::measure {

inline constexpr std::string_view kFontManifestPath = "/font-manifest.json";

class FontSource {
 public:
  virtual ~FontSource() = default;

  // The bytes of the file at an asset path ("/assets/….woff2"). May be called from any
  // thread; implementations keep no state that a read changes.
  virtual Result<std::string> read(std::string_view assetPath) const = 0;

  // The text of the font manifest.
  Result<std::string> manifestText() const { return read(kFontManifestPath); }
};

// Files under a directory that holds a built interface (build/ui-dist). An asset path must
// be absolute and may not leave the directory ("..", a backslash or a NUL is refused).
class DirectoryFontSource : public FontSource {
 public:
  explicit DirectoryFontSource(std::filesystem::path root) : root_(std::move(root)) {}

  Result<std::string> read(std::string_view assetPath) const override;

  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
};

}  // namespace orlavin::measure
