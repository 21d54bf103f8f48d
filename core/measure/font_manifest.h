#pragma once
// The font manifest the interface's build writes (font-manifest.json): for every font face
// rule of its style sheets, the family, style, weight range, unicode range and the file as
// the page requests it. Families and faces keep the order of the style sheets.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/result.h"

namespace orlavin::measure {

struct CodePointRange {
  char32_t first = 0;
  char32_t last = 0;  // inclusive
};

struct ManifestFace {
  std::string style;  // "normal", "italic", …
  int weightLow = 400;
  int weightHigh = 400;
  std::string src;  // asset path, "/assets/….woff2"
  std::vector<CodePointRange> unicodeRange;

  bool covers(char32_t cp) const;
  // Upright, and 400 lies in its weight range: the face the reader's body text is drawn with.
  bool isRegular() const;
};

struct ManifestFamily {
  std::string family;  // as written in font-family lists, unquoted
  std::vector<ManifestFace> faces;
};

struct FontManifest {
  std::vector<ManifestFamily> families;

  // The family whose name equals `name` ignoring ASCII case, or null.
  const ManifestFamily* find(std::string_view name) const;
};

// Fails with a message naming what is wrong; never throws.
Result<FontManifest> parseFontManifest(std::string_view json);

}  // namespace orlavin::measure
