#pragma once
// Word tokens for matching a saved reading position against sentences cut differently.

#include <string>
#include <string_view>
#include <vector>

namespace orlavin::layout {

struct WordToken {
  std::u16string text;  // lower-cased, ’ written as '
  int start = 0;        // offset in the text, UTF-16 code units
  bool operator==(const WordToken&) const = default;
};

// Maximal runs of letters, combining marks and digits, each optionally continued by an
// apostrophe (' or ’) and another such run, so "don’t" and "l'eau" are single tokens.
std::vector<WordToken> tokenizeWithSpans(std::u16string_view text);

// The longest run of consecutive equal tokens that the two lists share.
int longestRun(const std::vector<WordToken>& a, const std::vector<WordToken>& b);

}  // namespace orlavin::layout
