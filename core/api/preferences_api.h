#pragma once
// Reading preferences and per-book overrides. The preference record belongs to the reader;
// here it is an opaque JSON object.

#include "core/api/wire.h"

namespace orlavin::api {

struct BookRef {
  std::string id;
  std::string title;
  std::string language;
  bool operator==(const BookRef&) const = default;
};
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(BookRef, id, title, language)

struct BookSettings {
  nlohmann::json prefs;  // the book's overrides
  BookRef book;
  bool operator==(const BookSettings&) const = default;
};
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(BookSettings, prefs, book)

namespace preferences {

// The reply's `prefs`.
asio::awaitable<Result<nlohmann::json>> getReadingPrefs(HttpClient& http);
// Sends the object itself (not wrapped); answers with the stored preferences.
asio::awaitable<Result<nlohmann::json>> putReadingPrefs(HttpClient& http, nlohmann::json prefs);
asio::awaitable<Result<BookSettings>> getBookSettings(HttpClient& http, std::string bookId);
asio::awaitable<Result<void>> putBookSettings(HttpClient& http, std::string bookId, nlohmann::json prefs);
asio::awaitable<Result<void>> deleteBookSettings(HttpClient& http, std::string bookId);

}  // namespace preferences
}  // namespace orlavin::api
