/*
 * Wraps the reading-preference and per-book settings endpoints. Global preferences travel as
 * opaque JSON, and both GET and PUT return the reply's "prefs" field. Per-book settings share one
 * path built by settingsPath. Reads decode it as a BookSettings; writes and deletes keep only
 * success or failure.
 */
#include "core/api/preferences_api.h"

namespace orlavin::api::preferences {

namespace {
constexpr std::string_view kReading = "/api/v1/preferences/reading";
// Puts bookId through segment before joining, so get, put and delete address the same path.
std::string settingsPath(const std::string& bookId) { return "/api/v1/books/" + segment(bookId) + "/settings"; }
}  // namespace

asio::awaitable<Result<nlohmann::json>> getReadingPrefs(HttpClient& http) {
  auto request = http.get(std::string(kReading));
  auto reply = co_await std::move(request);
  if (!reply) co_return reply.takeError();
  co_return decodeField<nlohmann::json>(*reply, "prefs", kReading);
}

asio::awaitable<Result<nlohmann::json>> putReadingPrefs(HttpClient& http, nlohmann::json prefs) {
  auto request = http.put(std::string(kReading), std::move(prefs));
  auto reply = co_await std::move(request);
  if (!reply) co_return reply.takeError();
  co_return decodeField<nlohmann::json>(*reply, "prefs", kReading);
}

asio::awaitable<Result<BookSettings>> getBookSettings(HttpClient& http, std::string bookId) {
  const std::string path = settingsPath(bookId);
  auto request = http.get(path);
  auto reply = co_await std::move(request);
  if (!reply) co_return reply.takeError();
  co_return decode<BookSettings>(*reply, path);
}

asio::awaitable<Result<void>> putBookSettings(HttpClient& http, std::string bookId, nlohmann::json prefs) {
  auto request = http.put(settingsPath(bookId), std::move(prefs));
  co_return ignoreReply(co_await std::move(request));
}

asio::awaitable<Result<void>> deleteBookSettings(HttpClient& http, std::string bookId) {
  auto request = http.del(settingsPath(bookId));
  co_return ignoreReply(co_await std::move(request));
}

}  // namespace orlavin::api::preferences
