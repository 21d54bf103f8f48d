#pragma once
// Review sessions: the entries due, the counts, and the grades. The scheduling itself runs on
// the cloud when a grade arrives.

#include "core/api/vocabulary_api.h"

namespace orlavin::api {

struct ReviewEntry : VocabularyEntry {
  std::optional<std::string> bookTitle;
  int reviewCount = 0;
  double easeFactor = 0;
  int intervalDays = 0;
  std::string nextReviewAt;
  std::optional<std::string> lastReviewedAt;
  bool operator==(const ReviewEntry&) const = default;
};
void to_json(nlohmann::json& j, const ReviewEntry& e);
void from_json(const nlohmann::json& j, ReviewEntry& e);

struct DueReviews {
  std::vector<ReviewEntry> entries;
  int count = 0;
  bool operator==(const DueReviews&) const = default;
};
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(DueReviews, entries, count)

struct ReviewStats {
  int total = 0;
  int due = 0;
  int mastered = 0;
  bool operator==(const ReviewStats&) const = default;
};
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(ReviewStats, total, due, mastered)

struct DueQuery {
  std::optional<std::string> bookId;       // limits the session to one book
  std::optional<std::string> posCategory;  // the first category of the chosen filter
  bool showAll = false;                    // include entries not yet due
};

enum class ReviewGrade { Know, Fuzzy, DontKnow };
std::string_view gradeName(ReviewGrade grade);  // "know", "fuzzy", "dont_know"
std::optional<ReviewGrade> parseGrade(std::string_view name);

namespace review {

// "/api/v1/reviews/due", with no "?" when no filter is set.
std::string duePath(const DueQuery& query);

// A refusal fails with the reply's `error` text as its message, or "HTTP «status»", keeping
// the status and body.
asio::awaitable<Result<DueReviews>> fetchDue(HttpClient& http, DueQuery query);
asio::awaitable<Result<ReviewStats>> fetchStats(HttpClient& http);
asio::awaitable<Result<void>> submitGrade(HttpClient& http, std::string entryId, ReviewGrade grade);

}  // namespace review
}  // namespace orlavin::api
