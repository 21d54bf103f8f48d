#pragma once
// One compiled sentence as the sentence store keeps it per content hash, and the offset
// helpers every reader feature uses to move between display and raw positions.

#include <string>

#include "core/text/toc_mapping.h"

namespace orlavin::text {

struct CachedSentence : ChapterMarkedSentence {
  std::string contentHash;  // MD5 of the book's raw content
  int sentenceIdx = 0;      // position in the book, from 0, without gaps
  int pageNumber = 1;       // page of the current layout, from 1
};

inline int rawEnd(const ParagraphedSentence& s) { return s.rawStart + static_cast<int>(s.rawText.size()); }
inline int displayEnd(const ParagraphedSentence& s) { return s.displayStart + static_cast<int>(s.displayText.size()); }

// Raw book offset of a local display offset: rawStart at or before the start, rawEnd at or
// after the end, otherwise through the display-to-raw map.
int sentenceDisplayToBookRaw(const ParagraphedSentence& s, int localDisplayOffset);

// Local display offset of a raw book offset: -1 outside the sentence, otherwise the first
// display position whose map entry is not less than the offset inside the sentence (the
// display length when there is none).
int sentenceBookRawToDisplay(const ParagraphedSentence& s, int rawOffset);

}  // namespace orlavin::text
