/*
 * Converts text between UTF-16 and UTF-8 with ICU, turning ill-formed sequences into U+FFFD, and
 * lower-cases UTF-8 text by root-locale rules. Each conversion first sizes its output for the
 * worst case, lets ICU fill it in one call, then shrinks it to the length ICU reports. Input too
 * long for ICU's int32_t lengths throws std::length_error, and an ICU failure throws
 * std::runtime_error carrying the ICU error name.
 */
#include "core/store/unicode_text.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <limits>
#include <stdexcept>

namespace orlavin::store {

namespace {
constexpr UChar32 kReplacement = 0xFFFD;

void requireFits(std::size_t size) {
  // The worst-case buffer is size * 3, so size must stay at or below INT32_MAX / 3 (715,827,882)
  // for that buffer's length to fit the int32_t ICU takes.
  if (size > static_cast<std::size_t>(std::numeric_limits<int32_t>::max() / 3)) {
    throw std::length_error("text too long to convert");
  }
}
}  // namespace

std::string toUtf8(std::u16string_view text) {
  if (text.empty()) return {};
  requireFits(text.size());
  // One UTF-16 unit becomes at most three UTF-8 bytes, and a surrogate pair (two units) becomes
  // four, so three bytes per unit always suffices.
  std::string out(text.size() * 3, '\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, text.data(),
                     static_cast<int32_t>(text.size()), kReplacement, nullptr, &status);
  if (U_FAILURE(status)) throw std::runtime_error(u_errorName(status));
  out.resize(static_cast<std::size_t>(length));
  return out;
}

std::u16string toUtf16(std::string_view text) {
  if (text.empty()) return {};
  requireFits(text.size());
  // Each UTF-8 byte yields at most one UTF-16 unit (three bytes give one unit, four give two), so
  // the byte count suffices.
  std::u16string out(text.size(), u'\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, text.data(),
                       static_cast<int32_t>(text.size()), kReplacement, nullptr, &status);
  if (U_FAILURE(status)) throw std::runtime_error(u_errorName(status));
  out.resize(static_cast<std::size_t>(length));
  return out;
}

std::string lowerCase(std::string_view utf8) {
  icu::UnicodeString text =
      icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  // The root locale keeps the result the same whatever the process's default locale is.
  text.toLower(icu::Locale::getRoot());
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace orlavin::store
