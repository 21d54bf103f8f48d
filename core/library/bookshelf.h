#pragma once
// The shelf's operations behind the home screen and the book settings page, and the cloud
// library as a destination of the import pipelines.
//
// Today both speak to the cloud directly; device-only books arrive with the offline-first
// books repository, which offers the same operations.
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

namespace orlavin::library {

// The cloud library. The signed-in user comes from `currentUserId` (the account's last known
// user, so it answers offline too). Device-only books are refused until the local books
// repository exists.
class CloudLibraryBackend final : public LibraryBackend {
 public:
  using UserIdFn = std::function<asio::awaitable<Result<std::optional<std::string>>>()>;
  CloudLibraryBackend(net::HttpClient& http, UserIdFn currentUserId);

  asio::awaitable<Result<nlohmann::json>> postCreateBook(nlohmann::json body, int timeoutMs) override;
  asio::awaitable<Result<std::optional<std::string>>> currentUserId() override;
  asio::awaitable<Result<std::string>> createLocalOnlyBook(std::string userId, LocalOnlyBookInput input) override;

 private:
  net::HttpClient& http_;
  UserIdFn currentUserId_;
};

// The shelf payload: books (each marked "cloud" unless already marked), total, language counts.
asio::awaitable<Result<api::ShelfPage>> loadBookshelf(net::HttpClient& http, api::ShelfQuery query);

// True on success. A failure is logged as "[bookshelf] «operation» non-ok" with the status, or
// "[bookshelf] «operation» failed". A title that is empty after trimming is refused without a
// request.
asio::awaitable<bool> deleteBook(net::HttpClient& http, std::string bookId);
asio::awaitable<bool> renameBook(net::HttpClient& http, std::string bookId, std::string title);
asio::awaitable<bool> updateBookMetadata(net::HttpClient& http, api::MetadataUpdate update);

// The book's detail without marking it as read; nothing (logged) when it cannot be loaded and
// nothing silently when cancelled.
asio::awaitable<std::optional<api::Book>> loadBookMetadata(net::HttpClient& http, std::string bookId,
                                                           std::optional<net::CancelToken> cancel);

}  // namespace orlavin::library
