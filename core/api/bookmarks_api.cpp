/*
 * Builds the requests for a book's bookmarks and turns the replies into Bookmark records. Listing
 * and creating use the book's bookmarks path, while deleting uses the bookmark's own path. Listing
 * and creating return a failed request's error unchanged.
 */
#include "core/api/bookmarks_api.h"

namespace orlavin::api::bookmarks {

// Only page is always sent; an empty label or anchor text and an absent rawStart are left out, so
// {page 3, label ""} becomes {"page":3}.
nlohmann::json createBody(const NewBookmark& bookmark) {
  nlohmann::json body{{"page", bookmark.page}};
  if (!bookmark.label.empty()) body["label"] = bookmark.label;
  if (!bookmark.anchorText.empty()) body["anchorText"] = bookmark.anchorText;
  if (bookmark.rawStart) body["rawStart"] = *bookmark.rawStart;
  return body;
}

asio::awaitable<Result<std::vector<Bookmark>>> listByBook(HttpClient& http, std::string bookId) {
  const std::string path = "/api/v1/books/" + segment(bookId) + "/bookmarks";
  auto request = http.get(path);
  auto reply = co_await std::move(request);
  if (!reply) co_return reply.takeError();
  co_return decodeField<std::vector<Bookmark>>(*reply, "bookmarks", path);
}

asio::awaitable<Result<Bookmark>> create(HttpClient& http, std::string bookId, NewBookmark bookmark) {
  // Forwards an empty request key to the four-argument overload and awaits its result.
  auto op = create(http, std::move(bookId), std::move(bookmark), std::string());
  co_return co_await std::move(op);
}

asio::awaitable<Result<Bookmark>> create(HttpClient& http, std::string bookId, NewBookmark bookmark,
                                         std::string requestKey) {
  const std::string path = "/api/v1/books/" + segment(bookId) + "/bookmarks";
  std::optional<nlohmann::json> body = createBody(bookmark);
  // requestKeyOptions builds the request options from the key, which is empty when called through
  // the three-argument create.
  auto send = http.post(path, std::move(body), requestKeyOptions(requestKey));
  auto reply = co_await std::move(send);
  if (!reply) co_return reply.takeError();
  // The reply's bookmark field becomes the result, and a decoding failure is returned as the
  // error.
  co_return decodeField<Bookmark>(*reply, "bookmark", path);
}

asio::awaitable<Result<void>> deleteById(HttpClient& http, std::string bookmarkId) {
  auto request = http.del("/api/v1/bookmarks/" + segment(bookmarkId));
  co_return ignoreReply(co_await std::move(request));
}

}  // namespace orlavin::api::bookmarks
