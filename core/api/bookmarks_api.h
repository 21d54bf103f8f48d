#pragma once
// Bookmarks of a book.

#include "core/api/wire.h"

namespace orlavin::api {

struct Bookmark {
  std::string id;
  std::string bookId;
  std::string userId;
  int page = 0;
  std::optional<std::string> label;
  std::optional<std::string> anchorText;
  std::optional<int> rawStart;
  std::string createdAt;
  bool operator==(const Bookmark&) const = default;
};
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Bookmark, id, bookId, userId, page, label, anchorText, rawStart,
                                                createdAt)

struct NewBookmark {
  int page = 0;
  std::string label;            // left out of the request when empty
  std::string anchorText;       // left out of the request when empty
  std::optional<int> rawStart;  // left out when absent
};

namespace bookmarks {

nlohmann::json createBody(const NewBookmark& bookmark);

asio::awaitable<Result<std::vector<Bookmark>>> listByBook(HttpClient& http, std::string bookId);
asio::awaitable<Result<Bookmark>> create(HttpClient& http, std::string bookId, NewBookmark bookmark);
// The same, named by `requestKey` (see kRequestKeyHeader).
asio::awaitable<Result<Bookmark>> create(HttpClient& http, std::string bookId, NewBookmark bookmark,
                                         std::string requestKey);
asio::awaitable<Result<void>> deleteById(HttpClient& http, std::string bookmarkId);

}  // namespace bookmarks
}  // namespace orlavin::api
