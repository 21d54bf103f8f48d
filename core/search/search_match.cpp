/*
 * Turns ranked sentence matches into reader-facing results. Matches go into book order and are cut
 * into runs of consecutive sentence indices. Each run is scored by its lowest score less 5 per
 * extra sentence, and the runs are emitted by that score. toJson gives one result its wire form.
 */
#include "core/search/search_match.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/text/text_chars.h"

namespace orlavin::search {

std::vector<AggregatedMatch> aggregateConsecutive(std::vector<SearchMatch> matches) {
  std::stable_sort(matches.begin(), matches.end(),
                   [](const SearchMatch& a, const SearchMatch& b) { return a.sentenceIdx < b.sentenceIdx; });
  struct Run {
    std::size_t begin = 0;
    std::size_t end = 0;
    long long effective = 0;
  };
  std::vector<Run> runs;
  for (std::size_t i = 0; i < matches.size();) {
    // The next index must be exactly one more than the previous one, so a repeated sentence index
    // starts a new run.
    std::size_t j = i + 1;
    while (j < matches.size() && matches[j].sentenceIdx == matches[j - 1].sentenceIdx + 1) ++j;
    long long best = matches[i].score;
    for (std::size_t k = i; k < j; ++k) best = std::min(best, matches[k].score);
    // Example: indices 10 and 11 scored 25 and 20 give best 20 and effective 20 - 5 * 1 = 15.
    runs.push_back(Run{i, j, best - 5 * static_cast<long long>(j - i - 1)});
    i = j;
  }
  // Stable, and the runs were made in book order, so equal effective scores keep book order.
  std::stable_sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.effective < b.effective; });

  std::vector<AggregatedMatch> out;
  out.reserve(runs.size());
  for (const Run& run : runs) {
    const SearchMatch* best = &matches[run.begin];
    for (std::size_t k = run.begin; k < run.end; ++k) {
      // Only a strictly lower score replaces best, so the earliest sentence wins ties.
      if (matches[k].score < best->score) best = &matches[k];
    }
    const SearchMatch& last = matches[run.end - 1];
    AggregatedMatch m;
    m.firstSentenceIdx = best->sentenceIdx;
    m.runStartIdx = matches[run.begin].sentenceIdx;
    m.firstPage = best->page;
    m.rawStart = best->rawStart;
    m.rawEnd = last.rawStart + std::max(last.length, static_cast<int>(last.displayText.size()));
    m.hitCount = static_cast<int>(run.end - run.begin);
    for (std::size_t k = run.begin; k < run.end; ++k) {
      m.pages.push_back(matches[k].page);
      if (k > run.begin) m.context += u' ';
      m.context += matches[k].displayText;
    }
    std::sort(m.pages.begin(), m.pages.end());
    m.pages.erase(std::unique(m.pages.begin(), m.pages.end()), m.pages.end());
    out.push_back(std::move(m));
  }
  return out;
}

nlohmann::json toJson(const AggregatedMatch& m) {
  return {{"firstSentenceIdx", m.firstSentenceIdx},
          {"firstPage", m.firstPage},
          {"rawStart", m.rawStart},
          {"rawEnd", m.rawEnd},
          {"hitCount", m.hitCount},
          {"pages", m.pages},
          {"context", text::toUtf8(m.context)},
          {"matchOffsets", nlohmann::json::array()}};
}

}  // namespace orlavin::search
