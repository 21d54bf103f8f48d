#pragma once
// The search index as the core loop sees it: drives the search worker, restores a book's
// index from the search-index store when one is saved for its content hash and format
// version, and saves it after a build.
//
// One slot, like the worker's: the book being built or ready. Replacing or evicting the slot
// wakes everything waiting on it, so no search waits forever; a search for another book, or
// one whose slot was replaced while it waited, answers an empty list.
//
// Lives on the core loop: create it with the loop's executor and call every member there.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "core/base/result.h"
#include "core/layout/wait_list.h"
#include "core/search/search_worker.h"
#include "core/store/search_index_store.h"
#include "core/store/unique_function.h"

namespace orlavin::search {

// The stored index format; raise it whenever tokenisation, index options or the sections
// change, which leaves every stored index unread.
inline constexpr int kSearchIndexVersion = 1;

class SearchIndex {
 public:
  virtual ~SearchIndex() = default;
  virtual bool isReady(const std::string& bookId) const = 0;
  virtual asio::awaitable<Result<void>> build(std::string bookId, std::vector<text::CachedSentence> sentences,
                                              std::string language, std::string contentHash) = 0;
  // Blank query → empty list, without reaching the worker.
  virtual asio::awaitable<Result<std::vector<AggregatedMatch>>> search(std::string bookId, std::u16string query,
                                                                       int maxHits = kDefaultMaxHits) = 0;
  virtual void evict() = 0;
};

class WorkerSearchIndex final : public SearchIndex, public std::enable_shared_from_this<WorkerSearchIndex> {
 public:
  // `store` may be null (nothing is restored or saved).
  static std::shared_ptr<WorkerSearchIndex> create(asio::any_io_executor executor,
                                                   std::shared_ptr<SearchIndexStore> store);
  ~WorkerSearchIndex() override;

  bool isReady(const std::string& bookId) const override;
  asio::awaitable<Result<void>> build(std::string bookId, std::vector<text::CachedSentence> sentences,
                                      std::string language, std::string contentHash) override;
  asio::awaitable<Result<std::vector<AggregatedMatch>>> search(std::string bookId, std::u16string query,
                                                               int maxHits = kDefaultMaxHits) override;
  void evict() override;

  // For tests: the worker messages sent so far, by kind ("build", "restore", "search", "evict").
  const std::map<std::string, int>& sentCounts() const { return sent_; }
  // For tests: the worker is stopped as if it had died with this message.
  void simulateWorkerDeath(std::string message);

 private:
  struct Slot {
    std::string bookId;
    std::string contentHash;
    std::string language;
    bool ready = false;
    std::optional<Error> failure;
    layout::WaitList waiters;
  };
  WorkerSearchIndex(asio::any_io_executor executor, std::shared_ptr<SearchIndexStore> store);
  void send(ToWorker message);
  void onReply(FromWorker reply);
  void dropSlot();
  void workerDied(const std::string& message);

  asio::any_io_executor executor_;
  std::shared_ptr<SearchIndexStore> store_;
  std::unique_ptr<SearchWorker> worker_;
  std::shared_ptr<Slot> slot_;
  long long nextRequestId_ = 0;
  std::map<long long, store::UniqueFunction<void(Result<std::vector<AggregatedMatch>>)>> pending_;
  std::map<std::string, int> sent_;
};

}  // namespace orlavin::search
