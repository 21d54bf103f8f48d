/*
 * Builds pages from consecutive cached sentences and converts offsets through the sentence that
 * holds them. Page-local display offsets map to book raw offsets and back, and page numbers are
 * found by binary search over a PageIndex. The file also finds the sentences and the paragraph
 * around raw offsets, and copies sentences to and from SentenceStore records. Every lookup assumes
 * sentences sorted by their offsets and not overlapping.
 */
#include "core/layout/page.h"

#include <algorithm>

#include "core/text/segmenter.h"

namespace orlavin::layout {

Result<Page> buildPage(int pageNumber, std::vector<text::CachedSentence> sentences) {
  // An empty list is an error because the page's bounds come from its first and last sentences.
  if (sentences.empty()) return Error::of("buildPage: empty sentence list for page " + std::to_string(pageNumber));
  Page page;
  page.pageNumber = pageNumber;
  page.rawStart = sentences.front().rawStart;
  // These bounds assume the sentences are consecutive and in book order.
  page.rawEnd = text::rawEnd(sentences.back());
  page.displayStart = sentences.front().displayStart;
  page.displayEnd = text::displayEnd(sentences.back());
  std::size_t length = 0;
  for (const auto& s : sentences) length += s.displayText.size();
  page.displayText.reserve(length);
  for (const auto& s : sentences) page.displayText += s.displayText;
  page.sentences = std::move(sentences);
  return page;
}

int pageDisplayToRaw(const Page& page, int d) {
  // Offsets at or past either end clamp to the page's raw bounds, so a caret at the page's end
  // maps to rawEnd.
  if (d <= 0) return page.rawStart;
  if (d >= static_cast<int>(page.displayText.size())) return page.rawEnd;
  const int bookDisplay = page.displayStart + d;
  const text::CachedSentence* s = sentenceContainingDisplay(page.sentences, bookDisplay);
  if (s == nullptr) return page.rawEnd;
  // The page-local offset becomes a book display offset, then an offset within the found sentence,
  // which the sentence maps to a book raw offset.
  return text::sentenceDisplayToBookRaw(*s, bookDisplay - s->displayStart);
}

int pageRawToDisplay(const Page& page, int r) {
  const int length = static_cast<int>(page.displayText.size());
  if (r <= page.rawStart) return 0;
  if (r >= page.rawEnd) return length;
  const text::CachedSentence* s = sentenceContaining(page.sentences, r);
  if (s == nullptr) return length;
  // A negative answer is clamped to the sentence's first display unit before being made
  // page-local.
  const int local = std::max(0, text::sentenceBookRawToDisplay(*s, r));
  return s->displayStart - page.displayStart + local;
}

namespace {

// How many pages have a key ≤ the value; at least 1.
template <class Key>
int countPagesUpTo(const PageIndex& index, int value, Key key) {
  if (index.pages.empty() || value <= 0) return 1;
  // upper_bound finds the first page whose key exceeds the value, so the count is the 1-based
  // number of the page holding it. With rawStarts 0, 100 and 250, offset 150 gives 2 and offset
  // 250 gives 3. Pages must be sorted by the key.
  auto it = std::upper_bound(index.pages.begin(), index.pages.end(), value,
                             [&](int v, const PageBoundary& b) { return v < key(b); });
  return std::max(1, static_cast<int>(it - index.pages.begin()));
}

}  // namespace

int pageByRawOffset(const PageIndex& index, int rawOffset) {
  return countPagesUpTo(index, rawOffset, [](const PageBoundary& b) { return b.rawStart; });
}

int pageBySentenceIdx(const PageIndex& index, int sentenceIdx) {
  return countPagesUpTo(index, sentenceIdx, [](const PageBoundary& b) { return b.firstSentenceIdx; });
}

std::span<const text::CachedSentence> sentencesInRange(std::span<const text::CachedSentence> sentences, int a, int b) {
  // An empty or inverted range selects nothing.
  if (sentences.empty() || b <= a) return {};
  // Sentences must be in raw order. first is the first sentence ending after a, and the scan stops
  // at one starting at or after b. With [0,10), [10,25) and [25,40), a=12 and b=26 give the last
  // two.
  auto first = std::partition_point(sentences.begin(), sentences.end(),
                                    [a](const text::CachedSentence& s) { return text::rawEnd(s) <= a; });
  auto last = first;
  while (last != sentences.end() && last->rawStart < b) ++last;
  return {first, last};
}

const text::CachedSentence* sentenceContaining(std::span<const text::CachedSentence> sentences, int rawOffset) {
  // A one-unit range matches only a sentence with rawStart ≤ offset < rawEnd, so an offset in a
  // gap between sentences gives null.
  auto range = sentencesInRange(sentences, rawOffset, rawOffset + 1);
  return range.empty() ? nullptr : &range.front();
}

const text::CachedSentence* sentenceContainingDisplay(std::span<const text::CachedSentence> sentences, int d) {
  auto it = std::partition_point(sentences.begin(), sentences.end(),
                                 [d](const text::CachedSentence& s) { return text::displayEnd(s) <= d; });
  // Null when d lies past the last sentence or in a gap before the next one.
  if (it == sentences.end() || it->displayStart > d) return nullptr;
  return &*it;
}

std::span<const text::CachedSentence> paragraphContaining(std::span<const text::CachedSentence> sentences,
                                                          std::u16string_view rawContent, int rawOffset) {
  const text::CachedSentence* seed = sentenceContaining(sentences, rawOffset);
  if (seed == nullptr) return {};
  const std::size_t n = sentences.size();
  std::size_t lo = static_cast<std::size_t>(seed - sentences.data());
  std::size_t hi = lo;
  // total counts the span's raw units. It is checked against kMaxParagraphChars before each added
  // sentence, so the final span can pass that cap by its last sentence.
  int total = static_cast<int>(seed->rawText.size());

  // Two neighbours belong to one paragraph unless a paragraph break lies between them: in
  // the raw text between them, or at the start of the later one (line ends stay with the
  // sentence they end, so the break usually sits inside the raw texts, and the paragraph
  // numbers of the text pipeline record it).
  auto joined = [&](const text::CachedSentence& before, const text::CachedSentence& after) {
    if (before.paragraphIdx != after.paragraphIdx) return false;
    // Clamping keeps the gap inside rawContent, and makes it empty when the sentences touch or
    // overlap.
    const int gapStart = std::clamp(text::rawEnd(before), 0, static_cast<int>(rawContent.size()));
    const int gapEnd = std::clamp(after.rawStart, gapStart, static_cast<int>(rawContent.size()));
    return !text::isParagraphSeparator(rawContent.substr(static_cast<std::size_t>(gapStart),
                                                         static_cast<std::size_t>(gapEnd - gapStart)));
  };
  auto roomLeft = [&] { return static_cast<int>(hi - lo + 1) < kMaxParagraphSentences && total < kMaxParagraphChars; };

  while (roomLeft()) {
    // Each round grows the span by up to one sentence on each side, backwards first. The forward
    // step rechecks the caps, so the backward step cannot push it over.
    const bool backwards = lo > 0 && joined(sentences[lo - 1], sentences[lo]);
    const bool forwards = hi + 1 < n && joined(sentences[hi], sentences[hi + 1]);
    if (!backwards && !forwards) break;
    if (backwards) {
      --lo;
      total += static_cast<int>(sentences[lo].rawText.size());
    }
    if (forwards && roomLeft()) {
      ++hi;
      total += static_cast<int>(sentences[hi].rawText.size());
    }
  }
  // This is the seed sentence alone when no neighbour joins it.
  return sentences.subspan(lo, hi - lo + 1);
}

// Copies field by field from the in-memory sentence to the store's record.
SentenceStore::CachedSentence toStoreSentence(const text::CachedSentence& s) {
  SentenceStore::CachedSentence out;
  out.contentHash = s.contentHash;
  out.sentenceIdx = s.sentenceIdx;
  out.paragraphIdx = s.paragraphIdx;
  out.isChapterHeading = s.isChapterHeading;
  out.rawStart = s.rawStart;
  out.rawText = s.rawText;
  out.displayStart = s.displayStart;
  out.displayText = s.displayText;
  out.displayToRaw.assign(s.displayToRaw.begin(), s.displayToRaw.end());
  out.pageNumber = s.pageNumber;
  return out;
}

// Takes the record by value so that its strings are moved out rather than copied.
text::CachedSentence fromStoreSentence(SentenceStore::CachedSentence s) {
  text::CachedSentence out;
  out.contentHash = std::move(s.contentHash);
  out.sentenceIdx = s.sentenceIdx;
  out.paragraphIdx = s.paragraphIdx;
  out.isChapterHeading = s.isChapterHeading;
  out.rawStart = s.rawStart;
  out.rawText = std::move(s.rawText);
  out.displayStart = s.displayStart;
  out.displayText = std::move(s.displayText);
  out.displayToRaw.assign(s.displayToRaw.begin(), s.displayToRaw.end());
  out.pageNumber = s.pageNumber;
  return out;
}

}  // namespace orlavin::layout
