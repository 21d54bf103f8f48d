/*
 * Converts offsets between a sentence's display text and the book's raw text through the
 * sentence's display-to-raw map, clamping at the sentence's ends; lower_bound needs that map
 * ascending.
 */
#include "core/text/cached_sentence.h"

#include <algorithm>

namespace orlavin::text {

int sentenceDisplayToBookRaw(const ParagraphedSentence& s, int local) {
  if (local <= 0) return s.rawStart;
  if (local >= static_cast<int>(s.displayText.size())) return rawEnd(s);
  auto index = static_cast<std::size_t>(local);
  // A map shorter than the display text sends the display positions it lacks to the raw end
  // instead of reading past the map.
  if (index >= s.displayToRaw.size()) return s.rawStart + static_cast<int>(s.rawText.size());
  return s.rawStart + s.displayToRaw[index];
}

int sentenceBookRawToDisplay(const ParagraphedSentence& s, int rawOffset) {
  if (rawOffset < s.rawStart || rawOffset >= rawEnd(s)) return -1;
  auto it = std::lower_bound(s.displayToRaw.begin(), s.displayToRaw.end(), rawOffset - s.rawStart);
  if (it == s.displayToRaw.end()) return static_cast<int>(s.displayText.size());
  return static_cast<int>(it - s.displayToRaw.begin());
}

}  // namespace orlavin::text
