#pragma once
// Test support: font files straight from the interface's @fontsource packages
// (ui/node_modules), listed by a small manifest in testdata/, and a way to run a coroutine
// to completion.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/detached.hpp>

#include "core/measure/font_library.h"
#include "core/measure/font_source.h"

namespace orlavin::measure::testing {

inline std::filesystem::path nodeModules() { return std::filesystem::path(ORLAVIN_SOURCE_DIR) / "ui" / "node_modules"; }

// True when `npm install` has run in ui/ (the tests that shape text skip otherwise).
inline bool haveFontPackages() {
  return std::filesystem::exists(nodeModules() / "@fontsource-variable" / "eb-garamond" / "files") &&
         std::filesystem::exists(nodeModules() / "@fontsource" / "lxgw-wenkai-tc" / "files");
}

// Files under ui/node_modules, with the manifest of testdata/font-manifest.json: EB Garamond
// (an italic face first, then the latin-ext and latin subsets), the LXGW WenKai TC subsets the
// Chinese tests use, a family whose file does not exist and a family with only a bold face.
class PackageFontSource : public FontSource {
 public:
  PackageFontSource() : files_(nodeModules()) {
    std::ifstream in(std::filesystem::path(ORLAVIN_SOURCE_DIR) / "core/measure/testdata/font-manifest.json");
    manifest_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  Result<std::string> read(std::string_view assetPath) const override {
    if (assetPath == kFontManifestPath) return manifest_;
    return files_.read(assetPath);
  }

 private:
  DirectoryFontSource files_;
  std::string manifest_;
};

inline std::unique_ptr<FontLibrary> packageFontLibrary() {
  return std::make_unique<FontLibrary>(std::make_unique<PackageFontSource>());
}

template <class T>
T runAwait(asio::awaitable<T> op) {
  asio::io_context io;
  std::optional<T> out;
  auto store = [](asio::awaitable<T> inner, std::optional<T>& into) -> asio::awaitable<void> {
    into.emplace(co_await std::move(inner));
  };
  asio::co_spawn(io, store(std::move(op), out), asio::detached);
  io.run();
  return std::move(*out);
}

}  // namespace orlavin::measure::testing
