/*
 * Finds sentences by segmenting text with segmentSentences and scanning them in book order: one
 * search matches a word case-insensitively and caps the result's length, the other widens a
 * selection to its whole sentence.
 */
#include "core/text/sentence_lookup.h"

#include <algorithm>

#include "core/text/segmenter.h"
#include "core/text/text_chars.h"

namespace orlavin::text {

std::optional<std::u16string> findSentenceContaining(std::u16string_view content, std::u16string_view word) {
  const std::u16string needle = toLower(word);
  for (const std::u16string& sentence : segmentSentences(content)) {
    if (toLower(sentence).find(needle) == std::u16string::npos) continue;
    std::u16string_view t = trim(sentence);
    // For example a 620-unit trimmed sentence is cut to 500 units, or to 499 when unit 499 is a
    // high surrogate.
    std::size_t cut = std::min(t.size(), kFoundSentenceMaxChars);
    // Never split a surrogate pair: the cut text would hold half a character.
    if (cut < t.size() && cut > 0 && t[cut - 1] >= 0xD800 && t[cut - 1] <= 0xDBFF) --cut;
    return std::u16string(t.substr(0, cut));
  }
  return std::nullopt;
}

std::u16string expandToSentence(std::u16string_view selection, std::u16string_view pageText) {
  if (pageText.empty()) return std::u16string(selection);
  for (const std::u16string& sentence : segmentSentences(pageText)) {
    // Unlike the word search, this match is case-sensitive and exact.
    if (sentence.find(selection) != std::u16string::npos) return std::u16string(trim(sentence));
  }
  return std::u16string(selection);
}

}  // namespace orlavin::text
