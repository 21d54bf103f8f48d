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

// Sentence i > 0 begins a chapter when i is a break index or its display text passes the
// heading rule. The first sentence is never marked.
std::vector<ChapterMarkedSentence> markChapterHeadings(std::vector<ParagraphedSentence> sentences,
                                                       std::span<const int> breakIndices);
// The same, in place.
void markChapterHeadingsInPlace(std::vector<ChapterMarkedSentence>& sentences, std::span<const int> breakIndices);

}  // namespace orlavin::text
