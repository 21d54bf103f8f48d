/*
 * Registers the three review bridge commands on the context's dispatcher. review.fetch asks the
 * sync layer's review service for the entries that match a book, a part of speech and the show-all
 * flag, turns each into a card, shuffles the cards and records their count as a review-start
 * event. review.grade maps the bridge grade to the API grade and submits it. review.complete only
 * records the answered and correct counts. The handlers capture the context's sync and analytics
 * by reference, so both must outlive the dispatcher.
 */
#include "core/app/review_commands.h"

#include <algorithm>
#include <random>

#include "bridge/commands.gen.h"
#include "core/analytics/analytics_events.h"
#include "core/log/log_facility.h"
#include "core/store/context_log.h"
#include "core/study/vocabulary_ops.h"

namespace orlavin {

namespace {

// Copies the shown fields from the bridge form that study::toBridgeEntry derives, but takes the
// book title from the review entry itself.
bridge::ReviewCard cardOf(const api::ReviewEntry& e) {
  const bridge::VocabularyEntry entry = study::toBridgeEntry(e);
  bridge::ReviewCard card;
  card.id = entry.id;
  card.word = entry.word;
  card.baseForm = entry.baseForm;
  card.meaning = entry.meaning;
  card.language = entry.language;
  card.posCategory = entry.posCategory;
  card.nounInfo = entry.nounInfo;
  card.verbTable = entry.verbTable;
  card.context = entry.context;
  card.contextTranslation = entry.contextTranslation;
  card.bookTitle = e.bookTitle;
  return card;
}

// The mapping is one to one. The return after the switch is reached only for a value outside the
// three enumerators, and such a value is graded DontKnow.
api::ReviewGrade gradeOf(bridge::ReviewGrade grade) {
  switch (grade) {
    case bridge::ReviewGrade::Know: return api::ReviewGrade::Know;
    case bridge::ReviewGrade::Fuzzy: return api::ReviewGrade::Fuzzy;
    case bridge::ReviewGrade::DontKnow: return api::ReviewGrade::DontKnow;
  }
  return api::ReviewGrade::DontKnow;
}

}  // namespace

void registerReviewCommands(CommandContext& ctx) {
  using namespace bridge;
  auto& sync = ctx.sync;
  ctx.dispatcher.on<cmd::ReviewFetch>([&sync, &usage = ctx.analytics](cmd::ReviewFetch::Args a) -> asio::awaitable<Result<std::vector<ReviewCard>>> {
    api::DueQuery query{a.bookId, a.posCategory, a.showAll};
    auto fetching = sync.review()->fetchDue(std::move(query));
    Result<api::DueReviews> due = co_await std::move(fetching);
    if (!due.ok()) {
      Error error = due.takeError();
      // A status means the cloud answered with a refusal, and its message goes back unchanged (the
      // test expects "Book not found" with 404). Without a status the failure is logged as a fetch
      // failure, and an empty message becomes "Network error" before it is returned.
      if (error.status) {
        store::logWithContext(log::Level::Warn, "[reviewSession] non-ok", {{"status", *error.status}, {"error", error.message}});
      } else {
        if (error.message.empty()) error.message = "Network error";
        store::logWithContext(log::Level::Warn, "[reviewSession] fetch failed", {{"error", error.message}});
      }
      // The review-start event is recorded on failure too, with a due count of zero.
      usage.track(analytics::events::kReviewStart, {{"dueCount", 0}});
      co_return error;
    }
    std::vector<ReviewCard> cards;
    cards.reserve(due->entries.size());
    for (const auto& entry : due->entries) cards.push_back(cardOf(entry));
    // The generator is seeded afresh from the random device on each fetch, so card order differs
    // between fetches. The count tracked below still equals the number of due entries.
    std::shuffle(cards.begin(), cards.end(), std::mt19937(std::random_device{}()));
    usage.track(analytics::events::kReviewStart, {{"dueCount", cards.size()}});
    co_return cards;
  });
  ctx.dispatcher.on<cmd::ReviewGrade>([&sync](cmd::ReviewGrade::Args a) -> asio::awaitable<Result<std::nullptr_t>> {
    auto sending = sync.review()->submitGrade(std::move(a.entryId), gradeOf(a.grade));
    Result<nlohmann::json> sent = co_await std::move(sending);
    // Only a failure is passed on. The JSON body of a successful submission is dropped, and the
    // bridge gets null.
    if (!sent.ok()) co_return sent.takeError();
    co_return nullptr;
  });
  ctx.dispatcher.onSync<cmd::ReviewComplete>([&usage = ctx.analytics](cmd::ReviewComplete::Args a) -> Result<std::nullptr_t> {
    usage.track(analytics::events::kReviewComplete, {{"answered", a.answered}, {"correct", a.correct}});
    return nullptr;
  });
}

}  // namespace orlavin
