// Fuzz target: arbitrary bytes as a cloud reply. Decoding into any wire record must end in a
// value or an error, never a crash; lossy UTF-8 decoding must yield valid UTF-8 (decoding
// its output again changes nothing); address helpers must accept any text.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/api/auth_api.h"
#include "core/api/bookmarks_api.h"
#include "core/api/books_api.h"
#include "core/api/catalog_api.h"
#include "core/api/notes_api.h"
#include "core/api/preferences_api.h"
#include "core/api/review_api.h"
#include "core/api/vocabulary_api.h"
#include "core/api/dictionary_api.h"

namespace {

template <class... T>
void decodeAll(const nlohmann::json& reply) {
  (static_cast<void>(orlavin::api::decode<T>(reply, "/fuzz")), ...);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orlavin::api;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const std::string text = library::decodeUtf8Lossy(bytes);
  if (library::decodeUtf8Lossy(text) != text) std::abort();

  (void)orlavin::net::originOf(bytes);
  (void)orlavin::net::pathOf(bytes);

  auto reply = nlohmann::json::parse(bytes, nullptr, /*allow_exceptions=*/false);
  if (reply.is_discarded()) return 0;
  decodeAll<std::optional<User>, ShelfPage, BookDetail, std::vector<Bookmark>, Bookmark, std::vector<Note>, NotesPage,
            VocabularyPage, VocabSummaryPage, DueReviews, ReviewStats, BookSettings, std::optional<DictionaryEntry>,
            std::optional<CatalogPage>>(reply);
  (void)decodeField<std::optional<User>>(reply, "user", "/fuzz");
  (void)cloudErrorMessage(orlavin::Error::http(400, std::string(bytes), "HTTP 400"));
  return 0;
}
