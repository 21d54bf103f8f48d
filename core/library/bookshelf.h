#pragma once
// The shelf's operations behind the home screen and the book settings page, and the cloud
// library as a destination of the import pipelines.
//
// The shelf's operations go through the offline-first books repository: the shelf merges
// device-only books, and their rename, edit and removal stay on this device.
//
// Threading: the core loop.

#include <functional>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>

#include "core/api/books_api.h"
#include "core/library/library_backend.h"
#include "core/net/cancel_token.h"
#include "core/net/http_client.h"
#include "core/sync/books_repository.h"

namespace orlavin::library {

// Where the shelf's operations go. The repository must outlive the operations.
struct BooksAccess {
  sync::HybridBooksRepository& repository;
};

// The cloud library, and device-only books in the books repository. The signed-in user comes
// from `currentUserId` (the account's last known user, so it answers offline too). The create
// request is sent here rather than through the repository because it needs its own time-out.
class CloudLibraryBackend final : public LibraryBackend {
 public:
  using UserIdFn = std::function<asio::awaitable<Result<std::optional<std::string>>>()>;
  using RepositoryFn = std::function<sync::HybridBooksRepository*()>;
  CloudLibraryBackend(net::HttpClient& http, UserIdFn currentUserId, RepositoryFn repository = nullptr);

  asio::awaitable<Result<nlohmann::json>> postCreateBook(nlohmann::json body, int timeoutMs) override;
  asio::awaitable<Result<std::optional<std::string>>> currentUserId() override;
  asio::awaitable<Result<std::string>> createLocalOnlyBook(std::string userId, LocalOnlyBookInput input) override;

 private:
  net::HttpClient& http_;
  UserIdFn currentUserId_;
  RepositoryFn repository_;
};

// The shelf payload: books (each marked "cloud" unless already marked), total, language counts.
asio::awaitable<Result<api::ShelfPage>> loadBookshelf(BooksAccess books, api::ShelfQuery query);

// True on success. A failure is logged as "[bookshelf] «operation» non-ok" with the status, or
// "[bookshelf] «operation» failed". A title that is empty after trimming is refused without a
// request.
asio::awaitable<bool> deleteBook(BooksAccess books, std::string bookId);
asio::awaitable<bool> renameBook(BooksAccess books, std::string bookId, std::string title);
asio::awaitable<bool> updateBookMetadata(BooksAccess books, api::MetadataUpdate update);

// The book's detail without marking it as read; nothing (logged) when it cannot be loaded and
// nothing silently when cancelled.
asio::awaitable<std::optional<api::Book>> loadBookMetadata(BooksAccess books, std::string bookId,
                                                           std::optional<net::CancelToken> cancel);

}  // namespace orlavin::library
