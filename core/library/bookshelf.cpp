#include "core/library/bookshelf.h"

#include "core/formats/utf.h"
#include "core/log/log_facility.h"

namespace orlavin::library {

namespace {

constexpr std::string_view kBooksPath = "/api/v1/users/me/books";

bool reportFailure(const Result<void>& result, std::string_view operation) {
  if (result) return true;
  if (result.error().status)
    log::error("[bookshelf] " + std::string(operation) + " non-ok: status " + std::to_string(*result.error().status));
  else
    log::error("[bookshelf] " + std::string(operation) + " failed: " + result.error().message);
  return false;
}

}  // namespace

CloudLibraryBackend::CloudLibraryBackend(net::HttpClient& http, UserIdFn currentUserId)
    : http_(http), currentUserId_(std::move(currentUserId)) {}

asio::awaitable<Result<nlohmann::json>> CloudLibraryBackend::postCreateBook(nlohmann::json body, int timeoutMs) {
  net::HttpRequestOptions options;
  options.timeoutMs = timeoutMs;
  co_return co_await http_.post(std::string(kBooksPath), std::move(body), std::move(options));
}

asio::awaitable<Result<std::optional<std::string>>> CloudLibraryBackend::currentUserId() {
  if (!currentUserId_) co_return std::optional<std::string>();
  co_return co_await currentUserId_();
}

asio::awaitable<Result<std::string>> CloudLibraryBackend::createLocalOnlyBook(std::string, LocalOnlyBookInput) {
  co_return Error::of("Saving books on this device only is not available yet");
}

asio::awaitable<Result<api::ShelfPage>> loadBookshelf(net::HttpClient& http, api::ShelfQuery query) {
  auto page = co_await api::books::loadShelf(http, std::move(query));
  if (!page) co_return page.takeError();
  for (auto& book : page->books)
    if (!book.library) book.library = "cloud";
  co_return page;
}

asio::awaitable<bool> deleteBook(net::HttpClient& http, std::string bookId) {
  co_return reportFailure(co_await api::books::remove(http, std::move(bookId)), "deleteBook");
}

asio::awaitable<bool> renameBook(net::HttpClient& http, std::string bookId, std::string title) {
  std::string trimmed(formats::trimUtf8(std::string_view(title)));
  if (trimmed.empty()) co_return false;
  co_return reportFailure(co_await api::books::rename(http, std::move(bookId), std::move(trimmed)), "renameBook");
}

asio::awaitable<bool> updateBookMetadata(net::HttpClient& http, api::MetadataUpdate update) {
  co_return reportFailure(co_await api::books::updateMetadata(http, std::move(update)), "updateBookMetadata");
}

asio::awaitable<std::optional<api::Book>> loadBookMetadata(net::HttpClient& http, std::string bookId,
                                                           std::optional<net::CancelToken> cancel) {
  net::HttpRequestOptions options;
  options.cancel = std::move(cancel);
  auto detail = co_await api::books::loadDetail(http, std::move(bookId), api::Touch::No, std::move(options));
  if (!detail) {
    if (net::isCancelled(detail.error())) co_return std::nullopt;
    if (detail.error().status)
      log::error("[bookMetadata] load non-ok: status " + std::to_string(*detail.error().status));
    else
      log::error("[bookMetadata] load failed: " + detail.error().message);
    co_return std::nullopt;
  }
  co_return std::move(detail->book);
}

}  // namespace orlavin::library
