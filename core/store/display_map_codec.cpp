/*
 * Writes and reads the display-to-raw map as a JSON integer list without a general JSON parser.
 * Encoding joins std::to_chars output with commas. Decoding walks the text with one pointer and
 * accepts only "[", integers, ",", "]" and white space.
 */
#include "core/store/display_map_codec.h"

#include <charconv>
#include <system_error>

namespace orlavin::store {

std::string encodeDisplayMap(const std::vector<int>& map) {
  std::string out;
  out.reserve(map.size() * 4 + 2);
  out += '[';
  char digits[16];
  for (std::size_t i = 0; i < map.size(); ++i) {
    if (i > 0) out += ',';
    // Ten digits and a sign always fit.
    out.append(digits, std::to_chars(digits, digits + sizeof digits, map[i]).ptr);
  }
  out += ']';
  return out;
}

std::optional<std::vector<int>> decodeDisplayMap(std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  auto skipSpace = [&] {
    while (p != end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) ++p;
  };
  std::vector<int> out;
  skipSpace();
  // White space may come first, then the text must open with "["; an empty text and "{}" fail
  // here.
  if (p == end || *p != '[') return std::nullopt;
  ++p;
  skipSpace();
  if (p != end && *p == ']') {
    ++p;
  } else {
    for (;;) {
      skipSpace();
      int value = 0;
      auto [next, ec] = std::from_chars(p, end, value);
      // from_chars rejects "+", a quote and an empty slot, as in "[1,]" or "[,1]". It reports out
      // of range for 2147483648 instead of wrapping.
      if (ec != std::errc() || next == p) return std::nullopt;
      // JSON numbers have no leading zeros and no fraction or exponent in an integer list.
      if ((next - p > 1 && *p == '0') || (next - p > 2 && p[0] == '-' && p[1] == '0')) return std::nullopt;
      out.push_back(value);
      p = next;
      skipSpace();
      if (p == end) return std::nullopt;
      if (*p == ']') {
        ++p;
        break;
      }
      if (*p != ',') return std::nullopt;
      ++p;
    }
  }
  skipSpace();
  if (p != end) return std::nullopt;
  return out;
}

}  // namespace orlavin::store
