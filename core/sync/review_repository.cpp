/*
 * Serves review due lists and statistics from the cloud, saving each successful answer in a local
 * table and reading that saved copy back when the cloud call fails. Grades go straight to the
 * cloud. When the cloud is unreachable, a grade is queued in the outbox under the "review" domain
 * instead. Every public call first awaits owned(), so nothing runs without a signed-in user whose
 * owner claim succeeded. replayGrade is the outbox handler: it swaps a temporary entry id for the
 * resolved one and posts with the request key stored at queue time.
 */
#include "core/sync/review_repository.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/base/json_text.h"
#include "core/log/log_facility.h"
#include "core/sync/book_records.h"

namespace orlavin::sync {

namespace {

constexpr std::string_view kDomain = "review";
constexpr std::string_view kGradesPath = "/api/v1/reviews/grades";

}  // namespace

std::string reviewQueryKey(const api::DueQuery& query) {
  std::vector<std::pair<std::string, std::string>> pairs;
  if (query.bookId && !query.bookId->empty()) pairs.emplace_back("bookId", *query.bookId);
  if (query.posCategory && !query.posCategory->empty()) pairs.emplace_back("posCategory", *query.posCategory);
  if (query.showAll) pairs.emplace_back("showAll", "1");
  // Sorting makes the key independent of field order. Example: bookId "b1" with showAll gives
  // "bookId=b1&showAll=1". An absent bookId and an empty one are both left out, so they share a
  // key.
  std::sort(pairs.begin(), pairs.end());
  std::string key;
  for (const auto& [name, value] : pairs) {
    if (!key.empty()) key += "&";
    key += name + "=" + value;
  }
  return key;
}

// Yields the signed-in user's id only after owner_.claim succeeds for that user. With no user it
// yields notSignedIn(); a failed claim passes its error through unchanged.
asio::awaitable<Result<std::string>> HybridReviewRepository::owned() {
  const auto user = ctx_.signedInUser();
  if (!user) co_return notSignedIn();
  auto claim = owner_.claim(*user);
  auto claimed = co_await std::move(claim);
  if (!claimed.ok()) co_return claimed.takeError();
  co_return *user;
}

asio::awaitable<Result<api::DueReviews>> HybridReviewRepository::fetchDue(api::DueQuery query) {
  auto who = owned();
  auto user = co_await std::move(who);
  if (!user.ok()) co_return user.takeError();
  // Must be computed before the query is moved into the request on the next line.
  const std::string key = reviewQueryKey(query);
  auto ask = api::review::fetchDue(ctx_.http, std::move(query));
  auto cloud = co_await std::move(ask);
  if (cloud.ok()) {
    const nlohmann::json entries = cloud->entries;
    auto write = ctx_.db.run(
        "INSERT OR REPLACE INTO hybrid_review_due (query_key, entries_json, total_count, fetched_at) VALUES (?, ?, ?, ?)",
        {key, dumpJson(entries), std::int64_t{cloud->count}, nowIso()});
    auto written = co_await std::move(write);
    // A failed cache write is only logged, and the caller still gets the fresh cloud answer.
    if (!written.ok()) log::warn("[hybrid-review] cache write failed: " + written.error().message);
    co_return std::move(cloud).value();
  }
  auto read = ctx_.db.queryAll("SELECT entries_json, total_count FROM hybrid_review_due WHERE query_key = ?", {key});
  auto rows = co_await std::move(read);
  if (!rows.ok()) co_return rows.takeError();
  // With no saved copy for this key, the caller gets the cloud's own error rather than an empty
  // list.
  if (rows->empty()) co_return cloud.takeError();
  // Parsing does not throw. Unreadable saved text is decoded as an empty array, so it yields no
  // entries instead of an error.
  auto parsed = nlohmann::json::parse(rows->front().text("entries_json"), nullptr, false);
  auto entries = api::decode<std::vector<api::ReviewEntry>>(parsed.is_discarded() ? nlohmann::json::array() : parsed,
                                                            "hybrid_review_due");
  if (!entries.ok()) co_return entries.takeError();
  co_return api::DueReviews{std::move(entries).value(), static_cast<int>(rows->front().integer("total_count"))};
}

asio::awaitable<Result<api::ReviewStats>> HybridReviewRepository::fetchStats() {
  auto who = owned();
  auto user = co_await std::move(who);
  if (!user.ok()) co_return user.takeError();
  auto ask = api::review::fetchStats(ctx_.http);
  auto cloud = co_await std::move(ask);
  if (cloud.ok()) {
    auto write = ctx_.db.run(
        "INSERT OR REPLACE INTO hybrid_review_stats (user_id, total, due, mastered, fetched_at) "
        "VALUES ('local', ?, ?, ?, ?)",
        {std::int64_t{cloud->total}, std::int64_t{cloud->due}, std::int64_t{cloud->mastered}, nowIso()});
    auto written = co_await std::move(write);
    if (!written.ok()) log::warn("[hybrid-review] cache write failed: " + written.error().message);
    co_return std::move(cloud).value();
  }
  auto read = ctx_.db.queryAll("SELECT total, due, mastered FROM hybrid_review_stats WHERE user_id = 'local'");
  auto rows = co_await std::move(read);
  if (!rows.ok()) co_return rows.takeError();
  if (rows->empty()) co_return cloud.takeError();
  const auto& row = rows->front();
  co_return api::ReviewStats{static_cast<int>(row.integer("total")), static_cast<int>(row.integer("due")),
                             static_cast<int>(row.integer("mastered"))};
}

asio::awaitable<Result<nlohmann::json>> HybridReviewRepository::submitGrade(std::string givenId,
                                                                          api::ReviewGrade grade) {
  auto who = owned();
  auto user = co_await std::move(who);
  if (!user.ok()) co_return user.takeError();
  // A word saved offline and since replayed is graded under the cloud's id.
  auto resolve = ctx_.db.transaction([&](SqliteRunner& r) { return resolveIdInTx(r, givenId); });
  auto entryId = co_await std::move(resolve);
  if (!entryId.ok()) co_return entryId.takeError();
  const nlohmann::json body{{"entryId", *entryId}, {"grade", api::gradeName(grade)}};
  // A grade counts once: a repeat of this request (online, then from the outbox) is known by its key.
  const std::string requestKey = newUuid();
  auto ask = ctx_.http.post(std::string(kGradesPath), std::optional<nlohmann::json>(body), api::requestKeyOptions(requestKey));
  auto cloud = co_await std::move(ask);
  if (cloud.ok()) co_return std::move(cloud).value();
  // Only an unreachable cloud queues the grade. Any other error, such as a refusal, goes back to
  // the caller and nothing is queued.
  if (!isUnreachable(cloud.error())) co_return cloud.takeError();
  auto write = ctx_.db.transaction([&](SqliteRunner& r) -> Result<void> {
    // The queued body and requestKey are exactly those just sent, so a replay presents the same
    // key as the failed attempt.
    ORLAVIN_TRY(auto id, Outbox::appendInTx(r, kDomain, "submitGrade", body, *user, requestKey));
    (void)id;
    return success();
  });
  auto written = co_await std::move(write);
  if (!written.ok()) co_return written.takeError();
  // Wakes the processor only after the outbox row is committed.
  ctx_.trigger();
  co_return nlohmann::json::object();
}

asio::awaitable<Result<void>> HybridReviewRepository::replayGrade(OutboxEntry entry) {
  // A grade given before the word's own create was replayed names its temporary id.
  if (auto id = bodyText(entry.payload, "entryId"); id && isTempId(*id)) {
    auto resolve = ctx_.db.transaction([&](SqliteRunner& r) { return resolveIdInTx(r, *id); });
    auto resolved = co_await std::move(resolve);
    if (!resolved.ok()) co_return resolved.takeError();
    entry.payload["entryId"] = *resolved;
  }
  auto ask = ctx_.http.post(std::string(kGradesPath), std::optional<nlohmann::json>(entry.payload),
                                  api::requestKeyOptions(entry.requestKey));
  auto sent = co_await std::move(ask);
  // The post's error is handed back to the outbox processor.
  if (!sent.ok()) co_return sent.takeError();
  co_return success();
}

void HybridReviewRepository::registerSyncHandlers(OutboxProcessor& processor) {
  // The handler captures this, so the repository must stay alive as long as the processor may call
  // it.
  processor.registerHandler(std::string(kDomain), "submitGrade",
                            [this](const OutboxEntry& e) { return replayGrade(e); });
}

}  // namespace orlavin::sync
