#pragma once
// Where chapters begin, from the book's stored table of contents: the sentence indices that
// sentence compilation marks as chapter headings, so the layout opens a page there.

#include <optional>
#include <string_view>
#include <vector>

#include "core/text/toc_types.h"

namespace orlavin::layout {

// Two table-of-contents breaks closer than this (in sentences) keep only the first.
inline constexpr int kMinBreakGapSentences = text::kMinBreakGapSentences;

// The stored entries mapped to sentence indices; no entries without a stored list.
std::vector<text::TocEntry> mapTableOfContents(std::u16string_view rawContent,
                                               const std::vector<text::BookTocEntry>& rawToc);

// The entries' sentence indices without duplicates and indices ≤ 0, ascending, with close
// breaks collapsed: an index is kept when it is at least kMinBreakGapSentences past the last
// kept one (0 while none is kept). 3, 7, 9, 20 → 7, 20.
std::vector<int> chapterBreaksOf(const std::vector<text::TocEntry>& toc);

// Both steps: the break list of a book.
std::vector<int> collectChapterBreaks(std::u16string_view rawContent, const std::vector<text::BookTocEntry>& rawToc);

}  // namespace orlavin::layout
