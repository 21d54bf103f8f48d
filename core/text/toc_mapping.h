#pragma once
// From a stored table of contents to the compiled book: entries mapped to sentence indices,
// the entry that holds the current page, and the sentences where chapters begin.

#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/text/segmenter.h"
#include "core/text/toc_types.h"

namespace orlavin::text {

// Maps each stored entry to a sentence index (cut with the same segmenter as compilation,
// so the indices agree): by its offset, else by its title, else interpolated.
std::vector<TocEntry> extractToc(std::u16string_view rawContent, const std::optional<std::vector<BookTocEntry>>& stored);

// The last entry whose sentence lies on a page ≤ the current page; -1 when none.
// `pageOfSentence` gives the page of a sentence index in the current layout.
int findActiveTocEntry(std::span<const TocEntry> toc, const std::function<int(int sentenceIndex)>& pageOfSentence,
                       int currentPage);

// Sentence i > 0 begins a chapter when i is a break index, or when its display text passes
// the heading rule and the previous chapter start — a break or a sentence that passed the
// rule, marked or not — lies at least kMinBreakGapSentences before it (0 while there is
// none). A run of heading lines, such as a printed contents list, thus opens one page, not
// one per line. The first sentence is never marked. The decision for sentence i reads only
// sentences 0…i, so marks made while later text is still being cleaned never change.
std::vector<ChapterMarkedSentence> markChapterHeadings(std::vector<ParagraphedSentence> sentences,
                                                       std::span<const int> breakIndices);
// The same, in place.
void markChapterHeadingsInPlace(std::vector<ChapterMarkedSentence>& sentences, std::span<const int> breakIndices);

// The same rule applied one sentence at a time, in book order, for lists that grow while
// they are marked. The first sentence given is sentence 0.
class ChapterMarker {
 public:
  explicit ChapterMarker(std::span<const int> breakIndices);
  void mark(ChapterMarkedSentence& sentence);

 private:
  std::vector<int> breaks_;
  int next_ = 0;
  int lastStart_ = 0;
};

}  // namespace orlavin::text
