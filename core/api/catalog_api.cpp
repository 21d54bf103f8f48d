/*
 * Serves catalogue search and the download of a catalogue book's plain text. search builds its
 * path from the trimmed query and treats an HTTP refusal as no page. fetchCatalogBytes reads the
 * raw reply, maps 403 and 404 to no text, and decodes the body with decodeUtf8Lossy.
 * decodeUtf8Lossy keeps well-formed UTF-8 and replaces malformed sequences with U+FFFD.
 * CatalogFormats has hand-written JSON conversions so that absent format addresses are left out
 * rather than written.
 */
#include "core/api/catalog_api.h"

namespace orlavin::api {

void to_json(nlohmann::json& j, const CatalogFormats& f) {
  j = nlohmann::json::object();
  if (f.txt) j["txt"] = *f.txt;
  if (f.cover) j["cover"] = *f.cover;
}

void from_json(const nlohmann::json& j, CatalogFormats& f) {
  // A missing key leaves the field empty instead of failing the whole book.
  f.txt = j.value("txt", std::optional<std::string>());
  f.cover = j.value("cover", std::optional<std::string>());
}

namespace catalog {

std::string searchPath(const CatalogQuery& query) {
  net::FormQuery q;
  if (query.pageSize) q.add("pageSize", std::to_string(*query.pageSize));
  // Only ASCII whitespace is trimmed. A query of spaces alone sends no q at all, and "  emma "
  // becomes q=emma.
  auto begin = query.q.find_first_not_of(" \t\r\n\f\v");
  if (begin != std::string::npos) {
    auto end = query.q.find_last_not_of(" \t\r\n\f\v");
    q.add("q", std::string_view(query.q).substr(begin, end - begin + 1));
  }
  return q.appendTo("/api/v1/books");
}

asio::awaitable<Result<std::optional<CatalogPage>>> search(HttpClient& http, CatalogQuery query) {
  const std::string path = searchPath(query);
  auto request = http.get(path);
  auto reply = co_await std::move(request);
  if (!reply) {
    // Any HTTP error yields no page rather than an error, while transport failures still return as
    // errors.
    if (net::isHttpError(reply.error())) co_return std::optional<CatalogPage>();
    co_return reply.takeError();
  }
  co_return decode<std::optional<CatalogPage>>(*reply, path);
}

}  // namespace catalog

namespace library {

std::string decodeUtf8Lossy(std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  // A leading byte-order mark is not part of the text.
  if (bytes.starts_with("\xEF\xBB\xBF")) i = 3;
  const std::size_t n = bytes.size();
  while (i < n) {
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    // ASCII bytes are copied one at a time.
    if (b0 < 0x80) {
      out += static_cast<char>(b0);
      ++i;
      continue;
    }
    std::size_t need = 0;
    // The lead byte sets how many continuation bytes follow and narrows the second byte's range:
    // E0 needs A0..BF, ED allows 80..9F, F0 needs 90..BF and F4 allows 80..8F. This rules out
    // overlong forms, surrogates and values above U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) need = 1;
    else if (b0 >= 0xE0 && b0 <= 0xEF) {
      need = 2;
      if (b0 == 0xE0) lo = 0xA0;
      if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      need = 3;
      if (b0 == 0xF0) lo = 0x90;
      if (b0 == 0xF4) hi = 0x8F;
    }
    // Continuation bytes, C0, C1 and F5..FF cannot start a sequence, so each becomes one U+FFFD.
    if (need == 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    // The longest valid prefix is replaced by one U+FFFD; the byte that broke it starts anew.
    std::size_t j = 1;
    // Stops at the first out-of-range byte or at the end of input; j then counts the bytes
    // consumed, lead included.
    for (; j <= need && i + j < n; ++j) {
      const auto b = static_cast<unsigned char>(bytes[i + j]);
      const unsigned char low = j == 1 ? lo : 0x80, high = j == 1 ? hi : 0xBF;
      if (b < low || b > high) break;
    }
    // For E2 82 41 the loop stops at j 2 on 41, so E2 82 becomes one U+FFFD and 41 is read next as
    // ASCII. E2 82 AC reaches j 3 and is copied whole, and a lone E2 at the end becomes U+FFFD.
    if (j == need + 1) out.append(bytes.substr(i, need + 1));
    else out += kReplacement;
    i += j;
  }
  return out;
}

asio::awaitable<Result<std::optional<std::string>>> fetchCatalogBytes(HttpClient& http, std::string bookId) {
  const std::string path = "/api/v1/library/catalog-bytes?id=" + segment(bookId) + "&format=txt";
  auto request = http.fetchRaw(path);
  auto response = co_await std::move(request);
  if (!response) co_return response.takeError();
  // 403 and 404 mean there is no text for this book, not a failure; any other non-2xx status
  // becomes an HTTP error carrying the body.
  if (response->status == 403 || response->status == 404) co_return std::optional<std::string>();
  if (!response->ok()) co_return net::httpError(response->status, std::move(response->body), path);
  co_return std::optional<std::string>(decodeUtf8Lossy(response->body));
}

}  // namespace library
}  // namespace orlavin::api
