/*
 * Searches the catalogue and imports one of its books. searchCatalog only builds the query and
 * hands back the API call's awaitable. addCatalogToLibrary fetches the raw text, strips the
 * Gutenberg header and licence, and fills an ImportFile with the catalogue title and first author.
 * It then runs that file through uploadFile on the given backend, logging each failure and
 * answering nothing.
 */
#include "core/library/catalog.h"

#include "core/library/gutenberg.h"
#include "core/library/import_pipeline.h"
#include "core/library/import_rules.h"
#include "core/log/log_facility.h"

namespace orlavin::library {

// Not a coroutine: GCC 12 destroys a braced temporary twice when it is built inside a
// co_await expression.
asio::awaitable<Result<std::optional<api::CatalogPage>>> searchCatalog(net::HttpClient& http, std::string query,
                                                                       int pageSize) {
  api::CatalogQuery request;
  request.q = std::move(query);
  request.pageSize = pageSize;
  return api::catalog::search(http, std::move(request));
}

asio::awaitable<std::optional<std::string>> addCatalogToLibrary(net::HttpClient& http, LibraryBackend& backend,
                                                                api::CatalogBook book) {
  auto fetching = api::library::fetchCatalogBytes(http, book.id);
  auto bytes = co_await std::move(fetching);
  // A transport or HTTP failure; the logged status is 0 when the error has none.
  if (!bytes) {
    log::error("[addCatalogToLibrary] catalog-bytes failed: " + book.id + ", status " +
               std::to_string(bytes.error().status.value_or(0)));
    co_return std::nullopt;
  }
  // A successful fetch may still carry no bytes, which is logged as not found.
  if (!*bytes) {
    log::error("[addCatalogToLibrary] catalog-bytes not found: " + book.id);
    co_return std::nullopt;
  }
  std::string text = stripGutenbergBoilerplate(**bytes);
  ImportFile file;
  file.name = catalogFileName(book.title);
  // The size is measured after stripping, so it counts only the text that is uploaded.
  file.sizeBytes = text.size();
  file.source = std::move(text);
  file.knownTitle = book.title;
  if (!book.authors.empty() && !book.authors.front().name.empty()) file.knownAuthor = book.authors.front().name;
  // No progress display; message keys stay untranslated (they only reach the log).
  ProgressFn noProgress;
  Translate untranslated = [](std::string_view key) { return std::string(key); };
  auto upload = uploadFile(backend, std::move(file), noProgress, untranslated);
  auto imported = co_await std::move(upload);
  if (!imported) {
    log::error("[addCatalogToLibrary] upload failed: " + imported.error().message);
    co_return std::nullopt;
  }
  co_return std::move(imported).value();
}

}  // namespace orlavin::library
