#pragma once
// The offline-first bookmarks of a book: table `hybrid_bookmarks` mirrors the cloud, plus the
// bookmarks made while the cloud could not be reached ("temp_" ids, waiting in the outbox).
//
// Reads ask the cloud first and fall back to the table on any failure; a create asks the
// cloud first and is kept locally only when the cloud cannot be reached (a refusal is passed
// on: a failure must never look saved); a delete is a local tombstone plus an outbox entry.
//
// Threading: the core loop. `ctx`'s references must outlive the repository.

#include <asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/api/bookmarks_api.h"
#include "core/registry/ports.h"
#include "core/sync/outbox_processor.h"
#include "core/sync/sync_support.h"

namespace orlavin::sync {

// What the cloud gave a bookmark created offline.
struct BookmarkIds {
  std::string id;
  std::string userId;
  std::string createdAt;
};

class HybridBookmarksRepository final : public BookmarksRepository {
 public:
  explicit HybridBookmarksRepository(SyncContext ctx) : ctx_(std::move(ctx)) {}

  asio::awaitable<Result<std::vector<api::Bookmark>>> listByBook(std::string bookId);
  asio::awaitable<Result<api::Bookmark>> create(std::string bookId, api::NewBookmark body);
  asio::awaitable<Result<void>> deleteById(std::string bookmarkId);

  // bookmarks:create and bookmarks:delete.
  void registerSyncHandlers(OutboxProcessor& processor);

  // Told, on the core loop, when the replay of an offline create has given the bookmark its
  // cloud id (the local row already carries it), so that lists held in memory follow the swap.
  // Returns the id to pass to removeIdListener; a listener removed while the list is being
  // called is not called.
  using IdListener = std::function<void(const std::string& tempId, const BookmarkIds& adopted)>;
  std::uint64_t addIdListener(IdListener listener);
  void removeIdListener(std::uint64_t id);

 private:
  asio::awaitable<Result<void>> replayCreate(OutboxEntry entry);
  asio::awaitable<Result<void>> replayDelete(OutboxEntry entry);

  SyncContext ctx_;
  std::uint64_t nextListenerId_ = 1;
  std::map<std::uint64_t, IdListener> idListeners_;
};

}  // namespace orlavin::sync
