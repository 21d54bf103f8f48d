#pragma once
// The public-domain catalogue (search) and the library's texts (the bytes of a catalogue book).

#include "core/api/wire.h"

namespace orlavin::api {

struct CatalogAuthor {
  std::string name;
  bool operator==(const CatalogAuthor&) const = default;
};
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(CatalogAuthor, name)

struct CatalogFormats {
  std::optional<std::string> txt;    // present when a plain-text edition exists
  std::optional<std::string> cover;  // the catalogue's own cover image
  bool operator==(const CatalogFormats&) const = default;
};
void to_json(nlohmann::json& j, const CatalogFormats& f);  // absent addresses are left out
void from_json(const nlohmann::json& j, CatalogFormats& f);

struct CatalogBook {
  std::string id;
  std::string title;
  std::vector<CatalogAuthor> authors;
  CatalogFormats formats;
  std::string source;  // "gutenberg"…
  std::optional<std::string> sourceId;
  bool operator==(const CatalogBook&) const = default;
};
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(CatalogBook, id, title, authors, formats, source, sourceId)

struct CatalogPage {
  std::vector<CatalogBook> hits;
  int totalHits = 0;
  bool operator==(const CatalogPage&) const = default;
};
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(CatalogPage, hits, totalHits)

struct CatalogQuery {
  std::string q;                   // sent when non-empty after trimming
  std::optional<int> pageSize = 40;
};

namespace catalog {

// "/api/v1/books", with no "?" when the query is empty.
std::string searchPath(const CatalogQuery& query);

// Nothing when the cloud refuses (any HTTP error); other failures pass on.
asio::awaitable<Result<std::optional<CatalogPage>>> search(HttpClient& http, CatalogQuery query);

}  // namespace catalog

namespace library {

// The book's plain text decoded as UTF-8 (malformed bytes become U+FFFD); nothing for 403 and
// 404; another non-2xx status is an HTTP error.
asio::awaitable<Result<std::optional<std::string>>> fetchCatalogBytes(HttpClient& http, std::string bookId);

// Decodes bytes as UTF-8, replacing each malformed sequence with U+FFFD.
std::string decodeUtf8Lossy(std::string_view bytes);

}  // namespace library
}  // namespace orlavin::api
