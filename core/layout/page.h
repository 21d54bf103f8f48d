#pragma once
// Pages as the reader shows them, the page index, and the offset arithmetic between a page's
// display text, the book's display offsets and its raw content. All offsets count UTF-16 code
// units; ends are exclusive.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"
#include "core/registry/ports.h"
#include "core/text/cached_sentence.h"

namespace orlavin::layout {

// Largest run `paragraphContaining` returns, and the raw length at which it stops growing.
inline constexpr int kMaxParagraphSentences = 12;
inline constexpr int kMaxParagraphChars = 600;

// Built on demand from the sentences of one page; never stored.
struct Page {
  int pageNumber = 1;
  std::vector<text::CachedSentence> sentences;  // ascending sentenceIdx, never empty
  int rawStart = 0;
  int rawEnd = 0;
  int displayStart = 0;
  int displayEnd = 0;
  std::u16string displayText;  // the sentences' display texts, nothing between them
};

// The layout under which page numbers were computed (font size and page box in px, the
// composed font-family string); keys match when all four fields do.
using LayoutKey = SentenceStore::LayoutKey;
// A page's lowest sentence index and that sentence's raw offset.
using PageBoundary = SentenceStore::PageBoundary;

// Pages numbered 1…N without gaps: entry k−1 describes page k.
struct PageIndex {
  std::vector<PageBoundary> pages;
  bool operator==(const PageIndex&) const = default;
};

// Fails with "buildPage: empty sentence list for page «n»" when there are no sentences.
Result<Page> buildPage(int pageNumber, std::vector<text::CachedSentence> sentences);

int pageDisplayToRaw(const Page& page, int pageDisplayOffset);
int pageRawToDisplay(const Page& page, int bookRawOffset);

// 1 for an empty index or an offset/index ≤ 0; past the last page's start, the last page.
int pageByRawOffset(const PageIndex& index, int rawOffset);
int pageBySentenceIdx(const PageIndex& index, int sentenceIdx);

// The queries below take sentences sorted by sentenceIdx whose raw ranges ascend without
// overlap, and answer with a part of that list.
std::span<const text::CachedSentence> sentencesInRange(std::span<const text::CachedSentence> sentences, int rawStart,
                                                       int rawEndExclusive);
const text::CachedSentence* sentenceContaining(std::span<const text::CachedSentence> sentences, int rawOffset);
const text::CachedSentence* sentenceContainingDisplay(std::span<const text::CachedSentence> sentences,
                                                      int bookDisplayOffset);

// The run of sentences around the offset that forms its paragraph: it never crosses a
// paragraph break, holds at most kMaxParagraphSentences, and stops growing once
// kMaxParagraphChars raw units are reached (the last step may overshoot by one sentence).
// Empty when no sentence holds the offset.
std::span<const text::CachedSentence> paragraphContaining(std::span<const text::CachedSentence> sentences,
                                                          std::u16string_view rawContent, int rawOffset);

// Between the text pipeline's sentence record and the sentence store's row.
SentenceStore::CachedSentence toStoreSentence(const text::CachedSentence& s);
text::CachedSentence fromStoreSentence(SentenceStore::CachedSentence s);

}  // namespace orlavin::layout
