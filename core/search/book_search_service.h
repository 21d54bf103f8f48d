#pragma once
// The search service of the open book, the one entry point the rest of the core uses: the
// pagination run attaches it once a book's sentence cache is ready, marks it building during
// a re-layout and detaches it when the reader closes; the search bar queries it. It is the
// only writer of the reader's `searchIndexReady` flag, which it publishes through the
// callback given at creation.
//
// A query never answers "nothing" only because the index is not there yet: while a book is
// being prepared (marked building and not attached since) or attached, a query for a book
// whose index is not ready waits until that attach ends, then asks the index (which itself
// waits for a build under way). A detach wakes every waiting query, which then answers an
// empty list; so does an attach that fails.
//
// Lives on the core loop: create it with the loop's executor and call every member there.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "core/layout/reader_controller.h"
#include "core/layout/wait_list.h"
#include "core/registry/ports.h"
#include "core/search/worker_search_index.h"

namespace orlavin::search {

class BookSearchService final : public SearchService, public std::enable_shared_from_this<BookSearchService> {
 public:
  // Called with the attached book (empty when none) and whether its index is ready.
  using ReadyPublisher = std::function<void(const std::string& bookId, bool ready)>;
  using SentenceProvider = layout::SearchHooks::SentenceProvider;

  BookSearchService(std::shared_ptr<SearchIndex> index, ReadyPublisher publish);

  // Builds or restores the book's index; publishes false at once (unless the book is already
  // ready) and true when the index is ready. Failures are logged and leave the flag false.
  asio::awaitable<void> attachToBook(std::string bookId, std::string contentHash, std::string language,
                                     SentenceProvider sentences);
  void detach();
  // A book is being (re)laid out: the flag goes false while an existing index keeps
  // answering, and queries for a book without a ready index wait for the next attach.
  void markBuilding();
  // Blank query → empty list. Waits while the book's index is on its way (see above).
  asio::awaitable<Result<std::vector<AggregatedMatch>>> query(std::string bookId, std::u16string query);
  bool isReady(const std::string& bookId) const;

  const std::optional<std::string>& attachedBook() const { return attachedBook_; }
  const std::optional<std::string>& attachedContentHash() const { return attachedHash_; }
  bool published() const { return published_; }
  const std::string& publishedBook() const { return publishedBook_; }
  // Counts attach calls: page numbers may have changed with each one.
  long long attachCount() const { return attachCount_; }

 private:
  void publish(const std::string& bookId, bool ready);
  // An attach came to an end (ready, failed or given up): waiting queries look again.
  void attachEnded();
  // Whether a query for `bookId` should wait: its index is not ready and is on its way.
  bool awaitingIndex(const std::string& bookId) const;

  std::shared_ptr<SearchIndex> index_;
  ReadyPublisher publish_;
  std::optional<std::string> attachedBook_;
  std::optional<std::string> attachedHash_;
  std::string publishedBook_;
  bool published_ = false;
  long long attachCount_ = 0;
  long long generation_ = 0;  // a newer attach or a detach makes an older attach stop
  std::optional<std::string> attaching_;  // the book of the attach under way
  bool building_ = false;                 // marked building, not attached or detached since
  layout::WaitList attachWaiters_;        // queries waiting for an attach to end
};

// What a run of the reader calls, bound to `service`. `executor` is the core loop, where
// attaching runs.
layout::SearchHooks searchHooksFor(std::shared_ptr<BookSearchService> service, asio::any_io_executor executor);

// Records the usage event of one search ("search-run" with the query's length in UTF-16 units
// and the number of matches).
using UsageRecorder = std::function<void(std::string_view type, int queryLength, int hits)>;

// The search bar's search: the service's query plus the "search-run" usage event.
asio::awaitable<Result<std::vector<AggregatedMatch>>> runSearch(BookSearchService& service, std::string bookId,
                                                                std::u16string query,
                                                                UsageRecorder record = {});

}  // namespace orlavin::search
