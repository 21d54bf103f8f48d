/*
 * Reads and writes the CSS text that describes the page font. Computed font-size and line-height
 * values become px numbers. makeLayoutSnapshot composes the probe's font shorthand and heights,
 * and parseFontShorthand takes such a shorthand apart again. Every number is read through
 * leadingNumber, which rejects non-finite values, and px text is written by formatPx to at most
 * three decimals.
 */
#include "core/measure/layout_snapshot.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace orlavin::measure {
namespace {

// Strips only spaces, tabs and newlines; a carriage return or other white space stays.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

// A finite number at the start of `s`; `rest` receives what follows it.
bool leadingNumber(std::string_view s, double& value, std::string_view& rest) {
  const char* end = s.data() + s.size();
  // std::from_chars takes no leading white space or plus sign, so callers trim first; "2em" reads
  // as 2 with rest "em".
  auto [ptr, ec] = std::from_chars(s.data(), end, value);
  if (ec != std::errc() || !std::isfinite(value)) return false;
  rest = std::string_view(ptr, static_cast<std::size_t>(end - ptr));
  return true;
}

bool pxValue(std::string_view s, double& value) {
  std::string_view rest;
  // The unit must follow the number directly and end the text: "18 px" and "18pxx" fail.
  return leadingNumber(s, value, rest) && rest == "px";
}

// Shortest text of a px value, to three decimals: 32.4 rather than 32.400000000000006.
std::string formatPx(double v) {
  char buf[32];
  // Fixed three decimals, then trailing zeros and a bare point are cut: 32.400000000000006 gives
  // "32.400", then "32.4px"; 18 gives "18.000", then "18px".
  std::snprintf(buf, sizeof buf, "%.3f", v);
  std::string s(buf);
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s + "px";
}

// Compares `s` lower-cased in ASCII with `word`, so `word` must be given in lower case; "Bold"
// matches "bold".
bool isLowerAscii(std::string_view s, std::string_view word) {
  if (s.size() != word.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i)
    if (static_cast<char>(std::tolower(static_cast<unsigned char>(s[i]))) != word[i]) return false;
  return true;
}

}  // namespace

double fontSizeFromCss(std::string_view computed) {
  double v = 0;
  // Zero or negative sizes also fall back to the default.
  if (pxValue(trim(computed), v) && v > 0) return v;
  return kDefaultFontSizePx;
}

double lineHeightFromCss(std::string_view computed, double fontSizePx) {
  computed = trim(computed);
  if (computed == "normal") return 1.2 * fontSizePx;
  double v = 0;
  std::string_view rest;
  if (leadingNumber(computed, v, rest)) {
    if (rest == "px") return v;
    // A unitless number multiplies the font size: 1.8 at 18 px gives 32.4.
    if (rest.empty()) return v * fontSizePx;
  }
  return 1.5 * fontSizePx;
}

LayoutSnapshot makeLayoutSnapshot(double fontSizePx, std::string_view fontFamily, double textWidthPx,
                                  double probeAreaHeightPx) {
  // Written first and read back, so lineHeight is the three-decimal value the font string carries,
  // not the raw product.
  const std::string lineHeightText = formatPx(kPageLineHeight * fontSizePx);
  const double lineHeight = lineHeightFromCss(lineHeightText, fontSizePx);
  const std::string_view families = trim(fontFamily).empty() ? kDefaultSerifStack : trim(fontFamily);
  LayoutSnapshot s;
  s.font = "normal 400 " + formatPx(fontSizePx) + "/" + lineHeightText + " " + std::string(families);
  s.maxWidth = std::max(0.0, textWidthPx);
  s.lineHeight = lineHeight;
  // Clamped at 0 when the area is shorter than padding plus two lines; 800 px at 18 px gives 800 −
  // 64 − 64.8 = 671.2.
  s.availableHeight = std::max(0.0, probeAreaHeightPx - kProbePaddingPx - kSafetyLines * lineHeight);
  return s;
}

std::vector<std::string> splitFontFamilies(std::string_view list) {
  std::vector<std::string> out;
  std::size_t i = 0;
  // `<=` lets the text after the last comma form one last entry; an empty list yields one empty
  // entry, which is dropped.
  while (i <= list.size()) {
    // A comma inside quotes belongs to the name.
    std::size_t j = i;
    char quote = 0;
    // Inside quotes only the same quote character closes them, so "A, B" keeps its comma; an
    // unclosed quote runs to the end of the list.
    while (j < list.size() && (quote != 0 || list[j] != ',')) {
      if (quote == 0 && (list[j] == '"' || list[j] == '\'')) {
        quote = list[j];
      } else if (list[j] == quote) {
        quote = 0;
      }
      ++j;
    }
    std::string_view entry = trim(list.substr(i, j - i));
    // Removes one pair only, and only when the entry both starts and ends with the same quote.
    if (entry.size() >= 2 && (entry.front() == '"' || entry.front() == '\'') && entry.back() == entry.front()) {
      entry = entry.substr(1, entry.size() - 2);
    }
    if (!entry.empty()) out.emplace_back(entry);
    i = j + 1;
  }
  return out;
}

Result<FontShorthand> parseFontShorthand(std::string_view font) {
  FontShorthand out;
  std::string_view rest = trim(font);
  // Style, variant and weight words come before the size, in any order.
  while (!rest.empty()) {
    const std::size_t space = rest.find_first_of(" \t");
    const std::string_view word = rest.substr(0, space);
    double number = 0;
    std::string_view after;
    // A bare number is a weight, rounded; "18px" is not bare, so it ends the loop as the size.
    if (leadingNumber(word, number, after) && after.empty()) {
      if (number < 1 || number > 1000) return Error::of("font shorthand: weight out of range in \"" + std::string(font) + "\"");
      out.weight = static_cast<int>(std::lround(number));
    } else if (isLowerAscii(word, "bold")) {
      out.weight = 700;
    } else if (isLowerAscii(word, "italic") || isLowerAscii(word, "oblique")) {
      out.style = "italic";
    } else if (isLowerAscii(word, "normal") || isLowerAscii(word, "small-caps")) {
      // The default style, weight or variant.
    } else {
      break;
    }
    rest = space == std::string_view::npos ? std::string_view() : trim(rest.substr(space));
  }
  // Size, optionally followed by "/" and the line height (spaces around "/" allowed).
  double size = 0;
  std::string_view afterSize;
  // The size must be positive and in px written right after the number.
  if (!leadingNumber(rest, size, afterSize) || afterSize.substr(0, 2) != "px" || size <= 0) {
    return Error::of("font shorthand: no size in px in \"" + std::string(font) + "\"");
  }
  out.sizePx = size;
  rest = trim(afterSize.substr(2));
  if (!rest.empty() && rest.front() == '/') {
    rest = trim(rest.substr(1));
    const std::size_t space = rest.find_first_of(" \t");
    const std::string_view lh = rest.substr(0, space);
    // Read by the computed-value rules, so "/normal" gives 1.2 × size; lineHeightPx stays 0 when
    // there is no "/".
    out.lineHeightPx = lineHeightFromCss(lh, size);
    rest = space == std::string_view::npos ? std::string_view() : trim(rest.substr(space));
  }
  out.families = splitFontFamilies(rest);
  // "normal 400 18px/32px" fails here: nothing follows the size.
  if (out.families.empty()) return Error::of("font shorthand: no font family in \"" + std::string(font) + "\"");
  return out;
}

}  // namespace orlavin::measure
