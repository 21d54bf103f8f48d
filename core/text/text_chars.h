#pragma once
// Character classes shared by the whole text pipeline. Every "trim" or "blank" test in the
// system uses this white-space set, so a line of ideographic spaces or a BOM counts as blank.

#include <string>
#include <string_view>

namespace orlavin::text {

// Tab, LF, VT, FF, CR, space, U+00A0, U+1680, U+2000–U+200A, U+2028, U+2029, U+202F,
// U+205F, U+3000 and U+FEFF.
constexpr bool isWhiteSpace(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F:
    case 0x3000: case 0xFEFF:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// Characters never shown: soft hyphen, zero-width space, ZWNJ, ZWJ and the BOM.
constexpr bool isInvisible(char32_t c) {
  return c == 0xAD || c == 0x200B || c == 0x200C || c == 0x200D || c == 0xFEFF;
}

std::u16string_view trim(std::u16string_view s);
std::u16string_view trimStart(std::u16string_view s);
std::u16string_view trimEnd(std::u16string_view s);
bool isBlank(std::u16string_view s);

// Simple per-code-unit lower-casing through ICU's full case mapping (root locale).
std::u16string toLower(std::u16string_view s);

// UTF-8 ↔ UTF-16; malformed UTF-8 becomes U+FFFD.
std::u16string fromUtf8(std::string_view s);
std::string toUtf8(std::u16string_view s);

}  // namespace orlavin::text
