/*
 * Gives ReviewEntry its JSON conversion, maps ReviewGrade to and from its wire names, and wraps
 * the review endpoints. fetchDue builds its path from a DueQuery through duePath. On an HTTP
 * refusal it rewrites the error message from the reply body. fetchStats decodes the counts, and
 * submitGrade posts an entry id with the grade's wire name.
 */
#include "core/api/review_api.h"

namespace orlavin::api {

// Writes the vocabulary fields first, then adds the review fields to the same object.
void to_json(nlohmann::json& j, const ReviewEntry& e) {
  to_json(j, static_cast<const VocabularyEntry&>(e));
  j["bookTitle"] = e.bookTitle;
  j["reviewCount"] = e.reviewCount;
  j["easeFactor"] = e.easeFactor;
  j["intervalDays"] = e.intervalDays;
  j["nextReviewAt"] = e.nextReviewAt;
  j["lastReviewedAt"] = e.lastReviewedAt;
}

// Each review field has a default, so an object holding only vocabulary fields still decodes; a
// missing easeFactor, for example, gives 0.0.
void from_json(const nlohmann::json& j, ReviewEntry& e) {
  from_json(j, static_cast<VocabularyEntry&>(e));
  e.bookTitle = j.value("bookTitle", std::optional<std::string>());
  e.reviewCount = j.value("reviewCount", 0);
  e.easeFactor = j.value("easeFactor", 0.0);
  e.intervalDays = j.value("intervalDays", 0);
  e.nextReviewAt = j.value("nextReviewAt", std::string());
  e.lastReviewedAt = j.value("lastReviewedAt", std::optional<std::string>());
}

// A ReviewGrade holding a value outside the three named ones skips the switch and reaches the
// "dont_know" fallback.
std::string_view gradeName(ReviewGrade grade) {
  switch (grade) {
    case ReviewGrade::Know: return "know";
    case ReviewGrade::Fuzzy: return "fuzzy";
    case ReviewGrade::DontKnow: return "dont_know";
  }
  return "dont_know";
}

// Exact, case-sensitive match: "Know" or an empty name gives nullopt.
std::optional<ReviewGrade> parseGrade(std::string_view name) {
  if (name == "know") return ReviewGrade::Know;
  if (name == "fuzzy") return ReviewGrade::Fuzzy;
  if (name == "dont_know") return ReviewGrade::DontKnow;
  return std::nullopt;
}

namespace review {

std::string duePath(const DueQuery& query) {
  net::FormQuery q;
  // An empty string counts as unset, so no empty bookId or posCategory parameter is sent.
  if (query.bookId && !query.bookId->empty()) q.add("bookId", *query.bookId);
  if (query.posCategory && !query.posCategory->empty()) q.add("posCategory", *query.posCategory);
  // Sent as "1" only when true; bookId "b1" with showAll gives bookId then showAll, while a
  // default query yields the bare path.
  if (query.showAll) q.add("showAll", "1");
  return q.appendTo("/api/v1/reviews/due");
}

asio::awaitable<Result<DueReviews>> fetchDue(HttpClient& http, DueQuery query) {
  const std::string path = duePath(query);
  auto request = http.get(path);
  auto reply = co_await std::move(request);
  if (!reply) {
    Error error = reply.takeError();
    // Only HTTP errors are rewritten: the message becomes the body's "error" string, or "HTTP
    // 404"-style text when there is none. The status and body stay on the error.
    if (net::isHttpError(error))
      error.message = cloudErrorMessage(error).value_or("HTTP " + std::to_string(*error.status));
    co_return error;
  }
  co_return decode<DueReviews>(*reply, path);
}

asio::awaitable<Result<ReviewStats>> fetchStats(HttpClient& http) {
  auto request = http.get(std::string("/api/v1/reviews/stats"));
  auto reply = co_await std::move(request);
  if (!reply) co_return reply.takeError();
  co_return decode<ReviewStats>(*reply, "/api/v1/reviews/stats");
}

asio::awaitable<Result<void>> submitGrade(HttpClient& http, std::string entryId, ReviewGrade grade) {
  nlohmann::json body{{"entryId", entryId}, {"grade", gradeName(grade)}};
  auto request = http.post(std::string("/api/v1/reviews/grades"), std::move(body));
  co_return ignoreReply(co_await std::move(request));
}

}  // namespace review
}  // namespace orlavin::api
