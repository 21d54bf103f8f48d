#pragma once
// The pagination of one open book: its compiled sentences with page numbers, served from the
// local database when a current pagination is stored ("ready"), or from memory while one is
// being computed ("building"), with waits for pages and sentences not computed yet. A
// finished pagination is committed in one transaction; until then the stored one stays as
// it was, so readers see the old pagination or the new one, never half of one. Only one
// layout is stored per content hash.
//
// Everything runs on the core loop. Listeners are called synchronously, in registration
// order, inside appendSentence and state changes.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>

#include "core/base/result.h"
#include "core/layout/listeners.h"
#include "core/layout/page.h"
#include "core/layout/wait_list.h"
#include "core/registry/ports.h"
#include "core/text/cached_sentence.h"

namespace orlavin::layout {

enum class CacheState { Building, Ready };
std::string_view cacheStateName(CacheState state);  // "building", "ready"

// The read side of a pagination, as the reader uses it.
class SentenceCacheReader {
 public:
  virtual ~SentenceCacheReader() = default;

  virtual CacheState state() const = 0;
  virtual std::optional<int> totalPages() const = 0;
  virtual asio::awaitable<Result<Page>> getPage(int pageNumber) = 0;
  // The page once it can be served: at once when ready; otherwise after a sentence of a later
  // page was appended or the pagination became ready.
  virtual asio::awaitable<Result<Page>> awaitPage(int pageNumber) = 0;
  virtual asio::awaitable<Result<text::CachedSentence>> getSentenceByIdx(int sentenceIdx) = 0;
  virtual asio::awaitable<Result<std::vector<text::CachedSentence>>> getAllSentences() = 0;
  virtual asio::awaitable<Result<PageIndex>> getPageBoundaries() = 0;
  // Fails only when the cache was closed before becoming ready.
  virtual asio::awaitable<Result<void>> awaitReady() = 0;
  virtual asio::awaitable<Result<text::CachedSentence>> awaitSentence(int sentenceIdx) = 0;
  virtual Subscription onSentenceAppended(std::function<void(const text::CachedSentence&)> listener) = 0;
  virtual Subscription onStateChanged(std::function<void(const CacheState&)> listener) = 0;
  // The stored pagination's layout, or none.
  virtual std::optional<LayoutKey> getCurrentLayoutKey() const = 0;
};

class SentenceCacheService final : public SentenceCacheReader {
 public:
  SentenceCacheService(std::shared_ptr<SentenceStore> store, std::string contentHash);
  ~SentenceCacheService() override;

  const std::string& contentHash() const { return contentHash_; }

  // Reads the stored meta record: a pagination of the current versions makes the cache
  // ready (whatever its layout); one of older versions is deleted, and the cache stays
  // building.
  asio::awaitable<Result<void>> init();

  // A laid-out sentence of the pagination being computed (replacing one of the same index).
  void appendSentence(text::CachedSentence sentence);
  // Commits the computed pagination for `layoutKey` in one transaction, then becomes ready.
  // On failure nothing changes and the cache stays building.
  asio::awaitable<Result<void>> notifyComputeComplete(int totalPages, LayoutKey layoutKey);
  // A new layout is being computed: building again, with an empty building map. The stored
  // rows keep their page numbers until the commit.
  void markRepaginating();
  // The run that owns the cache is over: every waiter stops waiting with an error.
  void close();

  CacheState state() const override { return state_; }
  std::optional<int> totalPages() const override { return totalPages_; }
  asio::awaitable<Result<Page>> getPage(int pageNumber) override;
  asio::awaitable<Result<Page>> awaitPage(int pageNumber) override;
  asio::awaitable<Result<text::CachedSentence>> getSentenceByIdx(int sentenceIdx) override;
  asio::awaitable<Result<std::vector<text::CachedSentence>>> getAllSentences() override;
  asio::awaitable<Result<PageIndex>> getPageBoundaries() override;
  asio::awaitable<Result<void>> awaitReady() override;
  asio::awaitable<Result<text::CachedSentence>> awaitSentence(int sentenceIdx) override;
  Subscription onSentenceAppended(std::function<void(const text::CachedSentence&)> listener) override;
  Subscription onStateChanged(std::function<void(const CacheState&)> listener) override;
  std::optional<LayoutKey> getCurrentLayoutKey() const override;

  std::size_t buildingSize() const { return building_.size(); }

 private:
  void setState(CacheState state);
  static Error closedError();

  std::shared_ptr<SentenceStore> store_;
  std::string contentHash_;
  CacheState state_ = CacheState::Building;
  std::optional<int> totalPages_;
  std::optional<SentenceStore::RealMeta> meta_;
  std::map<int, text::CachedSentence> building_;
  std::map<int, std::set<int>> buildingPages_;  // page → sentence indices in the building map
  int highestPageAppended_ = 0;
  ListenerList<text::CachedSentence> sentenceListeners_;
  ListenerList<CacheState> stateListeners_;
  WaitList waiters_;
};

}  // namespace orlavin::layout
