/*
 * Turns a book's stored table of contents into the ascending list of sentence indices where
 * chapter pages begin. text::extractToc maps the entries to sentences, then duplicates and breaks
 * that are too close are removed.
 */
#include "core/layout/chapter_breaks.h"

#include <algorithm>

#include "core/text/toc_mapping.h"

namespace orlavin::layout {

std::vector<text::TocEntry> mapTableOfContents(std::u16string_view rawContent,
                                               const std::vector<text::BookTocEntry>& rawToc) {
  // Without stored entries the content is not scanned at all.
  if (rawToc.empty()) return {};
  return text::extractToc(rawContent, rawToc);
}

std::vector<int> chapterBreaksOf(const std::vector<text::TocEntry>& toc) {
  std::vector<int> indices;
  for (const auto& entry : toc) {
    if (entry.sentenceIndex > 0) indices.push_back(entry.sentenceIndex);
  }
  std::sort(indices.begin(), indices.end());
  indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
  std::vector<int> kept;
  for (int index : indices) {
    // Gaps are measured from the last kept index, not the last seen one, and from 0 before any is
    // kept, so a break too close to the book's start is dropped.
    const int last = kept.empty() ? 0 : kept.back();
    if (index - last >= kMinBreakGapSentences) kept.push_back(index);
  }
  return kept;
}

std::vector<int> collectChapterBreaks(std::u16string_view rawContent, const std::vector<text::BookTocEntry>& rawToc) {
  return chapterBreaksOf(mapTableOfContents(rawContent, rawToc));
}

}  // namespace orlavin::layout
