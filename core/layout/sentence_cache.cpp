/*
 * Serves one book's paginated sentences in one of two ways. Once a pagination of the current
 * sanitizer and pagination versions is committed (ready), they come from the store; while one is
 * being computed (building), they come from the in-memory building map. init picks the starting
 * state from the stored meta, appendSentence fills the building map and its page index,
 * notifyComputeComplete commits the map and turns ready, and markRepaginating returns to building.
 * Each append and state change wakes the wait list, whose predicates resume the await calls, and
 * close makes pending waits fail.
 */
#include "core/layout/sentence_cache.h"

#include "core/layout/layout_versions.h"

namespace orlavin::layout {

std::string_view cacheStateName(CacheState state) { return state == CacheState::Ready ? "ready" : "building"; }

SentenceCacheService::SentenceCacheService(std::shared_ptr<SentenceStore> store, std::string contentHash)
    : store_(std::move(store)), contentHash_(std::move(contentHash)) {}

SentenceCacheService::~SentenceCacheService() { close(); }

Error SentenceCacheService::closedError() { return Error::of("sentenceCache: closed"); }

// With no stored meta, the cache stays building and nothing is deleted. Meta of both current
// versions makes it ready. Meta of any other version has every row of this hash deleted, and the
// cache stays building. Store failures are returned unchanged.
asio::awaitable<Result<void>> SentenceCacheService::init() {
  auto metaOp = store_->getRealMeta(contentHash_);
  auto meta = co_await std::move(metaOp);
  if (!meta) co_return meta.takeError();
  if (meta.value() && meta.value()->sanitizerVersion == kSanitizerVersion &&
      meta.value()->paginationVersion == kPaginationVersion) {
    meta_ = meta.value();
    totalPages_ = meta_->totalPages;
    setState(CacheState::Ready);
  } else if (meta.value()) {
    auto deleteOp = store_->deleteAll(contentHash_);
    Result<void> deleted = co_await std::move(deleteOp);
    if (!deleted) co_return deleted;
  }
  co_return success();
}

void SentenceCacheService::appendSentence(text::CachedSentence sentence) {
  const int idx = sentence.sentenceIdx;
  const int page = sentence.pageNumber;
  // A sentence appended again may land on another page, so it is removed from its old page's set
  // first; otherwise getPage of the old page would still include it.
  if (auto old = building_.find(idx); old != building_.end()) buildingPages_[old->second.pageNumber].erase(idx);
  buildingPages_[page].insert(idx);
  // Never lowered by an append; awaitPage treats a page as complete once a later page has been
  // appended.
  highestPageAppended_ = std::max(highestPageAppended_, page);
  auto [it, inserted] = building_.insert_or_assign(idx, std::move(sentence));
  sentenceListeners_.notify(it->second);
  waiters_.notify();
}

// Rows go out in ascending sentence index, the map's order. Memory changes only after the commit
// succeeds, so a failed commit keeps the building map and the building state for a retry.
asio::awaitable<Result<void>> SentenceCacheService::notifyComputeComplete(int totalPages, LayoutKey layoutKey) {
  std::vector<SentenceStore::CachedSentence> rows;
  rows.reserve(building_.size());
  for (const auto& [idx, sentence] : building_) rows.push_back(toStoreSentence(sentence));
  auto commitOp = store_->commit(contentHash_, std::move(rows), layoutKey, kSanitizerVersion, kPaginationVersion);
  Result<void> committed = co_await std::move(commitOp);
  if (!committed) co_return committed;
  meta_ = SentenceStore::RealMeta{contentHash_, totalPages, std::move(layoutKey), kSanitizerVersion, kPaginationVersion};
  totalPages_ = totalPages;
  building_.clear();
  buildingPages_.clear();
  highestPageAppended_ = 0;
  setState(CacheState::Ready);
  co_return success();
}

// A no-op while already building, so sentences appended since the last reset survive. Meta and
// total are left alone: getCurrentLayoutKey and totalPages keep reporting the stored pagination
// until the next commit.
void SentenceCacheService::markRepaginating() {
  if (state_ == CacheState::Building) return;
  building_.clear();
  buildingPages_.clear();
  highestPageAppended_ = 0;
  setState(CacheState::Building);
}

void SentenceCacheService::close() { waiters_.close(); }

// Assigned before notifying, so listeners and wait predicates see the new state.
void SentenceCacheService::setState(CacheState state) {
  state_ = state;
  stateListeners_.notify(state);
  waiters_.notify();
}

// When ready, the page is read from the store, and an empty result is left to buildPage. When
// building, the page is assembled from the map in ascending sentence-index order, and a page with
// no members is reported as not yet computed.
asio::awaitable<Result<Page>> SentenceCacheService::getPage(int pageNumber) {
  if (state_ == CacheState::Ready) {
    auto op = store_->getRealByPage(contentHash_, pageNumber);
    auto rows = co_await std::move(op);
    if (!rows) co_return rows.takeError();
    std::vector<text::CachedSentence> sentences;
    sentences.reserve(rows->size());
    for (auto& row : rows.value()) sentences.push_back(fromStoreSentence(std::move(row)));
    co_return buildPage(pageNumber, std::move(sentences));
  }
  auto members = buildingPages_.find(pageNumber);
  if (members == buildingPages_.end() || members->second.empty()) {
    co_return Error::of("sentenceCache: page " + std::to_string(pageNumber) + " not yet computed");
  }
  std::vector<text::CachedSentence> sentences;
  for (int idx : members->second) sentences.push_back(building_.at(idx));
  co_return buildPage(pageNumber, std::move(sentences));
}

// During building, the last page appended may still grow. With pages 1, 1, 2 appended,
// awaitPage(2) resumes only when a sentence of page 3 arrives or the cache turns ready.
asio::awaitable<Result<Page>> SentenceCacheService::awaitPage(int pageNumber) {
  if (state_ != CacheState::Ready) {
    auto waitOp = waiters_.wait(
        [this, pageNumber] { return state_ == CacheState::Ready || highestPageAppended_ > pageNumber; });
    if (!co_await std::move(waitOp)) co_return closedError();
  }
  auto op = getPage(pageNumber);
  co_return co_await std::move(op);
}

// When ready, only the store is consulted; when building, only the map is. Neither falls back to
// the other.
asio::awaitable<Result<text::CachedSentence>> SentenceCacheService::getSentenceByIdx(int sentenceIdx) {
  if (state_ == CacheState::Ready) {
    auto op = store_->getRealSentence(contentHash_, sentenceIdx);
    auto row = co_await std::move(op);
    if (!row) co_return row.takeError();
    if (!row.value()) {
      co_return Error::of("sentenceCache: sentence " + std::to_string(sentenceIdx) + " not in real store");
    }
    co_return fromStoreSentence(std::move(*row.value()));
  }
  auto it = building_.find(sentenceIdx);
  if (it == building_.end()) {
    co_return Error::of("sentenceCache: sentence " + std::to_string(sentenceIdx) + " not yet computed");
  }
  co_return it->second;
}

// Both whole-book reads need a committed pagination; during building they fail at once instead of
// waiting.
asio::awaitable<Result<std::vector<text::CachedSentence>>> SentenceCacheService::getAllSentences() {
  if (state_ != CacheState::Ready) co_return Error::of("sentenceCache: getAllSentences requires cache state ready");
  auto op = store_->getRealAll(contentHash_);
  auto rows = co_await std::move(op);
  if (!rows) co_return rows.takeError();
  std::vector<text::CachedSentence> out;
  out.reserve(rows->size());
  for (auto& row : rows.value()) out.push_back(fromStoreSentence(std::move(row)));
  co_return out;
}

asio::awaitable<Result<PageIndex>> SentenceCacheService::getPageBoundaries() {
  if (state_ != CacheState::Ready) co_return Error::of("sentenceCache: getPageBoundaries requires cache state ready");
  auto op = store_->getPageBoundaries(contentHash_);
  auto boundaries = co_await std::move(op);
  if (!boundaries) co_return boundaries.takeError();
  co_return PageIndex{std::move(boundaries).value()};
}

asio::awaitable<Result<void>> SentenceCacheService::awaitReady() {
  auto waitOp = waiters_.wait([this] { return state_ == CacheState::Ready; });
  if (!co_await std::move(waitOp)) co_return closedError();
  co_return success();
}

// Unlike a page, a sentence is complete once appended, so its presence in the map ends the wait;
// after ready, the store decides whether the index exists.
asio::awaitable<Result<text::CachedSentence>> SentenceCacheService::awaitSentence(int sentenceIdx) {
  auto waitOp = waiters_.wait(
      [this, sentenceIdx] { return state_ == CacheState::Ready || building_.contains(sentenceIdx); });
  if (!co_await std::move(waitOp)) co_return closedError();
  auto op = getSentenceByIdx(sentenceIdx);
  co_return co_await std::move(op);
}

Subscription SentenceCacheService::onSentenceAppended(std::function<void(const text::CachedSentence&)> listener) {
  return sentenceListeners_.subscribe(std::move(listener));
}

Subscription SentenceCacheService::onStateChanged(std::function<void(const CacheState&)> listener) {
  return stateListeners_.subscribe(std::move(listener));
}

// Set by init on a current pagination or by a successful commit; markRepaginating keeps the old
// key.
std::optional<LayoutKey> SentenceCacheService::getCurrentLayoutKey() const {
  if (!meta_) return std::nullopt;
  return meta_->layoutKey;
}

}  // namespace orlavin::layout
