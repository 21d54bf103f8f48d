#pragma once
// Search tokens: the words of a text as the full-text index sees them. The same function
// turns book sentences and queries into tokens, so that ‘café’ finds ‘Cafe’, a curly
// apostrophe finds a straight one and full-width letters find their ASCII forms.
//
// A text is cut at Unicode word boundaries (UAX #29, by dictionary for Chinese and
// Japanese); only word-like segments (letters, digits, kana, ideographs) are kept, each one
// normalised: NFKC, the typographic fold, trim, lower case, NFD without combining marks
// U+0300–U+036F. A segment that normalises to nothing is dropped.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orlavin::search {

struct SearchToken {
  std::u16string text;  // normalised
  int start = 0;        // the segment in the input, UTF-16 units
  int end = 0;
};

// One segmenter for one language, reused across texts. Not thread-safe: one per thread.
class SearchTokenizer {
 public:
  explicit SearchTokenizer(std::string_view language);
  ~SearchTokenizer();
  SearchTokenizer(const SearchTokenizer&) = delete;
  SearchTokenizer& operator=(const SearchTokenizer&) = delete;

  std::vector<SearchToken> tokens(std::u16string_view text);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The normalisation of one word-like segment (empty when nothing is left).
std::u16string normalizeSearchToken(std::u16string_view segment);

// The normalised tokens of a text, without positions.
std::vector<std::u16string> searchTokens(std::u16string_view text, std::string_view language);

// Near forms of a token for the typo-tolerant index: two neighbouring characters swapped,
// one inner character dropped, the last character dropped; without repeats and without the
// token itself. Counted in code points; tokens shorter than three have none, since their
// near forms would be single letters or other short words.
std::vector<std::u16string> typoVariants(std::u16string_view token);

}  // namespace orlavin::search
