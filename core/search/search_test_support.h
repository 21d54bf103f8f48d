#pragma once
// Sentence fixtures for the search tests.

#include <string>
#include <vector>

#include "core/text/cached_sentence.h"
#include "core/text/text_chars.h"

namespace orlavin::search::testing {

// One sentence per text, consecutive raw offsets, `perPage` sentences per page.
inline std::vector<text::CachedSentence> sentencesOf(const std::vector<std::string>& texts, int perPage = 2) {
  std::vector<text::CachedSentence> out;
  int raw = 0;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    text::CachedSentence s;
    s.sentenceIdx = static_cast<int>(i);
    s.displayText = text::fromUtf8(texts[i]);
    s.rawText = s.displayText + u" ";
    s.rawStart = raw;
    s.displayStart = raw;
    s.pageNumber = static_cast<int>(i) / perPage + 1;
    raw += static_cast<int>(s.rawText.size());
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace orlavin::search::testing
