/*
 * Builds Open Library cover addresses and chains cover resolvers. openLibraryQuery and
 * coverFromSearchReply are pure helpers. OpenLibraryCoverResolver wraps them around one outside
 * search request per uncached catalogue id. It caches both addresses and no-cover results in a
 * map, with a deque keeping insertion order for eviction. GutenbergCoverResolver returns the
 * catalogue's own cover, and CoverResolverChain tries resolvers in order until one gives a
 * non-empty address.
 */
#include "core/library/cover_resolver.h"

#include <nlohmann/json.hpp>

#include "core/net/url.h"

namespace orlavin::library {

std::optional<std::string> openLibraryQuery(const api::CatalogBook& book) {
  if (book.source == "gutenberg" && book.sourceId && !book.sourceId->empty())
    return "id_project_gutenberg:" + *book.sourceId;
  if (book.title.empty()) return std::nullopt;
  std::string query = "title:\"" + book.title + "\"";
  if (!book.authors.empty() && !book.authors.front().name.empty())
    query += " author:\"" + book.authors.front().name + "\"";
  return query;
}

std::optional<std::string> coverFromSearchReply(std::string_view replyBody, const std::string& coversOrigin) {
  // Parsing without exceptions: bad JSON yields a discarded value, which is not an object, so
  // nothing is returned.
  const auto reply = nlohmann::json::parse(replyBody, nullptr, false);
  if (!reply.is_object()) return std::nullopt;
  const auto docs = reply.find("docs");
  if (docs == reply.end() || !docs->is_array() || docs->empty()) return std::nullopt;
  const auto& first = docs->front();
  if (!first.is_object()) return std::nullopt;
  const auto cover = first.find("cover_i");
  std::string id;
  if (cover == first.end()) return std::nullopt;
  // Only integer ids count; e.g. 12345 becomes "<covers>/b/id/12345-M.jpg", while "12" or 1.5 give
  // nothing.
  if (cover->is_number_integer()) id = std::to_string(cover->get<std::int64_t>());
  else if (cover->is_number_unsigned()) id = std::to_string(cover->get<std::uint64_t>());
  else return std::nullopt;
  return coversOrigin + "/b/id/" + id + "-M.jpg";
}

// A capacity of 0 is raised to 1 so that remember() always has room for the new entry after
// evicting one.
OpenLibraryCoverResolver::OpenLibraryCoverResolver(net::HttpClient& http, OpenLibraryEndpoints endpoints,
                                                   std::size_t capacity)
    : http_(http), endpoints_(std::move(endpoints)), capacity_(capacity == 0 ? 1 : capacity) {}

void OpenLibraryCoverResolver::remember(const std::string& id, std::optional<std::string> cover) {
  // An id already cached keeps its first answer and its place in the order.
  if (cache_.count(id)) return;
  // Evicts the oldest inserted id; with capacity 2 holding a and b, adding c drops a.
  if (cache_.size() >= capacity_) {
    cache_.erase(order_.front());
    order_.pop_front();
  }
  cache_.emplace(id, std::move(cover));
  order_.push_back(id);
}

asio::awaitable<std::optional<std::string>> OpenLibraryCoverResolver::resolve(const api::CatalogBook& book) {
  // A cached no-cover answer also returns at once, without a request.
  if (auto hit = cache_.find(book.id); hit != cache_.end()) co_return hit->second;
  // The id is copied before the request is awaited; the rest of the coroutine uses only this copy.
  const std::string id = book.id;
  const auto query = openLibraryQuery(book);
  // A book without a usable query is neither cached nor counted.
  if (!query) co_return std::nullopt;
  const std::string address = endpoints_.search + "/search.json?q=" + net::encodeUriComponent(*query) +
                              "&fields=" + net::encodeUriComponent("cover_i,cover_edition_key,key") + "&limit=1";
  ++requests_;
  // An outside address: the client sends neither the session nor the source header.
  auto request = http_.fetchWithTimeout(address);
  auto reply = co_await std::move(request);
  std::optional<std::string> cover;
  // A failed or non-OK reply counts as no cover and is cached like one, so it is not retried while
  // the entry stays.
  if (reply && reply->ok()) cover = coverFromSearchReply(reply->body, endpoints_.covers);
  remember(id, cover);
  co_return cover;
}

asio::awaitable<std::optional<std::string>> GutenbergCoverResolver::resolve(const api::CatalogBook& book) {
  if (book.formats.cover && !book.formats.cover->empty()) co_return book.formats.cover;
  co_return std::nullopt;
}

CoverResolverChain::CoverResolverChain(std::vector<std::unique_ptr<CoverResolver>> resolvers)
    : resolvers_(std::move(resolvers)) {}

asio::awaitable<std::optional<std::string>> CoverResolverChain::resolve(const api::CatalogBook& book) {
  for (auto& resolver : resolvers_) {
    auto op = resolver->resolve(book);
    auto address = co_await std::move(op);
    // An empty string is treated like nothing, so the next resolver is tried.
    if (address && !address->empty()) co_return address;
  }
  co_return std::nullopt;
}

std::unique_ptr<CoverResolver> createDefaultCoverResolver(net::HttpClient& http, OpenLibraryEndpoints endpoints) {
  std::vector<std::unique_ptr<CoverResolver>> chain;
  chain.push_back(std::make_unique<OpenLibraryCoverResolver>(http, std::move(endpoints)));
  chain.push_back(std::make_unique<GutenbergCoverResolver>());
  return std::make_unique<CoverResolverChain>(std::move(chain));
}

std::string coverSource(const std::optional<std::string>& address, const OpenLibraryEndpoints& endpoints) {
  if (!address || address->empty()) return "none";
  // The match needs the slash after the origin, so a host whose name merely begins with the same
  // text does not count as Open Library.
  return address->starts_with(endpoints.covers + "/") ? "open-library" : "gutenberg";
}

}  // namespace orlavin::library
