#pragma once
// Saved words: per book, the summary across books, and the changes made from the reader.

#include "core/api/wire.h"

namespace orlavin::api {

struct VocabularyEntry {
  std::string id;
  std::string userId;
  std::optional<std::string> bookId;  // none once the book was deleted
  std::string word;
  std::optional<std::string> baseForm;
  std::string language;
  int page = 0;
  std::optional<int> rawStart;
  std::optional<std::string> meaning;
  std::optional<std::string> pos;
  std::optional<std::string> posCategory;
  nlohmann::json verbTable;  // null when unknown
  nlohmann::json nounInfo;   // null when unknown
  std::optional<std::string> context;
  std::optional<std::string> contextTranslation;
  std::string createdAt;
  bool operator==(const VocabularyEntry&) const = default;
};
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(VocabularyEntry, id, userId, bookId, word, baseForm, language, page,
                                                rawStart, meaning, pos, posCategory, verbTable, nounInfo, context,
                                                contextTranslation, createdAt)

struct VocabularyPage {
  std::vector<VocabularyEntry> entries;
  int total = 0;
  bool operator==(const VocabularyPage&) const = default;
};
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(VocabularyPage, entries, total)

struct VocabBookSummary {
  std::optional<std::string> bookId;
  std::optional<std::string> bookTitle;  // none when the book was deleted
  std::optional<std::string> language;
  int count = 0;
  std::vector<std::string> samples;
  bool operator==(const VocabBookSummary&) const = default;
};
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(VocabBookSummary, bookId, bookTitle, language, count, samples)

struct VocabSummaryPage {
  std::vector<VocabBookSummary> books;
  int total = 0;
  int totalEntries = 0;
  std::vector<LanguageCount> languageCounts;
  bool operator==(const VocabSummaryPage&) const = default;
};
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(VocabSummaryPage, books, total, totalEntries, languageCounts)

struct VocabSummaryQuery {
  int page = 1;
  int pageSize = 20;
  std::string time = "all";
  std::string q;             // sent only when non-empty
  std::string lang = "all";  // sent only when non-empty and not "all"
};

struct NewVocabularyEntry {
  std::string bookId;
  std::string word;
  std::string baseForm;
  std::string language;
  int page = 0;
  std::string meaning;
  // Sent only when known.
  std::optional<std::string> pos;
  std::optional<std::string> posCategory;
  nlohmann::json verbTable;  // null: not sent
  nlohmann::json nounInfo;   // null: not sent
  std::optional<std::string> context;
  std::optional<std::string> contextTranslation;
  std::optional<int> rawStart;
};

namespace vocabulary {

std::string listByBookPath(const std::string& bookId, std::optional<int> page, std::optional<int> pageSize);
std::string summaryPath(const std::optional<VocabSummaryQuery>& query);
nlohmann::json createBody(const NewVocabularyEntry& entry);

asio::awaitable<Result<VocabularyPage>> listByBook(HttpClient& http, std::string bookId, std::optional<int> page,
                                                   std::optional<int> pageSize);
asio::awaitable<Result<VocabularyPage>> listByBook(HttpClient& http, std::string bookId);
// The cloud may fill verbTable and nounInfo later.
asio::awaitable<Result<VocabularyEntry>> create(HttpClient& http, NewVocabularyEntry entry);
// The same, named by `requestKey` (see kRequestKeyHeader).
asio::awaitable<Result<VocabularyEntry>> create(HttpClient& http, NewVocabularyEntry entry, std::string requestKey);
asio::awaitable<Result<void>> patchRawStart(HttpClient& http, std::string entryId, int rawStart);
asio::awaitable<Result<void>> deleteById(HttpClient& http, std::string entryId);
// Without a query, the whole summary.
asio::awaitable<Result<VocabSummaryPage>> summary(HttpClient& http, std::optional<VocabSummaryQuery> query);
asio::awaitable<Result<VocabSummaryPage>> summary(HttpClient& http);
// Not read by any screen: the reply as it came.
asio::awaitable<Result<nlohmann::json>> listAll(HttpClient& http);

}  // namespace vocabulary
}  // namespace orlavin::api
