/*
 * Holds decoded pages near the page being read in a map, in front of a SentenceCacheService that
 * it otherwise forwards to. onCurrentPage trims the map to the new window and starts a detached
 * prefetch coroutine tagged with a fresh token. getPage and awaitPage answer from the map when
 * they can. A Building state from the service, or dispose, empties the map.
 */
#include "core/layout/page_mem_cache.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

namespace orlavin::layout {

std::shared_ptr<PageMemCache> PageMemCache::create(asio::any_io_executor executor,
                                                   std::shared_ptr<SentenceCacheService> inner) {
  std::shared_ptr<PageMemCache> cache(new PageMemCache(std::move(executor), std::move(inner)));
  std::weak_ptr<PageMemCache> weak = cache;
  // Holding only a weak pointer, the listener does not keep the cache alive; pages read before a
  // Building state are dropped.
  cache->stateSub_ = cache->inner_->onStateChanged([weak](const CacheState& state) {
    auto self = weak.lock();
    if (!self || state != CacheState::Building) return;
    self->pages_.clear();
    self->inFlight_.clear();
  });
  return cache;
}

PageMemCache::PageMemCache(asio::any_io_executor executor, std::shared_ptr<SentenceCacheService> inner)
    : executor_(std::move(executor)), inner_(std::move(inner)) {}

void PageMemCache::onCurrentPage(int n) {
  if (disposed_ || inner_->state() != CacheState::Ready) return;
  // For n = 15 and radius 10, pages 5 to 25 stay.
  std::erase_if(pages_, [n](const auto& entry) { return entry.first < n - kPageMemRadius || entry.first > n + kPageMemRadius; });
  // An older prefetch returns at its next check once token_ differs from its token.
  const int token = ++token_;
  asio::co_spawn(
      executor_,
      [self = shared_from_this(), n, token]() -> asio::awaitable<void> {
        auto op = self->prefetchAround(n, token);
        co_await std::move(op);
      },
      asio::detached);
}

asio::awaitable<void> PageMemCache::prefetchAround(int n, int token) {
  const int total = inner_->totalPages().value_or(0);
  for (int distance = 1; distance <= kPageMemRadius; ++distance) {
    for (int candidate : {n + distance, n - distance}) {
      // With totalPages unknown (0) there is no upper bound.
      if (candidate < 1 || (total > 0 && candidate > total)) continue;
      if (token != token_ || disposed_ || inner_->state() != CacheState::Ready) co_return;
      if (pages_.contains(candidate) || inFlight_.contains(candidate)) continue;
      inFlight_.insert(candidate);
      auto op = inner_->getPage(candidate);
      auto page = co_await std::move(op);
      inFlight_.erase(candidate);
      // A failed read is skipped; the others are still fetched.
      if (page && !disposed_ && inner_->state() == CacheState::Ready) pages_.insert_or_assign(candidate, std::move(page).value());
      auto yield = asio::post(executor_, asio::use_awaitable);
      co_await std::move(yield);
    }
  }
}

asio::awaitable<Result<Page>> PageMemCache::getPage(int pageNumber) {
  // A miss is read from the service and is not stored.
  if (auto it = pages_.find(pageNumber); it != pages_.end()) co_return it->second;
  // The local copy keeps the service alive across the await.
  auto keep = inner_;
  auto op = keep->getPage(pageNumber);
  co_return co_await std::move(op);
}

asio::awaitable<Result<Page>> PageMemCache::awaitPage(int pageNumber) {
  // The map fills only while Ready, so before that the service's awaitPage answers.
  if (inner_->state() != CacheState::Ready) {
    auto keep = inner_;
    auto op = keep->awaitPage(pageNumber);
    co_return co_await std::move(op);
  }
  auto op = getPage(pageNumber);
  co_return co_await std::move(op);
}

void PageMemCache::dispose() {
  disposed_ = true;
  ++token_;
  stateSub_.reset();
  pages_.clear();
  inFlight_.clear();
}

}  // namespace orlavin::layout
