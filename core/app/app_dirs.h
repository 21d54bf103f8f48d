#pragma once
// Where the application keeps its files. On Linux these follow the XDG base directories, so
// every path can be redirected (tests point them at a temporary folder). The desktop app and
// orlavin-tool use the same profile.

#include <filesystem>

namespace orlavin {

struct AppDirs {
  std::filesystem::path data;          // orlavin.db, settings.json
  std::filesystem::path config;        // .window-state.json
  std::filesystem::path logs;          // Orlavin.log
  std::filesystem::path webviewData;   // the web view's own storage
  std::filesystem::path webviewCache;
};

// The directories for `identifier` ("com.orlavinread.desktop"); nothing is created here.
AppDirs appDirs(const char* identifier);

// The data directory `identifier` has when no XDG variable redirects it.
std::filesystem::path defaultDataDir(const char* identifier);

}  // namespace orlavin
