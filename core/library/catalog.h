#pragma once
// The public-domain catalogue of the Discover tab: searching it and adding one of its books
// to the cloud library.
//
// Threading: the core loop.

#include <optional>
#include <string>

#include <asio/awaitable.hpp>

#include "core/api/catalog_api.h"
#include "core/base/result.h"
#include "core/library/library_backend.h"
#include "core/net/http_client.h"

namespace orlavin::library {

inline constexpr int kCatalogPageSize = 40;

// Nothing when the cloud answered with an HTTP error; other failures pass on.
asio::awaitable<Result<std::optional<api::CatalogPage>>> searchCatalog(net::HttpClient& http, std::string query,
                                                                       int pageSize);

// Fetches the book's plain text, strips the Project Gutenberg header and licence and imports it
// through the cloud pipeline as "«catalogue title».txt". The title and author come from the
// catalogue record, so accented letters and the author survive. Every failure is logged and
// gives nothing.
asio::awaitable<std::optional<std::string>> addCatalogToLibrary(net::HttpClient& http, LibraryBackend& backend,
                                                                api::CatalogBook book);

}  // namespace orlavin::library
