#pragma once
// The full-text index of one book: two FTS5 indexes over the sentences' display texts, each
// in an in-memory SQLite database of its own, with the "orlavin" tokenizer.
//   forward   every token; queries match words that begin with a query word
//   tolerant  every token with its typo variants; queries match near forms of their words
//
// Search: with two or more query words, a strict step asks the forward index for sentences
// holding every word (the words within 5 tokens of each other first, each group in FTS5's
// bm25 order); a lenient step asks both indexes for sentences holding any word; the strict
// hits come first, then the lenient ones, at most maxHits. A strict hit at position r scores
// r, a lenient one 1,000,000 + r.
//
// Export writes the rows of each index's FTS5 tables as text sections ("forward:data",
// "tolerant:idx", …); import builds a fresh index from them. The stored text carries only
// rows: the tables and their schema always come from this code, so a damaged or foreign
// section cannot add anything else to the database, and an index that fails FTS5's own
// integrity check is refused.
//
// Single-threaded: one engine is used by one thread at a time (the search worker's).

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/base/result.h"
#include "core/search/search_match.h"
#include "core/search/search_tokens.h"
#include "core/text/cached_sentence.h"

namespace orlavin::search {

using SearchSections = std::map<std::string, std::string>;

inline constexpr int kDefaultMaxHits = 200;
inline constexpr long long kLenientScoreBase = 1'000'000;
inline constexpr int kProximityWindow = 5;

// What one search did, for the log line and for tests.
struct SearchStats {
  int queryLen = 0;
  int tokenCount = 0;
  int strictHits = 0;
  int lenientHits = 0;
  int mergedHits = 0;
};

// Merges the hits of two steps: primary in order, then fallback hits not already present.
std::vector<long long> mergeUniqByOrder(const std::vector<long long>& primary, const std::vector<long long>& fallback,
                                        int limit);

class DualSearchEngine {
 public:
  static Result<std::unique_ptr<DualSearchEngine>> create(std::string language);
  ~DualSearchEngine();
  DualSearchEngine(const DualSearchEngine&) = delete;
  DualSearchEngine& operator=(const DualSearchEngine&) = delete;

  // Indexes the sentence's display text under its index in both indexes and keeps it.
  // Additions are grouped into one transaction until the next search, export or finishBuild.
  Result<void> add(const text::CachedSentence& sentence);
  // Keeps the sentence for results without indexing it (after an import).
  void hydrateSentence(const text::CachedSentence& sentence);
  // Ends a build: commits and merges each index into one segment.
  Result<void> finishBuild();

  Result<SearchSections> exportSections();
  // Replaces both indexes with the sections' rows; keys without "forward:" or "tolerant:"
  // are ignored. On failure the engine keeps the indexes it had.
  Result<void> importSections(const SearchSections& sections);

  Result<std::vector<SearchMatch>> search(std::u16string_view query, int maxHits = kDefaultMaxHits,
                                          SearchStats* stats = nullptr);

  const std::string& language() const { return language_; }
  std::size_t sentenceCount() const { return sentences_.size(); }

 private:
  struct Index;
  struct Kept {
    int rawStart = 0;
    int page = 0;
    std::u16string displayText;
  };
  explicit DualSearchEngine(std::string language);
  Result<void> flush();
  static Result<std::unique_ptr<Index>> importIndex(std::string_view name, const std::string& language,
                                                    const SearchSections& sections);
  Result<std::vector<long long>> ranked(Index& index, const std::string& match, int limit);

  std::string language_;
  std::unique_ptr<Index> forward_;
  std::unique_ptr<Index> tolerant_;
  std::unordered_map<long long, Kept> sentences_;
  SearchTokenizer queryWords_;
};

}  // namespace orlavin::search
