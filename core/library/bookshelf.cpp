/*
 * Implements the cloud library backend and the shelf operations on the books repository.
 * CloudLibraryBackend sends book creation straight to the HTTP client with a per-call time-out and
 * asks the injected user-id function for the user. It builds a device-only row for whatever
 * repository the injected function hands out. The free functions each start one repository
 * operation, await it, and turn its Result into a page, a bool or an optional book, logging
 * failures. reportFailure is the shared logger for the bool-returning ones.
 */
#include "core/library/bookshelf.h"

#include "core/formats/book.h"
#include "core/formats/utf.h"
#include "core/log/log_facility.h"

namespace orlavin::library {

namespace {

constexpr std::string_view kBooksPath = "/api/v1/users/me/books";

// True on success. Otherwise it logs the HTTP status when the error carries one, else the error
// message, and returns false; e.g. a 409 from renameBook logs "[bookshelf] renameBook non-ok:
// status 409".
bool reportFailure(const Result<void>& result, std::string_view operation) {
  if (result) return true;
  if (result.error().status)
    log::error("[bookshelf] " + std::string(operation) + " non-ok: status " + std::to_string(*result.error().status));
  else
    log::error("[bookshelf] " + std::string(operation) + " failed: " + result.error().message);
  return false;
}

}  // namespace

CloudLibraryBackend::CloudLibraryBackend(net::HttpClient& http, UserIdFn currentUserId, RepositoryFn repository)
    : http_(http), currentUserId_(std::move(currentUserId)), repository_(std::move(repository)) {}

asio::awaitable<Result<nlohmann::json>> CloudLibraryBackend::postCreateBook(nlohmann::json body, int timeoutMs) {
  net::HttpRequestOptions options;
  options.timeoutMs = timeoutMs;
  auto request = http_.post(std::string(kBooksPath), std::move(body), std::move(options));
  co_return co_await std::move(request);
}

asio::awaitable<Result<std::optional<std::string>>> CloudLibraryBackend::currentUserId() {
  // Without a user-id function the answer is a successful empty optional, not an error.
  if (!currentUserId_) co_return std::optional<std::string>();
  auto op = currentUserId_();
  co_return co_await std::move(op);
}

asio::awaitable<Result<std::string>> CloudLibraryBackend::createLocalOnlyBook(std::string userId, LocalOnlyBookInput input) {
  // A missing repository function, or one that returns null, makes the device-only create fail
  // with an error; it does not fall back to the cloud.
  sync::HybridBooksRepository* books = repository_ ? repository_() : nullptr;
  if (!books) co_return Error::of("Books cannot be kept on this device here");
  sync::LocalOnlyBookInput row;
  row.title = std::move(input.title);
  row.author = std::move(input.author);
  row.language = std::move(input.language);
  // The content is stored UTF-8 encoded and the table of contents as JSON.
  row.content = formats::encodeUtf8(input.content);
  row.contentHash = std::move(input.contentHash);
  row.toc = tocToJson(input.toc);
  row.isbn = std::move(input.isbn);
  auto op = books->createLocalOnlyBook(std::move(row), std::move(userId));
  co_return co_await std::move(op);
}

asio::awaitable<Result<api::ShelfPage>> loadBookshelf(BooksAccess books, api::ShelfQuery query) {
  // No co_await inside a conditional expression: GCC 12 runs such a coroutine twice.
  auto load = books.repository.loadShelf(std::move(query));
  Result<api::ShelfPage> page = co_await std::move(load);
  // A repository error is passed on as it is, without logging.
  if (!page) co_return page.takeError();
  for (auto& book : page->books)
    if (!book.library) book.library = "cloud";
  co_return page;
}

asio::awaitable<bool> deleteBook(BooksAccess books, std::string bookId) {
  auto removing = books.repository.remove(std::move(bookId));
  Result<void> done = co_await std::move(removing);
  co_return reportFailure(done, "deleteBook");
}

asio::awaitable<bool> renameBook(BooksAccess books, std::string bookId, std::string title) {
  std::string trimmed(formats::trimUtf8(std::string_view(title)));
  // Returns false before the repository is called, so nothing is sent and nothing is logged.
  if (trimmed.empty()) co_return false;
  auto renaming = books.repository.rename(std::move(bookId), std::move(trimmed));
  Result<void> done = co_await std::move(renaming);
  co_return reportFailure(done, "renameBook");
}

asio::awaitable<bool> updateBookMetadata(BooksAccess books, api::MetadataUpdate update) {
  auto updating = books.repository.updateMetadata(std::move(update));
  Result<void> done = co_await std::move(updating);
  co_return reportFailure(done, "updateBookMetadata");
}

asio::awaitable<std::optional<api::Book>> loadBookMetadata(BooksAccess books, std::string bookId,
                                                           std::optional<net::CancelToken> cancel) {
  net::HttpRequestOptions options;
  options.cancel = cancel;
  // The cancel token travels in the request options, which lets the caller abort the load.
  auto load = books.repository.loadDetail(std::move(bookId), api::Touch::No, std::move(options));
  Result<api::BookDetail> detail = co_await std::move(load);
  if (!detail) {
    // A load the caller cancelled is no failure to log; its own token says so, not the text.
    if (cancel && cancel->cancelled()) co_return std::nullopt;
    if (detail.error().status)
      log::error("[bookMetadata] load non-ok: status " + std::to_string(*detail.error().status));
    else
      log::error("[bookMetadata] load failed: " + detail.error().message);
    co_return std::nullopt;
  }
  co_return std::move(detail->book);
}

}  // namespace orlavin::library
