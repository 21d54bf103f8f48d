#pragma once
// The offline-first books (table `hybrid_books`): the cached copy of every cloud book opened
// here, so that it opens again without the cloud, and the books that live only on this device
// ("local_" ids, `server_id` null; the row is the book and nothing about it is queued).
//
// Rows are read for the signed-in user only. For a device-only book, renaming, editing and
// removing act on its row (removal also drops its cached sentences, search sections and
// settings); for a cloud book they go to the cloud, and a successful removal drops the
// cached copy too. Either way the book's queued positions and settings go with it.
//
// Threading: the core loop. `ctx`'s references must outlive the repository.

#include <asio/awaitable.hpp>

#include <optional>
#include <string>
#include <vector>

#include "core/api/books_api.h"
#include "core/registry/ports.h"
#include "core/sync/outbox_processor.h"
#include "core/sync/sync_support.h"

namespace orlavin::sync {

// A book imported for this device only.
struct LocalOnlyBookInput {
  std::string title;
  std::optional<std::string> author;
  std::string language;
  std::string content;
  std::string contentHash;
  nlohmann::json toc = nlohmann::json::array();  // [{level, title, charOffset?}]
  std::optional<std::string> isbn;
};

class HybridBooksRepository final : public BooksRepository {
 public:
  explicit HybridBooksRepository(SyncContext ctx) : ctx_(std::move(ctx)) {}

  // The cloud's page followed by every device-only book (newest first, unfiltered); offline,
  // the device-only books alone.
  asio::awaitable<Result<api::ShelfPage>> loadShelf(api::ShelfQuery query);
  asio::awaitable<Result<api::BookDetail>> loadDetail(std::string bookId, api::Touch touch,
                                                      api::HttpRequestOptions options);
  // Writes the position into the book's row and queues it for the cloud (cloud books only).
  asio::awaitable<Result<void>> saveProgress(api::ProgressUpdate update);
  // The unload-time send of a position: the cloud's fire-and-forget send for a cloud book.
  bool saveProgressBeacon(const api::ProgressUpdate& update);
  asio::awaitable<Result<void>> rename(std::string bookId, std::string title);
  asio::awaitable<Result<void>> updateMetadata(api::MetadataUpdate update);
  asio::awaitable<Result<api::CreatedBook>> createFromUpload(api::CreateBookRequest request);
  asio::awaitable<Result<void>> remove(std::string bookId);
  asio::awaitable<Result<std::string>> createLocalOnlyBook(LocalOnlyBookInput input, std::string userId);

  // books:saveProgress.
  void registerSyncHandlers(OutboxProcessor& processor);

 private:
  asio::awaitable<Result<void>> replaySaveProgress(OutboxEntry entry);
  asio::awaitable<Result<bool>> isLocalOnly(std::string bookId, std::string userId);
  asio::awaitable<Result<void>> forgetBook(std::string bookId);

  SyncContext ctx_;
};

}  // namespace orlavin::sync
