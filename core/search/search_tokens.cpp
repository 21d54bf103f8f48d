/*
 * Turns text into normalised search tokens with ICU. A word break iterator cuts the text, segments
 * whose rule status marks them word-like are kept, and normalizeSearchToken brings each to one
 * common form. SearchTokenizer keeps the iterator and an aliasing string between calls, so one
 * instance serves many texts. typoVariants derives near forms for the tolerant index.
 */
#include "core/search/search_tokens.h"

#include <algorithm>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include "core/text/text_chars.h"

namespace orlavin::search {

namespace {

bool isAscii(std::u16string_view s) {
  return std::all_of(s.begin(), s.end(), [](char16_t c) { return c < 0x80; });
}

icu::UnicodeString view(std::u16string_view s) {
  // The alias lives off s's storage, so the result must not outlive the argument.
  return icu::UnicodeString(false, s.data(), static_cast<int32_t>(s.size()));  // read-only alias
}

std::u16string toU16(const icu::UnicodeString& s) { return std::u16string(s.getBuffer(), s.length()); }

// Quotes, ellipsis and dashes folded to their ASCII forms.
void typographicFold(std::u16string& s) {
  std::u16string out;
  out.reserve(s.size());
  for (char16_t c : s) {
    switch (c) {
      case u'\u2018': case u'\u2019': case u'\u201A': out += u'\''; break;
      case u'\u201C': case u'\u201D': case u'\u201E': out += u'"'; break;
      case u'\u2026': out += u"..."; break;
      case u'\u2013': case u'\u2014': out += u'-'; break;
      default: out += c;
    }
  }
  s = std::move(out);
}

}  // namespace

std::u16string normalizeSearchToken(std::u16string_view segment) {
  if (isAscii(segment)) {
    // NFKC, the fold and NFD leave ASCII as it is; word segments hold no white space.
    std::u16string out(segment);
    for (char16_t& c : out) {
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    }
    return std::u16string(text::trim(out));
  }
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  // Any ICU failure gives an empty token, which tokens() then drops.
  if (U_FAILURE(status)) return {};
  icu::UnicodeString composed = nfkc->normalize(view(segment), status);
  if (U_FAILURE(status)) return {};
  std::u16string folded = toU16(composed);
  typographicFold(folded);
  icu::UnicodeString lowered(view(text::trim(folded)));
  // The root locale keeps lower-casing language-neutral, so a word gives the same token whatever
  // the book's language.
  lowered.toLower(icu::Locale::getRoot());
  icu::UnicodeString decomposed = nfd->normalize(lowered, status);
  if (U_FAILURE(status)) return {};
  std::u16string out;
  out.reserve(static_cast<std::size_t>(decomposed.length()));
  for (int32_t i = 0; i < decomposed.length(); ++i) {
    const char16_t c = decomposed.charAt(i);
    // Dropping combining marks after NFD strips accents: 'Ñ' becomes 'n' plus U+0303, and only 'n'
    // stays. Marks outside this range are kept.
    if (c >= 0x0300 && c <= 0x036F) continue;
    out += c;
  }
  return out;
}

struct SearchTokenizer::Impl {
  std::unique_ptr<icu::BreakIterator> words;
  icu::UnicodeString text;
};

SearchTokenizer::SearchTokenizer(std::string_view language) : impl_(std::make_unique<Impl>()) {
  UErrorCode status = U_ZERO_ERROR;
  // An empty language falls back to English, and a locale ICU cannot serve falls back to the root
  // locale. If both fail, words stays null and tokens() returns nothing.
  const std::string code(language.empty() ? "en" : language);
  impl_->words.reset(icu::BreakIterator::createWordInstance(icu::Locale(code.c_str()), status));
  if (U_FAILURE(status) || !impl_->words) {
    status = U_ZERO_ERROR;
    impl_->words.reset(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
  }
}

SearchTokenizer::~SearchTokenizer() = default;

std::vector<SearchToken> SearchTokenizer::tokens(std::u16string_view input) {
  std::vector<SearchToken> out;
  if (input.empty() || !impl_->words) return out;
  // The string aliases the caller's input without copying, so it is cleared at the end of the call
  // to leave no pointer into a buffer that may then be freed.
  impl_->text.setTo(false, input.data(), static_cast<int32_t>(input.size()));
  icu::BreakIterator& it = *impl_->words;
  it.setText(impl_->text);
  int32_t start = it.first();
  for (int32_t end = it.next(); end != icu::BreakIterator::DONE; start = end, end = it.next()) {
    // Rule statuses from UBRK_WORD_NUMBER (100) up mark numbers, letters, kana and ideographs.
    if (it.getRuleStatus() < UBRK_WORD_NUMBER) continue;
    std::u16string token = normalizeSearchToken(input.substr(static_cast<std::size_t>(start),
                                                              static_cast<std::size_t>(end - start)));
    if (token.empty()) continue;
    // Positions are the segment's UTF-16 offsets in the original input, not in the normalised
    // token, whose length may differ.
    out.push_back(SearchToken{std::move(token), start, end});
  }
  impl_->text.remove();
  return out;
}

std::vector<std::u16string> searchTokens(std::u16string_view text, std::string_view language) {
  SearchTokenizer tokenizer(language);
  std::vector<std::u16string> out;
  for (auto& t : tokenizer.tokens(text)) out.push_back(std::move(t.text));
  return out;
}

std::vector<std::u16string> typoVariants(std::u16string_view token) {
  // Work on code points so that a surrogate pair is never split.
  std::vector<std::u16string> points;
  for (std::size_t i = 0; i < token.size();) {
    // A lead surrogate followed by a trail is taken as one point; an unpaired surrogate stands
    // alone.
    std::size_t n = (U16_IS_LEAD(token[i]) && i + 1 < token.size() && U16_IS_TRAIL(token[i + 1])) ? 2 : 1;
    points.emplace_back(token.substr(i, n));
    i += n;
  }
  const std::size_t n = points.size();
  std::vector<std::u16string> out;
  if (n < 3) return out;
  auto join = [&](auto&& pick) {
    std::u16string s;
    s.reserve(token.size());
    for (std::size_t i = 0; i < n; ++i) {
      if (const std::u16string* p = pick(i)) s += *p;
    }
    return s;
  };
  for (std::size_t i = 0; i + 1 < n; ++i) {
    out.push_back(join([&](std::size_t k) -> const std::u16string* {
      return k == i ? &points[i + 1] : k == i + 1 ? &points[i] : &points[k];
    }));
  }
  // drop runs from 1 to n-2, so neither the first nor the last point is removed here: 'walk' gives
  // wlk and wak.
  for (std::size_t drop = 1; drop + 1 < n; ++drop) {
    out.push_back(join([&](std::size_t k) -> const std::u16string* { return k == drop ? nullptr : &points[k]; }));
  }
  out.push_back(join([&](std::size_t k) -> const std::u16string* { return k + 1 == n ? nullptr : &points[k]; }));
  // Swapping two equal neighbours, as the two o's in 'book', gives the token itself, which is
  // removed last. Sort and unique remove repeats that come from different edits.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  std::erase(out, std::u16string(token));
  return out;
}

}  // namespace orlavin::search
