#pragma once
// Pages around the one being read, kept in memory so that page turns within
// kPageMemRadius do not wait for the database. After each page shown, the window around it
// is fetched nearest first (n+1, n−1, n+2, …), one read at a time, yielding to the loop
// between reads; a newer window stops an older fetch at its next step.

#include <map>
#include <memory>
#include <set>

#include <asio/any_io_executor.hpp>

#include "core/layout/sentence_cache.h"

namespace orlavin::layout {

inline constexpr int kPageMemRadius = 10;

class PageMemCache final : public SentenceCacheReader, public std::enable_shared_from_this<PageMemCache> {
 public:
  static std::shared_ptr<PageMemCache> create(asio::any_io_executor executor,
                                              std::shared_ptr<SentenceCacheService> inner);

  // The reader now shows page n.
  void onCurrentPage(int pageNumber);
  void dispose();

  std::size_t cachedPages() const { return pages_.size(); }
  bool isCached(int pageNumber) const { return pages_.contains(pageNumber); }

  CacheState state() const override { return inner_->state(); }
  std::optional<int> totalPages() const override { return inner_->totalPages(); }
  asio::awaitable<Result<Page>> getPage(int pageNumber) override;
  asio::awaitable<Result<Page>> awaitPage(int pageNumber) override;
  asio::awaitable<Result<text::CachedSentence>> getSentenceByIdx(int idx) override { return inner_->getSentenceByIdx(idx); }
  asio::awaitable<Result<std::vector<text::CachedSentence>>> getAllSentences() override {
    return inner_->getAllSentences();
  }
  asio::awaitable<Result<PageIndex>> getPageBoundaries() override { return inner_->getPageBoundaries(); }
  asio::awaitable<Result<void>> awaitReady() override { return inner_->awaitReady(); }
  asio::awaitable<Result<text::CachedSentence>> awaitSentence(int idx) override { return inner_->awaitSentence(idx); }
  Subscription onSentenceAppended(std::function<void(const text::CachedSentence&)> listener) override {
    return inner_->onSentenceAppended(std::move(listener));
  }
  Subscription onStateChanged(std::function<void(const CacheState&)> listener) override {
    return inner_->onStateChanged(std::move(listener));
  }
  std::optional<LayoutKey> getCurrentLayoutKey() const override { return inner_->getCurrentLayoutKey(); }

 private:
  PageMemCache(asio::any_io_executor executor, std::shared_ptr<SentenceCacheService> inner);
  asio::awaitable<void> prefetchAround(int pageNumber, int token);

  asio::any_io_executor executor_;
  std::shared_ptr<SentenceCacheService> inner_;
  std::map<int, Page> pages_;
  std::set<int> inFlight_;
  int token_ = 0;
  bool disposed_ = false;
  Subscription stateSub_;
};

}  // namespace orlavin::layout
