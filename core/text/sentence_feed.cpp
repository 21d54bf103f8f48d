/*
 * Keeps sentences in a deque, given whole or fetched in batches from an async source that reach
 * calls until index i is held or an empty batch arrives.
 */
#include "core/text/sentence_feed.h"

#include <iterator>

namespace orlavin::text {

SentenceFeed::SentenceFeed(std::vector<ChapterMarkedSentence> all)
    : sentences_(std::make_move_iterator(all.begin()), std::make_move_iterator(all.end())), complete_(true) {}

// An empty source function means nothing can ever arrive, so the feed starts complete.
SentenceFeed::SentenceFeed(Source source) : source_(std::move(source)), complete_(!source_) {}

asio::awaitable<Result<bool>> SentenceFeed::reach(std::size_t i) {
  while (i >= sentences_.size() && !complete_) {
    auto op = source_();
    auto batch = co_await std::move(op);
    // On failure complete_ stays false, so a later reach asks the source again.
    if (!batch) co_return batch.takeError();
    if (batch.value().empty()) {
      complete_ = true;
      break;
    }
    for (ChapterMarkedSentence& s : batch.value()) sentences_.push_back(std::move(s));
  }
  co_return i < sentences_.size();
}

}  // namespace orlavin::text
