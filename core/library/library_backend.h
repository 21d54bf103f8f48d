#pragma once
// Where an imported book goes: the cloud library, or the local database for a book kept on
// this device only. The import pipelines talk to this interface so that the same steps serve
// the cloud client today and the offline-first books repository once it takes over.
//
// Threading: every operation runs on the core loop.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/base/result.h"
#include "core/formats/parse_result.h"

namespace orlavin::library {

// A book for this device only. No cover is kept for such a book.
struct LocalOnlyBookInput {
  std::string title;
  std::optional<std::string> author;
  std::string language;
  std::u16string content;  // the raw content
  std::string contentHash;
  std::vector<BookTocEntry> toc;
  std::optional<std::string> isbn;
};

class LibraryBackend {
 public:
  virtual ~LibraryBackend() = default;

  // Sends the create-book request; resolves with the cloud's JSON reply, or an HTTP error
  // (status and body set) when the cloud refuses it.
  virtual asio::awaitable<Result<nlohmann::json>> postCreateBook(nlohmann::json body, int timeoutMs) = 0;

  // The signed-in user's identifier, nothing without one.
  virtual asio::awaitable<Result<std::optional<std::string>>> currentUserId() = 0;

  // Stores a device-only book for `userId`; resolves with its "local_…" identifier.
  virtual asio::awaitable<Result<std::string>> createLocalOnlyBook(std::string userId, LocalOnlyBookInput input) = 0;
};

}  // namespace orlavin::library
