/*
 * Builds the requests on the signed-in user's book collection and decodes their replies. Reads (a
 * shelf page, one book's detail) are GETs with a query. Progress, rename and metadata changes are
 * PUTs of a JSON body whose action field names the operation; creation is a POST and removal a
 * DELETE with the id in the query. saveProgress awaits the reply, while saveProgressBeacon only
 * queues a POST of the same body and reports whether it was queued. Creation and metadata changes
 * turn a 409 into AlreadyExists.
 */
#include "core/api/books_api.h"

namespace orlavin::api::books {

namespace {

constexpr std::string_view kBooks = "/api/v1/users/me/books";

}  // namespace

std::string shelfPath(const ShelfQuery& query) {
  net::FormQuery q;
  // page, pageSize and sort always go out in this order, so page 2, pageSize 20, sort "recent" and
  // q "war" give page=2, pageSize=20, sort=recent, q=war.
  q.add("page", std::to_string(query.page)).add("pageSize", std::to_string(query.pageSize)).add("sort", query.sort);
  if (!query.q.empty()) q.add("q", query.q);
  // A lang of "all" means no filter, so it is dropped just like an unset or empty one.
  if (query.lang && !query.lang->empty() && *query.lang != "all") q.add("lang", *query.lang);
  return q.appendTo(std::string(kBooks));
}

nlohmann::json progressBody(const ProgressUpdate& update) {
  // Every key is always present, rawStart included even when it has no value.
  return {{"action", "saveProgress"},
          {"bookId", update.bookId},
          {"anchorText", update.anchorText},
          {"progress", update.progress},
          {"rawStart", update.rawStart}};
}

asio::awaitable<Result<ShelfPage>> loadShelf(HttpClient& http, ShelfQuery query) {
  const std::string path = shelfPath(query);
  auto request = http.get(path);
  auto reply = co_await std::move(request);
  if (!reply) co_return reply.takeError();
  co_return decode<ShelfPage>(*reply, path);
}

asio::awaitable<Result<BookDetail>> loadDetail(HttpClient& http, std::string bookId, Touch touch,
                                               HttpRequestOptions options) {
  // The book is picked by an id query on the collection path, not by a path of its own; touch=1 is
  // added only for Touch::Yes.
  std::string path = std::string(kBooks) + "?id=" + segment(bookId);
  if (touch == Touch::Yes) path += "&touch=1";
  auto request = http.get(path, std::move(options));
  auto reply = co_await std::move(request);
  if (!reply) co_return reply.takeError();
  co_return decode<BookDetail>(*reply, path);
}

asio::awaitable<Result<BookDetail>> loadDetail(HttpClient& http, std::string bookId, Touch touch) {
  // Not a coroutine: it hands back the four-argument overload's awaitable directly, with default
  // request options.
  return loadDetail(http, std::move(bookId), touch, HttpRequestOptions{});
}

asio::awaitable<Result<void>> saveProgress(HttpClient& http, ProgressUpdate update) {
  auto request = http.put(std::string(kBooks), progressBody(update));
  co_return ignoreReply(co_await std::move(request));
}

// The result only says whether the send was queued, never whether the cloud stored the progress.
bool saveProgressBeacon(HttpClient& http, const ProgressUpdate& update) {
  // The cloud takes saveProgress by POST as well, which is all an unload-time send can do.
  return http.beacon(std::string(kBooks), progressBody(update));
}

asio::awaitable<Result<void>> rename(HttpClient& http, std::string bookId, std::string title) {
  nlohmann::json body{{"action", "rename"}, {"bookId", bookId}, {"title", title}};
  auto request = http.put(std::string(kBooks), std::move(body));
  co_return ignoreReply(co_await std::move(request));
}

asio::awaitable<Result<void>> updateMetadata(HttpClient& http, MetadataUpdate update) {
  nlohmann::json body{{"action", "metadata"}, {"bookId", update.bookId}};
  if (update.title) body["title"] = *update.title;
  if (update.author) body["author"] = *update.author;
  if (update.language) body["language"] = *update.language;
  if (update.isbn) body["isbn"] = *update.isbn;
  auto request = http.put(std::string(kBooks), std::move(body));
  auto reply = co_await std::move(request);
  // A 409 here is an ISBN another book of the library already has.
  if (!reply && reply.error().status == 409) co_return reply.takeError().withCode(ErrorCode::AlreadyExists);
  co_return ignoreReply(std::move(reply));
}

asio::awaitable<Result<CreatedBook>> createFromUpload(HttpClient& http, CreateBookRequest request) {
  nlohmann::json body{{"action", "create"},
                      {"title", request.title},
                      {"author", request.author},
                      {"language", request.language},
                      {"text", std::move(request.text)},
                      {"contentHash", request.contentHash},
                      {"toc", std::move(request.toc)},
                      {"isbn", request.isbn}};
  // The cover fields go together. With cover bytes but no type, the type defaults to image/jpeg
  // and the extension to an empty string. Without bytes, none of the three is sent.
  if (request.cover) {
    body["cover"] = std::move(*request.cover);
    body["coverMime"] = request.coverMime.value_or("image/jpeg");
    body["coverExt"] = request.coverExt.value_or("");
  }
  auto posting = http.post(std::string(kBooks), std::move(body));
  auto reply = co_await std::move(posting);
  // A 409 here is a book already in the library (the same ISBN).
  if (!reply && reply.error().status == 409) co_return reply.takeError().withCode(ErrorCode::AlreadyExists);
  if (!reply) co_return reply.takeError();
  // The id is read from inside the returned book record and the whole record is kept, so a reply
  // lacking book or book.id fails with decodeField's error.
  auto book = decodeField<nlohmann::json>(*reply, "book", kBooks);
  if (!book) co_return book.takeError();
  auto id = decodeField<std::string>(*book, "id", kBooks);
  if (!id) co_return id.takeError();
  co_return CreatedBook{std::move(id).value(), std::move(book).value()};
}

asio::awaitable<Result<void>> remove(HttpClient& http, std::string bookId) {
  // Removal names the book by an id query on the collection path, as loadDetail does.
  auto request = http.del(std::string(kBooks) + "?id=" + segment(bookId));
  co_return ignoreReply(co_await std::move(request));
}

}  // namespace orlavin::api::books
