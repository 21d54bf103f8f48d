// Fuzz target for the measuring probe's parsers of outside text: the font manifest (read
// from the interface's build output) and the CSS font shorthand with its family list.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/measure/font_manifest.h"
#include "core/measure/layout_snapshot.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (auto manifest = orlavin::measure::parseFontManifest(input); manifest.ok()) {
    for (const auto& family : manifest->families) {
      for (const auto& face : family.faces) {
        (void)face.isRegular();
        (void)face.covers(U'a');
      }
      (void)manifest->find(family.family);
    }
  }
  if (auto font = orlavin::measure::parseFontShorthand(input); font.ok()) {
    if (font->families.empty() || font->sizePx <= 0) __builtin_trap();
  }
  (void)orlavin::measure::splitFontFamilies(input);
  (void)orlavin::measure::lineHeightFromCss(input, 18);
  return 0;
}
