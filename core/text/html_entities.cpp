/*
 * Recognises and decodes HTML character references in UTF-16 text. matchCharacterReference only
 * measures reference-shaped text; decodeCharacterReference then sends "&#" to decodeNumeric and
 * anything else to decodeNamed, and each returns the replacement followed by the unconsumed rest
 * of its input. Named lookups binary-search the included table, which must be sorted in the byte
 * order that compareName uses.
 */
#include "core/text/html_entities.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace orlavin::text {

namespace {

struct NamedReference {
  const char* name;
  // Replacement text as UTF-16 units; only the first unitCount are used.
  char16_t units[4];
  std::uint8_t unitCount;
  bool withSemicolon;  // "&name;" is a reference
  bool legacy;         // "&name" without the semicolon is one too
};

constexpr NamedReference kNamedReferences[] = {
#include "core/text/html_entities_table.inc"
};

bool isAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isDecimal(char16_t c) { return c >= u'0' && c <= u'9'; }
bool isHex(char16_t c) { return isDecimal(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

// Compares an ASCII table name with a UTF-16 slice.
int compareName(const char* name, std::u16string_view key) {
  std::size_t i = 0;
  for (; name[i] != '\0' && i < key.size(); ++i) {
    auto a = static_cast<unsigned char>(name[i]);
    char16_t b = key[i];
    if (a != b) return a < b ? -1 : 1;
  }
  // A name that is a proper prefix of the key sorts first: "amp" against "ampx" gives -1.
  if (name[i] == '\0') return i == key.size() ? 0 : -1;
  return 1;
}

const NamedReference* findName(std::u16string_view key) {
  // lower_bound yields the first entry not less than the key, and the exact comparison then
  // confirms the hit.
  auto it = std::lower_bound(std::begin(kNamedReferences), std::end(kNamedReferences), key,
                             [](const NamedReference& r, std::u16string_view k) { return compareName(r.name, k) < 0; });
  if (it != std::end(kNamedReferences) && compareName(it->name, key) == 0) return &*it;
  return nullptr;
}

// Replacements of the HTML standard for numeric references in 0x80–0x9F (windows-1252).
constexpr char16_t kC1Replacements[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void appendCodePoint(std::u16string& out, char32_t c) {
  // Above the BMP the value is split into a surrogate pair: 0x1F600 minus 0x10000 is 0xF600,
  // giving 0xD800+0x3D and 0xDC00+0x200.
  if (c >= 0x10000) {
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(c));
  }
}

std::optional<std::u16string> decodeNumeric(std::u16string_view ref) {
  // ref starts with "&#".
  std::size_t i = 2;
  // Only a lower-case "x" marks hexadecimal.
  bool hex = i < ref.size() && ref[i] == u'x';
  if (hex) ++i;
  std::size_t start = i;
  std::uint64_t value = 0;
  while (i < ref.size() && (hex ? isHex(ref[i]) : isDecimal(ref[i]))) {
    char16_t c = ref[i];
    unsigned digit = isDecimal(c) ? c - u'0' : (c | 0x20) - u'a' + 10;
    // Clamping at 0x110000 keeps long digit runs from overflowing while still landing in the
    // out-of-range case: "&#99999999;" becomes U+FFFD.
    value = std::min<std::uint64_t>(value * (hex ? 16 : 10) + digit, 0x110000);
    ++i;
  }
  if (i == start) return std::nullopt;
  if (i < ref.size() && ref[i] == u';') ++i;
  char32_t cp;
  // Zero, values beyond Unicode and surrogates become U+FFFD; 0x80–0x9F go through the replacement
  // table instead.
  if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) cp = 0xFFFD;
  else if (value >= 0x80 && value <= 0x9F) cp = kC1Replacements[value - 0x80];
  else cp = static_cast<char32_t>(value);
  std::u16string out;
  appendCodePoint(out, cp);
  // Whatever follows the digits and their optional semicolon is kept unchanged.
  out.append(ref.substr(i));
  return out;
}

std::optional<std::u16string> decodeNamed(std::u16string_view ref) {
  // The name runs from after "&" to the first ";" or to the end of ref.
  std::size_t end = 1;
  while (end < ref.size() && ref[end] != u';') ++end;
  std::u16string_view name = ref.substr(1, end - 1);
  bool hasSemicolon = end < ref.size();
  if (hasSemicolon) {
    if (const NamedReference* r = findName(name); r && r->withSemicolon) {
      std::u16string out(r->units, r->unitCount);
      out.append(ref.substr(end + 1));
      return out;
    }
  }
  // Legacy names are recognised without their semicolon, the longest one first.
  for (std::size_t len = name.size(); len >= 2; --len) {
    if (const NamedReference* r = findName(name.substr(0, len)); r && r->legacy) {
      std::u16string out(r->units, r->unitCount);
      out.append(ref.substr(1 + len));
      return out;
    }
  }
  return std::nullopt;
}

}  // namespace

std::size_t matchCharacterReference(std::u16string_view s) {
  if (s.size() < 2 || s[0] != u'&') return 0;
  std::size_t i = 1;
  // The digit scan accepts hexadecimal digits even without the "x" marker, so "&#12ab" measures 6;
  // decodeNumeric then reads only the decimal part and keeps the rest.
  if (s[1] == u'#') {
    i = 2;
    std::size_t digitsFrom = i;
    // An "x" counts as the hexadecimal marker only when digits follow it.
    if (i < s.size() && s[i] == u'x' && i + 1 < s.size() && isHex(s[i + 1])) digitsFrom = ++i;
    while (i < s.size() && isHex(s[i])) ++i;
    // "&#" or "&#x" with no digits after it is not a reference.
    if (i == digitsFrom) return 0;
  } else if (isAsciiLetter(s[1])) {
    i = 2;
    while (i < s.size() && (isAsciiLetter(s[i]) || isDecimal(s[i]))) ++i;
  } else {
    return 0;
  }
  if (i < s.size() && s[i] == u';') ++i;
  return i;
}

std::optional<std::u16string> decodeCharacterReference(std::u16string_view ref) {
  if (ref.size() < 2 || ref[0] != u'&') return std::nullopt;
  return ref[1] == u'#' ? decodeNumeric(ref) : decodeNamed(ref);
}

std::size_t namedReferenceCount() {
  std::size_t n = 0;
  // An entry valid both with and without the semicolon counts twice.
  for (const auto& r : kNamedReferences) n += (r.withSemicolon ? 1 : 0) + (r.legacy ? 1 : 0);
  return n;
}

}  // namespace orlavin::text
