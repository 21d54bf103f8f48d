#pragma once
// The shared dictionary between the local look-up cache and the AI provider.

#include "core/api/wire.h"

namespace orlavin::api {

struct DictionaryEntry {
  std::string word;
  std::optional<std::string> pos;
  std::optional<std::string> posCategory;
  std::optional<std::string> baseForm;
  std::optional<std::string> meaning;
  nlohmann::json verbTable;  // null when none
  nlohmann::json nounInfo;   // null when none
  bool operator==(const DictionaryEntry&) const = default;
};
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(DictionaryEntry, word, pos, posCategory, baseForm, meaning, verbTable,
                                                nounInfo)

struct DictionaryUpsert {
  std::string word;
  std::string language;
  std::string targetLang;
  std::optional<std::string> pos;
  std::optional<std::string> posCategory;
  std::optional<std::string> baseForm;
  std::optional<std::string> meaning;
  nlohmann::json nounInfo;
  nlohmann::json verbTable;  // null when none; the enrichment's table reaches the shared entry so
};

struct DictionaryForms {
  std::string word;
  std::string language;
  std::string targetLang;
  std::vector<std::string> forms;  // inflected forms of the word
};

namespace dictionary {

std::string lookupPath(const std::string& word, const std::string& language, const std::string& targetLang);

// The entry, or nothing when the cloud has none. Callers read any HTTP error as "no entry".
asio::awaitable<Result<std::optional<DictionaryEntry>>> lookup(HttpClient& http, std::string word, std::string language,
                                                               std::string targetLang);
// Writes to the shared dictionary; a failure is logged ("[dictionary] …") and returned.
asio::awaitable<Result<void>> upsert(HttpClient& http, DictionaryUpsert entry);
asio::awaitable<Result<void>> appendForms(HttpClient& http, DictionaryForms forms);

}  // namespace dictionary
}  // namespace orlavin::api
