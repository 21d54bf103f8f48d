/*
 * Wraps the cloud's shared-dictionary endpoints as coroutines, each awaiting one request on the
 * caller's HttpClient. lookup builds a query path from word, language and target language, then
 * decodes the reply's "entry" field into an optional entry. upsert and appendForms send JSON
 * bodies and keep only success or failure. Both writes pass their outcome through logFailure,
 * which logs a warning on failure and hands back the same result, so callers still see the error.
 */
#include "core/api/dictionary_api.h"

namespace orlavin::api::dictionary {

namespace {

// Base of lookup's query path and upsert's POST target; appendForms writes out its own "/forms"
// sub-path in full.
constexpr std::string_view kEntries = "/api/v1/dictionary/entries";

// The shared dictionary is a cache in front of the AI: a failed write costs a later look-up
// and is only worth a warning.
Result<void> logFailure(Result<void> result, std::string_view what, HttpClient& http) {
  // A successful result passes through unchanged and nothing is logged.
  if (!result) {
    // Any exception thrown while logging is swallowed, so the caller still gets the write's Result
    // instead of an exception.
    try {
      http.registry().clientLogger().log(
          LogLevel::Warn, LogRecord{"[dictionary] " + std::string(what) + " failed", std::nullopt,
                                    nlohmann::json::array({nlohmann::json{{"error", result.error().message}}})});
    } catch (...) {
    }
  }
  return result;
}

}  // namespace

// Adds word, language and targetLang in that order, so "Haus", "de", "en" gives kEntries followed
// by a query carrying those three values; FormQuery does the encoding.
std::string lookupPath(const std::string& word, const std::string& language, const std::string& targetLang) {
  return net::FormQuery().add("word", word).add("language", language).add("targetLang", targetLang).appendTo(
      std::string(kEntries));
}

asio::awaitable<Result<std::optional<DictionaryEntry>>> lookup(HttpClient& http, std::string word, std::string language,
                                                               std::string targetLang) {
  const std::string path = lookupPath(word, language, targetLang);
  auto request = http.get(path);
  auto reply = co_await std::move(request);
  // A failed look-up is returned as-is and not logged, unlike the two writes.
  if (!reply) co_return reply.takeError();
  co_return decodeField<std::optional<DictionaryEntry>>(*reply, "entry", path);
}

asio::awaitable<Result<void>> upsert(HttpClient& http, DictionaryUpsert entry) {
  // Every key is included, even for unset optionals and null tables, unlike
  // vocabulary::createBody, which leaves unknown values out.
  nlohmann::json body{{"word", entry.word},         {"language", entry.language}, {"targetLang", entry.targetLang},
                      {"pos", entry.pos},           {"posCategory", entry.posCategory},
                      {"baseForm", entry.baseForm}, {"meaning", entry.meaning},   {"nounInfo", entry.nounInfo},
                      {"verbTable", entry.verbTable}};
  auto request = http.post(std::string(kEntries), std::move(body));
  // Only success or failure is kept from the reply.
  auto result = ignoreReply(co_await std::move(request));
  co_return logFailure(std::move(result), "upsert", http);
}

asio::awaitable<Result<void>> appendForms(HttpClient& http, DictionaryForms forms) {
  nlohmann::json body{{"word", forms.word},
                      {"language", forms.language},
                      {"targetLang", forms.targetLang},
                      {"forms", forms.forms}};
  auto request = http.patch(std::string("/api/v1/dictionary/entries/forms"), std::move(body));
  auto result = ignoreReply(co_await std::move(request));
  co_return logFailure(std::move(result), "appendForms", http);
}

}  // namespace orlavin::api::dictionary
