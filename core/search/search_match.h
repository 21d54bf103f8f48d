#pragma once
// Search results: one ranked sentence (SearchMatch) and one result shown to the reader, a
// run of consecutive matching sentences (AggregatedMatch).

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace orlavin::search {

struct SearchMatch {
  int sentenceIdx = 0;
  int rawStart = 0;
  int length = 0;  // matches are whole sentences
  int page = 0;    // in the layout the index was built or restored with
  std::u16string displayText;
  long long score = 0;  // rank; lower is better
  bool operator==(const SearchMatch&) const = default;
};

struct AggregatedMatch {
  int firstSentenceIdx = 0;  // the run's best-scored sentence
  int runStartIdx = 0;       // the run's first sentence; the run is hitCount sentences from here
  int firstPage = 0;
  int rawStart = 0;
  int rawEnd = 0;
  int hitCount = 0;
  std::vector<int> pages;  // distinct, ascending
  std::u16string context;  // display texts joined with single spaces
  bool operator==(const AggregatedMatch&) const = default;
};

// Runs of consecutive sentence indices become one result each, ordered by effective score:
// the run's best score minus 5 per sentence beyond the first (equal scores keep book order).
std::vector<AggregatedMatch> aggregateConsecutive(std::vector<SearchMatch> matches);

// Wire form (camelCase, text as UTF-8, `matchOffsets` always empty).
nlohmann::json toJson(const AggregatedMatch& match);

}  // namespace orlavin::search
