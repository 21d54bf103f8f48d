/*
 * Implements trimming against the shared white-space set by moving view bounds without copying,
 * and converts case and encoding through ICU UnicodeString.
 */
#include "core/text/text_chars.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace orlavin::text {

std::u16string_view trimStart(std::u16string_view s) {
  std::size_t i = 0;
  while (i < s.size() && isWhiteSpace(s[i])) ++i;
  return s.substr(i);
}

std::u16string_view trimEnd(std::u16string_view s) {
  std::size_t n = s.size();
  while (n > 0 && isWhiteSpace(s[n - 1])) --n;
  return s.substr(0, n);
}

std::u16string_view trim(std::u16string_view s) { return trimEnd(trimStart(s)); }

// Blank means trimming the start leaves nothing, so the empty string is blank too.
bool isBlank(std::u16string_view s) { return trimStart(s).empty(); }

std::u16string toLower(std::u16string_view s) {
  // u only aliases s read-only; the lower-casing is done on copy, and the result is built from
  // copy's buffer.
  icu::UnicodeString u(false, s.data(), static_cast<int32_t>(s.size()));
  icu::UnicodeString copy(u);
  copy.toLower(icu::Locale::getRoot());
  return std::u16string(copy.getBuffer(), static_cast<std::size_t>(copy.length()));
}

std::u16string fromUtf8(std::string_view s) {
  // Sizes are cast to int32_t because ICU lengths are 32-bit.
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  return std::u16string(u.getBuffer(), static_cast<std::size_t>(u.length()));
}

std::string toUtf8(std::u16string_view s) {
  std::string out;
  icu::UnicodeString(false, s.data(), static_cast<int32_t>(s.size())).toUTF8String(out);
  return out;
}

}  // namespace orlavin::text
