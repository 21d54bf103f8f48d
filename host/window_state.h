#pragma once
// Window-state persistence: size, position, maximised, visible, decorations and full-screen
// of every window, in ".window-state.json" in the configuration directory, keyed by the
// window's label. Saved when a window closes and when the application exits; applied when
// the window is created, so the first-run size and centring apply only once.

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "core/base/result.h"

namespace orlavin::host {

struct WindowState {
  int width = 0;
  int height = 0;
  int x = 0;
  int y = 0;
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;

  bool operator==(const WindowState&) const = default;
};

inline constexpr const char* kWindowStateFileName = ".window-state.json";

// A missing file is an empty map; a damaged file too (logged), so the app still starts.
std::map<std::string, WindowState> loadWindowStates(const std::filesystem::path& file);
Result<void> saveWindowStates(const std::filesystem::path& file, const std::map<std::string, WindowState>& states);

// Keeps a saved state usable on the current screen: at least the minimum size, and a
// position that leaves part of the window on screen (otherwise none, so it is centred).
struct ScreenArea {
  int width;
  int height;
};
WindowState fitToScreen(WindowState state, int minWidth, int minHeight, std::optional<ScreenArea> screen, bool* keepPosition);

}  // namespace orlavin::host
