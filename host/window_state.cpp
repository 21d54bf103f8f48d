/*
 * Reads and writes the per-label window states as one JSON object, and fits a saved state to the
 * current screen. Loading is lenient: a file that cannot be read or is not an object gives an
 * empty map. Each label is parsed on its own, so one bad entry drops only that label. Saving
 * rewrites the whole map at once through an atomic write.
 */
#include "host/window_state.h"

#include <algorithm>

#include "core/base/atomic_file.h"
#include "core/base/json.h"
#include "core/base/json_text.h"
#include "core/log/log_facility.h"

namespace orlavin::host {

namespace {

nlohmann::json toJson(const WindowState& s) {
  return {{"width", s.width},         {"height", s.height},       {"x", s.x},
          {"y", s.y},                 {"maximized", s.maximized}, {"visible", s.visible},
          {"decorated", s.decorated}, {"fullscreen", s.fullscreen}};
}

// Fields that are missing or of the wrong type keep their defaults, so a partial object still
// loads; only a width or height that is not positive rejects it.
std::optional<WindowState> fromJson(const nlohmann::json& j) {
  if (!j.is_object()) return std::nullopt;
  WindowState s;
  auto num = [&](const char* k, int& out) {
    // is_number_integer rejects 1280.5 and "1280", which then leave the field at its default.
    if (auto it = j.find(k); it != j.end() && it->is_number_integer()) out = it->get<int>();
  };
  auto flag = [&](const char* k, bool& out) {
    if (auto it = j.find(k); it != j.end() && it->is_boolean()) out = it->get<bool>();
  };
  num("width", s.width);
  num("height", s.height);
  num("x", s.x);
  num("y", s.y);
  flag("maximized", s.maximized);
  flag("visible", s.visible);
  flag("decorated", s.decorated);
  flag("fullscreen", s.fullscreen);
  if (s.width <= 0 || s.height <= 0) return std::nullopt;
  return s;
}

}  // namespace

std::map<std::string, WindowState> loadWindowStates(const std::filesystem::path& file) {
  std::map<std::string, WindowState> states;
  if (!std::filesystem::exists(file)) return states;
  auto text = readWholeFile(file);
  // Parsing without exceptions yields a discarded value on bad syntax, which is not an object. A
  // syntax error, an array at the top or a failed read therefore all end in the warning below.
  auto json = text.ok() ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
  if (!json.is_object()) {
    log::warn("[window-state] " + file.string() + " is unreadable; windows open at their default size");
    return states;
  }
  for (const auto& [label, value] : json.items())
    if (auto state = fromJson(value)) states[label] = *state;
  return states;
}

Result<void> saveWindowStates(const std::filesystem::path& file, const std::map<std::string, WindowState>& states) {
  nlohmann::json json = nlohmann::json::object();
  for (const auto& [label, state] : states) json[label] = toJson(state);
  // Every saved label is written, indented by two spaces, through an atomic write.
  return writeFileAtomically(file, dumpJson(json, 2));
}

WindowState fitToScreen(WindowState state, int minWidth, int minHeight, std::optional<ScreenArea> screen,
                        bool* keepPosition) {
  // The minimum size is applied even when no screen is known.
  state.width = std::max(state.width, minWidth);
  state.height = std::max(state.height, minHeight);
  bool onScreen = true;
  if (screen) {
    // At least 100 × 50 pixels of the window (its title bar) stay reachable.
    onScreen = state.x + state.width >= 100 && state.x <= screen->width - 100 && state.y >= -10 &&
               state.y <= screen->height - 50;
  }
  // Without a screen every position is kept; keepPosition may be null when the caller needs only
  // the size.
  if (keepPosition) *keepPosition = onScreen;
  return state;
}

}  // namespace orlavin::host
