/*
 * Connects a stored table of contents to the compiled book's sentences, which are cut by
 * sentenceStarts. extractToc places each entry by its offset, else by the first sentence
 * containing its title, else by proportional position, and logs every decision. findActiveTocEntry
 * reads page numbers through a callback, so it is independent of the layout. ChapterMarker keeps a
 * running sentence index and the last chapter start, so its mark calls must come in book order
 * starting at sentence 0; the two markChapterHeadings functions feed it a whole list.
 */
#include "core/text/toc_mapping.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/base/json_text.h"
#include "core/log/log_facility.h"
#include "core/text/paragraphs.h"
#include "core/text/text_chars.h"

namespace orlavin::text {

std::vector<TocEntry> extractToc(std::u16string_view raw, const std::optional<std::vector<BookTocEntry>>& stored) {
  std::vector<TocEntry> out;
  if (!stored || stored->empty()) return out;
  // upper_bound below requires these starts in ascending order.
  const std::vector<int> starts = sentenceStarts(raw);
  const int sentenceCount = static_cast<int>(starts.size());
  // Built only when the first entry without an offset appears; with no sentences it stays empty
  // and the fill loop does nothing.
  std::vector<std::u16string> lowered;  // filled on the first title look-up
  const std::size_t n = stored->size();
  for (std::size_t i = 0; i < n; ++i) {
    const BookTocEntry& entry = (*stored)[i];
    int index = -1;
    const char* how = "interpolated";
    if (entry.charOffset) {
      // A negative offset, or a text with no sentences, maps to sentence 0; the tests turn offset
      // -7 into 0.
      if (*entry.charOffset < 0 || starts.empty()) {
        index = 0;
      } else {
        // The first start greater than the offset, minus one, is the sentence holding it: offset 8
        // in the test book gives upper_bound position 3, so index 2; an offset before the first
        // start gives -1, clamped to 0.
        auto it = std::upper_bound(starts.begin(), starts.end(), *entry.charOffset);
        index = static_cast<int>(it - starts.begin()) - 1;
        if (index < 0) index = 0;
      }
      how = "charOffset";
    } else {
      if (lowered.empty()) {
        for (int k = 0; k < sentenceCount; ++k) {
          std::size_t begin = static_cast<std::size_t>(starts[static_cast<std::size_t>(k)]);
          std::size_t end = k + 1 < sentenceCount ? static_cast<std::size_t>(starts[static_cast<std::size_t>(k) + 1]) : raw.size();
          lowered.push_back(toLower(raw.substr(begin, end - begin)));
        }
      }
      // Matching is a case-insensitive substring search and the earliest sentence wins; a title
      // that trims to nothing matches sentence 0.
      const std::u16string needle = toLower(trim(fromUtf8(entry.title)));
      for (int k = 0; k < sentenceCount; ++k) {
        if (lowered[static_cast<std::size_t>(k)].find(needle) != std::u16string::npos) {
          index = k;
          how = "title";
          break;
        }
      }
    }
    // Reached when no title match was found: entry 3 of 5 in a 10-sentence book gives 3 / 5 × 10 =
    // 6; the product truncates toward zero.
    if (index < 0) index = static_cast<int>(static_cast<double>(i) / static_cast<double>(n) * sentenceCount);
    std::u16string_view sentence;
    // With no sentences the index stays 0 and the logged preview is empty.
    if (index < sentenceCount) {
      std::size_t begin = static_cast<std::size_t>(starts[static_cast<std::size_t>(index)]);
      std::size_t end = index + 1 < sentenceCount ? static_cast<std::size_t>(starts[static_cast<std::size_t>(index) + 1]) : raw.size();
      // The logged preview is at most 40 UTF-16 units of the sentence.
      sentence = raw.substr(begin, std::min<std::size_t>(end - begin, 40));
    }
    nlohmann::json fields = {{"index", i},
                             {"title", entry.title},
                             {"level", entry.level},
                             {"charOffset", entry.charOffset ? nlohmann::json(*entry.charOffset) : nlohmann::json(nullptr)},
                             {"sentenceIndex", index},
                             {"sentence", toUtf8(sentence)},
                             {"matchedBy", how}};
    log::info("[tocService] entry resolved " + dumpJson(fields));
    out.push_back({entry.title, entry.level, index});
  }
  log::info("[tocService] mapped " + dumpJson(nlohmann::json{{"input", n}, {"output", out.size()}}));
  return out;
}

// Every entry is checked and the last one in list order whose page is at most currentPage wins, so
// entries are assumed to be in book order; -1 when none qualifies.
int findActiveTocEntry(std::span<const TocEntry> toc, const std::function<int(int)>& pageOfSentence, int currentPage) {
  int active = -1;
  for (std::size_t i = 0; i < toc.size(); ++i)
    if (pageOfSentence(toc[i].sentenceIndex) <= currentPage) active = static_cast<int>(i);
  return active;
}

void markChapterHeadingsInPlace(std::vector<ChapterMarkedSentence>& sentences, std::span<const int> breakIndices) {
  ChapterMarker marker(breakIndices);
  for (ChapterMarkedSentence& s : sentences) marker.mark(s);
}

// binary_search in mark requires these indices in ascending order.
ChapterMarker::ChapterMarker(std::span<const int> breakIndices) : breaks_(breakIndices.begin(), breakIndices.end()) {}

void ChapterMarker::mark(ChapterMarkedSentence& s) {
  const int index = next_++;
  const bool isBreak = std::binary_search(breaks_.begin(), breaks_.end(), index);
  const bool byRule = !isBreak && isHeading(s.displayText);
  // Traced on the test book without breaks: sentence 2 passes the rule but 2 − 0 < 5, so it is not
  // marked; sentence 7 gives 7 − 2 = 5 and is marked.
  s.isChapterHeading = index > 0 && (isBreak || (byRule && index - lastStart_ >= kMinBreakGapSentences));
  // Updated even for an unmarked heading line, so a run of such lines keeps pushing the gap
  // forward and only the first opens a page.
  if (isBreak || byRule) lastStart_ = index;
}

std::vector<ChapterMarkedSentence> markChapterHeadings(std::vector<ParagraphedSentence> sentences,
                                                       std::span<const int> breakIndices) {
  std::vector<ChapterMarkedSentence> out(sentences.size());
  // Moves each sentence into the base part of the output; isChapterHeading is then set by the
  // marking pass.
  for (std::size_t i = 0; i < sentences.size(); ++i) static_cast<ParagraphedSentence&>(out[i]) = std::move(sentences[i]);
  markChapterHeadingsInPlace(out, breakIndices);
  return out;
}

}  // namespace orlavin::text
