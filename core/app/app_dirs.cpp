/*
 * Derives the application's data, config, log and web view folders for an identifier from the XDG
 * base variables, falling back to folders under HOME. Nothing is created on disk.
 */
#include <cstdlib>

#include "core/app/app_dirs.h"

namespace orlavin {

namespace {

std::filesystem::path home() {
  // If HOME is unset or empty, the system temporary directory stands in for it.
  const char* h = std::getenv("HOME");
  return h && *h ? std::filesystem::path(h) : std::filesystem::temp_directory_path();
}

// An XDG variable must hold an absolute path to count; otherwise the default applies.
std::filesystem::path xdg(const char* variable, const char* fallbackUnderHome) {
  const char* value = std::getenv(variable);
  // A relative value such as XDG_DATA_HOME=data is ignored, giving $HOME/.local/share.
  if (value && *value == '/') return value;
  return home() / fallbackUnderHome;
}

}  // namespace

AppDirs appDirs(const char* identifier) {
  AppDirs dirs;
  dirs.data = xdg("XDG_DATA_HOME", ".local/share") / identifier;
  dirs.config = xdg("XDG_CONFIG_HOME", ".config") / identifier;
  dirs.logs = xdg("XDG_STATE_HOME", ".local/state") / identifier / "logs";
  dirs.webviewData = dirs.data / "webview";
  // The web view cache sits under the cache base, not under the data folder as webviewData does.
  dirs.webviewCache = xdg("XDG_CACHE_HOME", ".cache") / identifier / "webview";
  return dirs;
}

// Ignores every XDG variable and always builds the path from HOME.
std::filesystem::path defaultDataDir(const char* identifier) { return home() / ".local/share" / identifier; }

}  // namespace orlavin
