#include "core/text/sanitizer.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "core/text/html_entities.h"
#include "core/text/text_chars.h"

namespace orlavin::text {

namespace {

const icu::Normalizer2& nfkc() {
  static const icu::Normalizer2* instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n = icu::Normalizer2::getNFKCInstance(status);
    if (U_FAILURE(status) || n == nullptr) throw std::runtime_error("ICU NFKC data is missing");
    return n;
  }();
  return *instance;
}

char32_t codePointAt(std::u16string_view s, std::size_t i, std::size_t* width) {
  char16_t c = s[i];
  if (U16_IS_LEAD(c) && i + 1 < s.size() && U16_IS_TRAIL(s[i + 1])) {
    *width = 2;
    return U16_GET_SUPPLEMENTARY(c, s[i + 1]);
  }
  *width = 1;
  return c;
}

bool isMarkSlow(char32_t c) { return (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0; }

// Per BMP code unit: whether it is a mark, whether, standing alone, it is its own display
// form (no NFKC decomposition, not invisible, not folded), and otherwise its NFKC form.
// Computed once; it keeps the per-character work of a book to a table look-up.
enum : std::uint8_t { kMark = 1, kPlain = 2 };

struct BmpTable {
  std::vector<std::uint8_t> flags = std::vector<std::uint8_t>(0x10000, 0);
  std::vector<std::uint32_t> nfkcStart = std::vector<std::uint32_t>(0x10001, 0);  // into nfkcUnits
  std::u16string nfkcUnits;

  BmpTable() {
    icu::UnicodeString scratch;
    for (char32_t c = 0; c < 0x10000; ++c) {
      nfkcStart[c] = static_cast<std::uint32_t>(nfkcUnits.size());
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      if (isMarkSlow(c)) flags[c] |= kMark;
      bool folded = c == 0x2018 || c == 0x2019 || c == 0x201A || c == 0x201C || c == 0x201D || c == 0x201E ||
                    c == 0x2026 || c == 0x2013 || c == 0x2014;
      if (!nfkc().getDecomposition(static_cast<UChar32>(c), scratch)) {
        if (!folded && !isInvisible(c)) flags[c] |= kPlain;
        continue;
      }
      UErrorCode status = U_ZERO_ERROR;
      icu::UnicodeString normal = nfkc().normalize(icu::UnicodeString(static_cast<UChar32>(c)), status);
      if (U_SUCCESS(status)) nfkcUnits.append(reinterpret_cast<const char16_t*>(normal.getBuffer()), static_cast<std::size_t>(normal.length()));
    }
    nfkcStart[0x10000] = static_cast<std::uint32_t>(nfkcUnits.size());
  }

  // NFKC of a lone BMP code point that has a decomposition.
  std::u16string_view nfkcOf(char16_t c) const { return std::u16string_view(nfkcUnits).substr(nfkcStart[c], nfkcStart[c + 1] - nfkcStart[c]); }
};

const BmpTable& bmpTable() {
  static const BmpTable table;
  return table;
}

const std::uint8_t* bmpFlags() { return bmpTable().flags.data(); }

bool isMark(char32_t c) { return c < 0x10000 ? (bmpFlags()[c] & kMark) != 0 : isMarkSlow(c); }

class Emitter {
 public:
  explicit Emitter(SanitizedText& out) : out_(out) {}

  void unit(char16_t c, std::int32_t raw) {
    out_.displayText.push_back(c);
    out_.displayToRaw.push_back(raw);
  }

  // Folds and drops applied to every code point that leaves NFKC.
  void folded(char32_t c, std::int32_t raw) {
    if (isInvisible(c)) return;
    switch (c) {
      case 0x2018: case 0x2019: case 0x201A: unit(u'\'', raw); return;
      case 0x201C: case 0x201D: case 0x201E: unit(u'"', raw); return;
      case 0x2026: unit(u'.', raw); unit(u'.', raw); unit(u'.', raw); return;
      case 0x2013: case 0x2014: unit(u'-', raw); return;
      default: break;
    }
    if (c >= 0x10000) {
      unit(static_cast<char16_t>(U16_LEAD(c)), raw);
      unit(static_cast<char16_t>(U16_TRAIL(c)), raw);
    } else {
      unit(static_cast<char16_t>(c), raw);
    }
  }

  // An already normalised text through the folds; every output unit maps to `raw`.
  void normalized(std::u16string_view text, std::int32_t raw) {
    for (std::size_t i = 0; i < text.size();) {
      UChar32 c;
      U16_NEXT(text.data(), i, text.size(), c);
      folded(static_cast<char32_t>(c), raw);
    }
  }

  // NFKC of one unit, then the folds; every output unit maps to `raw`.
  void transform(std::u16string_view text, std::int32_t raw) {
    icu::UnicodeString source(false, text.data(), static_cast<int32_t>(text.size()));
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString normal = nfkc().normalize(source, status);
    if (U_FAILURE(status)) normal = source;
    for (int32_t i = 0; i < normal.length();) {
      UChar32 c = normal.char32At(i);
      folded(static_cast<char32_t>(c), raw);
      i += U16_LENGTH(c);
    }
  }

 private:
  SanitizedText& out_;
};

}  // namespace

SanitizedText sanitizeSentenceWithMap(std::u16string_view raw) {
  SanitizedText out;
  if (raw.empty()) return out;
  out.displayText.reserve(raw.size());
  out.displayToRaw.reserve(raw.size());
  Emitter emit(out);

  std::size_t coreStart = 0;
  while (coreStart < raw.size() && isWhiteSpace(raw[coreStart])) ++coreStart;
  std::size_t coreEnd = raw.size();
  while (coreEnd > coreStart && isWhiteSpace(raw[coreEnd - 1])) --coreEnd;

  auto copyEdge = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i)
      if (!isInvisible(raw[i])) emit.unit(raw[i], static_cast<std::int32_t>(i));
  };

  copyEdge(0, coreStart);
  std::u16string_view core = raw.substr(0, coreEnd);
  icu::UnicodeString scratch;
  std::size_t i = coreStart;
  while (i < coreEnd) {
    auto rawPos = static_cast<std::int32_t>(i);
    char16_t c = core[i];
    if (c == u'&') {
      if (std::size_t len = matchCharacterReference(core.substr(i)); len > 0) {
        std::u16string_view ref = core.substr(i, len);
        auto decoded = decodeCharacterReference(ref);
        if (decoded && *decoded != ref) {
          emit.transform(*decoded, rawPos);
          i += len;
          continue;
        }
      }
    }
    std::size_t width;
    char32_t cp = codePointAt(core, i, &width);
    std::size_t end = i + width;
    while (end < coreEnd) {
      std::size_t w;
      char32_t next = codePointAt(core, end, &w);
      if (!isMark(next)) break;
      end += w;
    }
    // Almost every character stands for itself: no decomposition, no fold, no marks after it.
    if (end == i + 1 && (bmpFlags()[c] & kPlain) != 0) emit.unit(c, rawPos);
    // A lone code point without a decomposition is its own NFKC form.
    else if (end == i + width && !nfkc().getDecomposition(static_cast<UChar32>(cp), scratch)) emit.folded(cp, rawPos);
    else if (end == i + 1 && !U16_IS_SURROGATE(c)) emit.normalized(bmpTable().nfkcOf(c), rawPos);
    else emit.transform(core.substr(i, end - i), rawPos);
    i = end;
  }
  copyEdge(coreEnd, raw.size());
  return out;
}

}  // namespace orlavin::text
