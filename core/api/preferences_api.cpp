#include "core/api/preferences_api.h"

namespace orlavin::api::preferences {

namespace {
constexpr std::string_view kReading = "/api/v1/preferences/reading";
std::string settingsPath(const std::string& bookId) { return "/api/v1/books/" + segment(bookId) + "/settings"; }
}  // namespace

asio::awaitable<Result<nlohmann::json>> getReadingPrefs(HttpClient& http) {
  auto reply = co_await http.get(std::string(kReading));
  if (!reply) co_return reply.takeError();
  co_return decodeField<nlohmann::json>(*reply, "prefs", kReading);
}

asio::awaitable<Result<nlohmann::json>> putReadingPrefs(HttpClient& http, nlohmann::json prefs) {
  auto reply = co_await http.put(std::string(kReading), std::move(prefs));
  if (!reply) co_return reply.takeError();
  co_return decodeField<nlohmann::json>(*reply, "prefs", kReading);
}

asio::awaitable<Result<BookSettings>> getBookSettings(HttpClient& http, std::string bookId) {
  const std::string path = settingsPath(bookId);
  auto reply = co_await http.get(path);
  if (!reply) co_return reply.takeError();
  co_return decode<BookSettings>(*reply, path);
}

asio::awaitable<Result<void>> putBookSettings(HttpClient& http, std::string bookId, nlohmann::json prefs) {
  co_return ignoreReply(co_await http.put(settingsPath(bookId), std::move(prefs)));
}

asio::awaitable<Result<void>> deleteBookSettings(HttpClient& http, std::string bookId) {
  co_return ignoreReply(co_await http.del(settingsPath(bookId)));
}

}  // namespace orlavin::api::preferences
