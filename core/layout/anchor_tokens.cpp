/*
 * Splits UTF-16 text into lower-cased word tokens with their start offsets, and scores how closely
 * two token lists agree by their longest shared run. tokenizeWithSpans walks the text by code
 * point, skips anything that is not a letter, mark or decimal digit, and glues word runs that a
 * single apostrophe joins. longestRun compares the token texts only, never their offsets.
 */
#include "core/layout/anchor_tokens.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include "core/text/text_chars.h"

namespace orlavin::layout {

namespace {

bool isWordChar(UChar32 c) {
  const auto mask = U_GET_GC_MASK(c);
  return (mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_ND_MASK)) != 0;
}

bool isApostrophe(char16_t c) { return c == u'\'' || c == u'\u2019'; }

// Offset just past the run of word characters starting at `i` (i when there is none).
int runEnd(std::u16string_view s, int i) {
  const int n = static_cast<int>(s.size());
  while (i < n) {
    int next = i;
    UChar32 c;
    U16_NEXT(s.data(), next, n, c);
    if (!isWordChar(c)) break;
    i = next;
  }
  return i;
}

}  // namespace

std::vector<WordToken> tokenizeWithSpans(std::u16string_view s) {
  std::vector<WordToken> out;
  const int n = static_cast<int>(s.size());
  int i = 0;
  while (i < n) {
    int end = runEnd(s, i);
    // There is no word character here, so step over one code point; a surrogate pair is skipped
    // whole.
    if (end == i) {
      int next = i;
      UChar32 c;
      U16_NEXT(s.data(), next, n, c);
      i = next;
      continue;
    }
    for (;;) {
      if (end < n && isApostrophe(s[static_cast<std::size_t>(end)])) {
        const int after = runEnd(s, end + 1);
        // An apostrophe joins only when a word run follows it, so in "dogs' tails" the token is
        // "dogs" and the apostrophe is skipped as a separator.
        if (after > end + 1) {
          end = after;
          continue;
        }
      }
      break;
    }
    std::u16string token = text::toLower(s.substr(static_cast<std::size_t>(i), static_cast<std::size_t>(end - i)));
    for (auto& c : token) {
      if (c == u'\u2019') c = u'\'';
    }
    out.push_back({std::move(token), i});
    i = end;
  }
  return out;
}

int longestRun(const std::vector<WordToken>& a, const std::vector<WordToken>& b) {
  int best = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    for (std::size_t j = 0; j < b.size(); ++j) {
      if (a[i].text != b[j].text) continue;
      int k = 1;
      while (i + k < a.size() && j + k < b.size() && a[i + k].text == b[j + k].text) ++k;
      best = std::max(best, k);
    }
  }
  return best;
}

}  // namespace orlavin::layout
