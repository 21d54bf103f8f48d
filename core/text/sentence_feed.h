#pragma once
// The marked sentences of one compilation as page layout reads them: a list that may still
// grow while the enrichment worker cleans later text. Sentences arrive in book order and are
// final when they arrive, so a page laid out from them never changes when more come.
//
// Thread: the compilation's executor only. Elements never move once added: a reference to
// a sentence stays valid while the feed lives.

#include <deque>
#include <functional>
#include <vector>

#include <asio/awaitable.hpp>

#include "core/base/result.h"
#include "core/text/toc_mapping.h"

namespace orlavin::text {

class SentenceFeed {
 public:
  // Gives the next sentences, or an empty list when there are no more.
  using Source = std::function<asio::awaitable<Result<std::vector<ChapterMarkedSentence>>>()>;

  // A feed that holds everything from the start.
  explicit SentenceFeed(std::vector<ChapterMarkedSentence> all);
  // A feed that asks `source` whenever a reader wants a sentence it does not hold yet.
  explicit SentenceFeed(Source source);

  // How many sentences the feed holds now, and whether that is all of them.
  std::size_t available() const { return sentences_.size(); }
  bool complete() const { return complete_; }
  const ChapterMarkedSentence& operator[](std::size_t i) const { return sentences_[i]; }
  // Moves sentence i out, for a reader that is done with it; it stays in the feed empty.
  ChapterMarkedSentence take(std::size_t i) { return std::move(sentences_[i]); }

  // Completes with true once sentence i is held, false when the book has fewer sentences.
  // Fails with the source's failure. One call at a time.
  asio::awaitable<Result<bool>> reach(std::size_t i);

 private:
  std::deque<ChapterMarkedSentence> sentences_;
  Source source_;
  bool complete_ = false;
};

}  // namespace orlavin::text
