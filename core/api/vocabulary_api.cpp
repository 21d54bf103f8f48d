/*
 * Wraps the vocabulary endpoints. The path and body builders are split out as listByBookPath,
 * summaryPath and createBody, and the coroutines use them. Each coroutine issues one request,
 * returns a failed reply's error as-is, and otherwise decodes the page or the reply's "entry"
 * field. The shorter overloads forward to the fuller ones: listByBook passes nullopt for both
 * paging values, summary passes a nullopt query, and create passes an empty key.
 */
#include "core/api/vocabulary_api.h"

namespace orlavin::api::vocabulary {

std::string listByBookPath(const std::string& bookId, std::optional<int> page, std::optional<int> pageSize) {
  net::FormQuery q;
  // bookId is always sent, even when empty; page and pageSize only when given. So ("b1", 2,
  // nullopt) sends bookId and page but no pageSize.
  q.add("bookId", bookId);
  if (page) q.add("page", std::to_string(*page));
  if (pageSize) q.add("pageSize", std::to_string(*pageSize));
  return q.appendTo("/api/v1/vocabulary");
}

std::string summaryPath(const std::optional<VocabSummaryQuery>& query) {
  net::FormQuery q;
  // Without a query the bare summary path is used; a query always sends page, pageSize and time.
  if (query) {
    q.add("page", std::to_string(query->page)).add("pageSize", std::to_string(query->pageSize)).add("time", query->time);
    if (!query->q.empty()) q.add("q", query->q);
    // "all" means no language filter and is omitted like an empty value.
    if (!query->lang.empty() && query->lang != "all") q.add("lang", query->lang);
  }
  return q.appendTo("/api/v1/vocabulary/summary");
}

nlohmann::json createBody(const NewVocabularyEntry& entry) {
  // These six keys are always sent; the ones below are added only when known, so unknown values
  // never appear as keys.
  nlohmann::json body{{"bookId", entry.bookId},     {"word", entry.word}, {"baseForm", entry.baseForm},
                      {"language", entry.language}, {"page", entry.page}, {"meaning", entry.meaning}};
  if (entry.pos) body["pos"] = *entry.pos;
  if (entry.posCategory) body["posCategory"] = *entry.posCategory;
  // A null table counts as unknown and is not sent.
  if (!entry.verbTable.is_null()) body["verbTable"] = entry.verbTable;
  if (!entry.nounInfo.is_null()) body["nounInfo"] = entry.nounInfo;
  if (entry.context) body["context"] = *entry.context;
  if (entry.contextTranslation) body["contextTranslation"] = *entry.contextTranslation;
  if (entry.rawStart) body["rawStart"] = *entry.rawStart;
  return body;
}

asio::awaitable<Result<VocabularyPage>> listByBook(HttpClient& http, std::string bookId, std::optional<int> page,
                                                   std::optional<int> pageSize) {
  const std::string path = listByBookPath(bookId, page, pageSize);
  auto request = http.get(path);
  auto reply = co_await std::move(request);
  if (!reply) co_return reply.takeError();
  co_return decode<VocabularyPage>(*reply, path);
}

asio::awaitable<Result<VocabularyPage>> listByBook(HttpClient& http, std::string bookId) {
  // Not a coroutine itself: it returns the fuller overload's awaitable directly instead of
  // awaiting it.
  return listByBook(http, std::move(bookId), std::nullopt, std::nullopt);
}

asio::awaitable<Result<VocabSummaryPage>> summary(HttpClient& http) { return summary(http, std::nullopt); }

asio::awaitable<Result<VocabularyEntry>> create(HttpClient& http, NewVocabularyEntry entry) {
  // With an empty key, requestKeyOptions adds no header.
  auto op = create(http, std::move(entry), std::string());
  co_return co_await std::move(op);
}

asio::awaitable<Result<VocabularyEntry>> create(HttpClient& http, NewVocabularyEntry entry, std::string requestKey) {
  std::optional<nlohmann::json> body = createBody(entry);
  auto send = http.post(std::string("/api/v1/vocabulary"), std::move(body), requestKeyOptions(requestKey));
  auto reply = co_await std::move(send);
  if (!reply) co_return reply.takeError();
  co_return decodeField<VocabularyEntry>(*reply, "entry", "/api/v1/vocabulary");
}

asio::awaitable<Result<void>> patchRawStart(HttpClient& http, std::string entryId, int rawStart) {
  // The body carries only rawStart; no other field of the entry is touched by this call.
  nlohmann::json body{{"rawStart", rawStart}};
  auto request = http.patch("/api/v1/vocabulary/" + segment(entryId), std::move(body));
  co_return ignoreReply(co_await std::move(request));
}

asio::awaitable<Result<void>> deleteById(HttpClient& http, std::string entryId) {
  auto request = http.del("/api/v1/vocabulary/" + segment(entryId));
  co_return ignoreReply(co_await std::move(request));
}

asio::awaitable<Result<VocabSummaryPage>> summary(HttpClient& http, std::optional<VocabSummaryQuery> query) {
  const std::string path = summaryPath(query);
  auto request = http.get(path);
  auto reply = co_await std::move(request);
  if (!reply) co_return reply.takeError();
  co_return decode<VocabSummaryPage>(*reply, path);
}

asio::awaitable<Result<nlohmann::json>> listAll(HttpClient& http) {
  auto request = http.get(std::string("/api/v1/vocabulary/all"));
  // The reply is handed back undecoded.
  co_return co_await std::move(request);
}

}  // namespace orlavin::api::vocabulary
