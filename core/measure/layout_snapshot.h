#pragma once
// What the measuring probe knows of the page it fits text into: the CSS font of the page
// text, the text width, the line height and the height the text may fill. The page renderer
// draws with the unitless line height of the typography table (1.8) and a default serif stack; the probe area loses
// 64 px to its inner wrapper's padding, and the measuring probe keeps two lines free for
// what it does not model.

#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"
#include "core/measure/page_typography.gen.h"

namespace orlavin::measure {

inline constexpr double kProbePaddingPx = 64;
inline constexpr double kParagraphSpacingPx = generated::kParagraphSpacingPx;
inline constexpr int kSafetyLines = 2;
inline constexpr double kPageLineHeight = generated::kLineHeight;
inline constexpr double kDefaultFontSizePx = 18;

// The page renderer's family list when the reader has no font configured.
inline constexpr std::string_view kDefaultSerifStack =
    R"("EB Garamond Variable", "LXGW WenKai TC", "Noto Serif SC Variable", "Georgia", "Times New Roman", serif)";

struct LayoutSnapshot {
  std::string font;  // "normal 400 18px/32.4px <family list>"
  double maxWidth = 0;
  double lineHeight = 0;
  double availableHeight = 0;
};

// Font size of a computed value: "18px" → 18; anything unreadable → 18.
double fontSizeFromCss(std::string_view computed);

// Line height of a computed value: "normal" → 1.2 × size; "32px" → 32; "1.8" → 1.8 × size;
// anything else → 1.5 × size.
double lineHeightFromCss(std::string_view computed, double fontSizePx);

// The snapshot of a page drawn at `fontSizePx` in `fontFamily` (the composed stack, or empty
// for the default serif stack), with text `textWidthPx` wide inside a probe area
// `probeAreaHeightPx` tall.
LayoutSnapshot makeLayoutSnapshot(double fontSizePx, std::string_view fontFamily, double textWidthPx,
                                  double probeAreaHeightPx);

// A CSS font shorthand as the snapshot writes it: style, weight, size/line-height, families.
struct FontShorthand {
  std::string style = "normal";
  int weight = 400;
  double sizePx = kDefaultFontSizePx;
  double lineHeightPx = 0;  // 0 when the shorthand gives none
  std::vector<std::string> families;  // unquoted, in order, generic keywords included
};

Result<FontShorthand> parseFontShorthand(std::string_view font);

// Splits a font-family list at commas; entries are trimmed and lose one pair of enclosing
// single or double quotes. Empty entries are dropped.
std::vector<std::string> splitFontFamilies(std::string_view list);

}  // namespace orlavin::measure
