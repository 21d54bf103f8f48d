/*
 * Fetches a cloud book's cover bytes. It first checks that the id is a short plain token and not a
 * device-only book. It accepts the reply only if it is a non-empty success whose media type, with
 * parameters dropped, starts with image/.
 */
#include "core/library/cloud_cover.h"

#include <algorithm>
#include <cctype>

namespace orlavin::library {

namespace {

constexpr std::size_t kMaxBookIdLength = 100;

bool isPlainBookId(const std::string& bookId) {
  return !bookId.empty() && bookId.size() <= kMaxBookIdLength &&
         std::all_of(bookId.begin(), bookId.end(), [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '_'; });
}

}  // namespace

asio::awaitable<std::optional<CloudCover>> fetchCloudCover(net::HttpClient& http, std::string bookId) {
  if (!isPlainBookId(bookId) || bookId.rfind("local_", 0) == 0) co_return std::nullopt;
  auto fetch = http.fetchRaw("/api/v1/books/" + bookId + "/cover");
  auto reply = co_await std::move(fetch);
  if (!reply || !reply->ok() || reply->body.empty()) co_return std::nullopt;
  // A reply without a content-type header is taken as JPEG; "image/png; charset=x" becomes
  // "image/png".
  std::string mime = reply->header("content-type").value_or("image/jpeg");
  mime = mime.substr(0, mime.find(';'));
  if (mime.rfind("image/", 0) != 0) co_return std::nullopt;
  co_return CloudCover{std::move(mime), std::move(reply->body)};
}

}  // namespace orlavin::library
