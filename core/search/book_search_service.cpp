/*
 * Implements BookSearchService on the core loop. attachToBook is a coroutine that fetches a book's
 * sentences, builds its index and publishes readiness, while query coroutines park on
 * attachWaiters_ until the attach for their book ends. Each attach and each detach increments
 * generation_, and after every co_await an attach compares that counter to see whether it has been
 * superseded. attaching_ and building_ decide whether a query waits, and attachEnded clears both
 * and wakes the waiters. searchHooksFor binds these members into the reader's hooks, and runSearch
 * adds a usage event to query.
 */
#include "core/search/book_search_service.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <nlohmann/json.hpp>

#include "core/base/json_text.h"
#include "core/log/log_facility.h"
#include "core/text/text_chars.h"

namespace orlavin::search {

BookSearchService::BookSearchService(std::shared_ptr<SearchIndex> index, ReadyPublisher publish)
    : index_(std::move(index)), publish_(std::move(publish)) {}

// Keeps the last published book and flag for the getters, then forwards them to the callback if
// one was given.
void BookSearchService::publish(const std::string& bookId, bool ready) {
  publishedBook_ = bookId;
  published_ = ready;
  if (publish_) publish_(bookId, ready);
}

asio::awaitable<void> BookSearchService::attachToBook(std::string bookId, std::string contentHash,
                                                      std::string language, SentenceProvider sentences) {
  ++attachCount_;
  // Remembers this attach's generation; a later attach or a detach increments generation_, and the
  // checks after each co_await compare against it.
  const long long generation = ++generation_;
  // Requires the service to be owned by a shared_ptr; this copy keeps it alive across the
  // suspensions below.
  auto self = shared_from_this();
  if (attachedBook_ == bookId && index_->isReady(bookId)) {
    publish(bookId, true);
    attachEnded();
    co_return;
  }
  attaching_ = bookId;
  attachWaiters_.notify();  // queries for another book stop waiting on this attach
  publish(bookId, false);
  auto fetch = sentences();
  // A superseded attach returns without calling attachEnded, leaving attaching_ to the newer
  // attach or the detach.
  auto all = co_await std::move(fetch);
  if (generation != generation_) co_return;  // the newer attach or the detach ends the wait
  // A failed fetch is only logged. The flag stays false from the publish above, and attachEnded
  // wakes the waiting queries, which then go straight to the index.
  if (!all) {
    log::warn("[searchService] sentencesProvider failed " + dumpJson(nlohmann::json{{"error", all.error().message}}));
    attachEnded();
    co_return;
  }
  auto buildOp = index_->build(bookId, std::move(all).value(), language, contentHash);
  auto built = co_await std::move(buildOp);
  if (generation != generation_) co_return;  // detached or attached again meanwhile
  if (!built) {
    log::warn("[searchService] index.build failed " + dumpJson(nlohmann::json{{"error", built.error().message}}));
    publish(bookId, false);
    attachEnded();
    co_return;
  }
  // Set only after a successful build, so the early return at the top applies only to a book whose
  // index was built here.
  attachedBook_ = bookId;
  attachedHash_ = contentHash;
  publish(bookId, true);
  attachEnded();
}

void BookSearchService::attachEnded() {
  attaching_.reset();
  building_ = false;
  attachWaiters_.notify();
}

bool BookSearchService::awaitingIndex(const std::string& bookId) const {
  if (index_->isReady(bookId)) return false;
  // Example: with attaching_ set to "b1", a query for "b1" waits and one for "b2" does not. With
  // no attach under way, building_ makes every book without a ready index wait.
  return attaching_ ? *attaching_ == bookId : building_;
}

void BookSearchService::detach() {
  // Any attach still suspended gives up when it resumes; attachEnded below then wakes the queries,
  // which find nothing on its way.
  ++generation_;
  index_->evict();
  attachedBook_.reset();
  attachedHash_.reset();
  publish("", false);
  attachEnded();
}

void BookSearchService::markBuilding() {
  building_ = true;
  // Republishes the book published last, so its flag goes false without changing which book is
  // reported.
  publish(publishedBook_, false);
}

asio::awaitable<Result<std::vector<AggregatedMatch>>> BookSearchService::query(std::string bookId,
                                                                               std::u16string query) {
  // Returns before anything else, so a blank query never waits on an attach.
  if (text::isBlank(query)) co_return std::vector<AggregatedMatch>{};
  auto self = shared_from_this();
  if (awaitingIndex(bookId)) {
    // Re-checked when attachEnded notifies; the wait ends once the book's index is ready or no
    // longer on its way.
    auto waitOp = attachWaiters_.wait([this, bookId] { return !awaitingIndex(bookId); });
    co_await std::move(waitOp);
  }
  auto op = index_->search(std::move(bookId), std::move(query));
  co_return co_await std::move(op);
}

bool BookSearchService::isReady(const std::string& bookId) const { return index_->isReady(bookId); }

layout::SearchHooks searchHooksFor(std::shared_ptr<BookSearchService> service, asio::any_io_executor executor) {
  layout::SearchHooks hooks;
  hooks.markBuilding = [service] { service->markBuilding(); };
  hooks.attachToBook = [service, executor](std::string bookId, std::string contentHash, std::string language,
                                           layout::SearchHooks::SentenceProvider all) {
    // Spawned detached on the core loop, so the hook returns at once; the coroutine owns the
    // moved-in arguments.
    asio::co_spawn(executor,
                   service->attachToBook(std::move(bookId), std::move(contentHash), std::move(language), std::move(all)),
                   asio::detached);
  };
  hooks.detach = [service] { service->detach(); };
  return hooks;
}

asio::awaitable<Result<std::vector<AggregatedMatch>>> runSearch(BookSearchService& service, std::string bookId,
                                                                std::u16string query, UsageRecorder record) {
  // Taken before the query is moved into the call; it counts UTF-16 units, so "hello" gives 5.
  const int queryLength = static_cast<int>(query.size());
  auto op = service.query(std::move(bookId), std::move(query));
  auto matches = co_await std::move(op);
  // Recorded only for a successful result; a failed search records nothing.
  if (matches && record) record("search-run", queryLength, static_cast<int>(matches->size()));
  co_return matches;
}

}  // namespace orlavin::search
