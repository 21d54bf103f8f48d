/*
 * Converts between UTF-8 and UTF-16 and trims white space. Decoding drops a leading byte-order
 * mark and runs ICU's substituting converter over pieces of about 2^28 bytes, each cut on a
 * sequence boundary. Encoding is done by hand and turns unpaired surrogates into U+FFFD. Both
 * trims share isTrimSpace, and trimUtf8 uses decodeOne to decode well-formed sequences from either
 * end.
 */
#include "core/formats/utf.h"

#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <climits>
#include <optional>

namespace orlavin::formats {

namespace {

// ICU takes int32_t lengths; long inputs are converted in pieces cut just before a byte that
// is not a continuation byte, where no sequence (valid or malformed) can straddle the cut.
constexpr std::size_t kPiece = 1u << 28;

// Grows `out` by one unit per input byte, lets ICU write into that space, then shrinks it to the
// length ICU reports.
void appendDecoded(std::u16string& out, std::string_view bytes) {
  if (bytes.empty()) return;
  std::size_t start = out.size();
  // A UTF-8 byte gives at most one UTF-16 unit (four bytes give two).
  out.resize(start + bytes.size());
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  // Passing 0xFFFD as the substitute makes ICU replace malformed input instead of failing on it.
  u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data() + start), static_cast<int32_t>(bytes.size()), &length,
                       bytes.data(), static_cast<int32_t>(bytes.size()), 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) length = 0;  // cannot happen with a large enough buffer
  out.resize(start + static_cast<std::size_t>(length));
}

bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Decodes one well-formed UTF-8 sequence starting at `bytes[0]`; nullopt when malformed.
std::optional<std::pair<char32_t, std::size_t>> decodeOne(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  auto b0 = static_cast<unsigned char>(bytes[0]);
  if (b0 < 0x80) return std::make_pair(char32_t(b0), std::size_t(1));
  // The lead byte sets the length: 0xC2–0xDF two, 0xE0–0xEF three, 0xF0–0xF4 four; 0x80–0xC1 give
  // 0 and are refused, which also shuts out two-byte overlong forms.
  std::size_t n = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 ? 2 : 0;
  if (n == 0 || b0 > 0xF4 || bytes.size() < n) return std::nullopt;
  // Keeps the payload bits of the lead byte: 0x7F >> 2 = 0x1F for two bytes, 0x0F for three, 0x07
  // for four.
  char32_t c = b0 & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) {
    auto b = static_cast<unsigned char>(bytes[i]);
    if (!isContinuation(b)) return std::nullopt;
    c = (c << 6) | (b & 0x3F);
  }
  bool overlong = (n == 3 && c < 0x800) || (n == 4 && c < 0x10000);
  if (overlong || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  return std::make_pair(c, n);
}

}  // namespace

std::u16string decodeUtf8(std::string_view bytes) {
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  std::u16string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    // Starting from kPiece, the cut moves past continuation bytes to a lead byte or the end, so no
    // sequence is split between pieces.
    std::size_t cut = std::min(bytes.size(), kPiece);
    while (cut < bytes.size() && isContinuation(static_cast<unsigned char>(bytes[cut]))) ++cut;
    appendDecoded(out, bytes.substr(0, cut));
    bytes.remove_prefix(cut);
  }
  return out;
}

std::string encodeUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = text[i++];
    // A lead surrogate followed by a trail forms one code point (D83D DE00 gives U+1F600); any
    // other surrogate is unpaired.
    if (U16_IS_LEAD(c) && i < text.size() && U16_IS_TRAIL(text[i])) {
      c = U16_GET_SUPPLEMENTARY(c, text[i]);
      ++i;
    } else if (U16_IS_SURROGATE(c)) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

bool isTrimSpace(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F:
    case 0x3000: case 0xFEFF:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::u16string_view trim(std::u16string_view text) {
  // Every trimmed character lies in the Basic Multilingual Plane, so units suffice.
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && isTrimSpace(text[begin])) ++begin;
  while (end > begin && isTrimSpace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

std::string_view trimUtf8(std::string_view text) {
  while (!text.empty()) {
    auto one = decodeOne(text);
    // A byte that starts no well-formed sequence ends the scan, so invalid bytes stay.
    if (!one || !isTrimSpace(one->first)) break;
    text.remove_prefix(one->second);
  }
  while (!text.empty()) {
    // Steps back over at most three continuation bytes to where the last sequence could start; if
    // that does not decode to exactly the rest of the text, the tail is left alone.
    std::size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 && isContinuation(static_cast<unsigned char>(text[start]))) --start;
    auto one = decodeOne(text.substr(start));
    if (!one || start + one->second != text.size() || !isTrimSpace(one->first)) break;
    text.remove_suffix(one->second);
  }
  return text;
}

std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool equalsIgnoreAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && asciiLower(a) == asciiLower(b);
}

}  // namespace orlavin::formats
