#pragma once
// Cover addresses for catalogue books: Open Library first (by Project Gutenberg number, or by
// title and author), then the catalogue's own cover. Failures are silent: no address, and the
// interface shows its placeholder.
//
// Threading: the core loop.

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "core/api/catalog_api.h"
#include "core/net/http_client.h"

namespace orlavin::library {

class CoverResolver {
 public:
  virtual ~CoverResolver() = default;
  virtual asio::awaitable<std::optional<std::string>> resolve(const api::CatalogBook& book) = 0;
};

// The public Open Library addresses; both are settings (see coverEndpointsFrom).
struct OpenLibraryEndpoints {
  std::string search = "https://openlibrary.org";        // + "/search.json"
  std::string covers = "https://covers.openlibrary.org";  // + "/b/id/…"
};

// The Open Library search query for a book: "id_project_gutenberg:N" for a Gutenberg book,
// else title (and first author) in quotes; nothing without a title.
std::optional<std::string> openLibraryQuery(const api::CatalogBook& book);

// The cover address in an Open Library search reply, nothing when the first result has no
// `cover_i` or the reply is not of that shape.
std::optional<std::string> coverFromSearchReply(std::string_view replyBody, const std::string& coversOrigin);

// Remembers, for its lifetime, up to `capacity` results by catalogue identifier (an address
// or "no cover"); when full, the oldest inserted entry goes first.
class OpenLibraryCoverResolver final : public CoverResolver {
 public:
  static constexpr std::size_t kCacheEntries = 5000;
  OpenLibraryCoverResolver(net::HttpClient& http, OpenLibraryEndpoints endpoints, std::size_t capacity = kCacheEntries);
  asio::awaitable<std::optional<std::string>> resolve(const api::CatalogBook& book) override;
  std::size_t requestsSent() const { return requests_; }

 private:
  void remember(const std::string& id, std::optional<std::string> cover);

  net::HttpClient& http_;
  OpenLibraryEndpoints endpoints_;
  std::size_t capacity_;
  std::map<std::string, std::optional<std::string>> cache_;
  std::deque<std::string> order_;  // insertion order of cache_
  std::size_t requests_ = 0;
};

// The catalogue's own cover (`formats.cover`).
class GutenbergCoverResolver final : public CoverResolver {
 public:
  asio::awaitable<std::optional<std::string>> resolve(const api::CatalogBook& book) override;
};

// Asks each resolver in turn; the first non-empty address wins.
class CoverResolverChain final : public CoverResolver {
 public:
  explicit CoverResolverChain(std::vector<std::unique_ptr<CoverResolver>> resolvers);
  asio::awaitable<std::optional<std::string>> resolve(const api::CatalogBook& book) override;

 private:
  std::vector<std::unique_ptr<CoverResolver>> resolvers_;
};

// Open Library, then the catalogue's own cover.
std::unique_ptr<CoverResolver> createDefaultCoverResolver(net::HttpClient& http, OpenLibraryEndpoints endpoints);

// "open-library" for an address on the Open Library covers origin, "gutenberg" for any other,
// "none" without one (the usage event's `source`).
std::string coverSource(const std::optional<std::string>& address, const OpenLibraryEndpoints& endpoints);

}  // namespace orlavin::library
