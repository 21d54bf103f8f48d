#pragma once
// Spaced-repetition scheduling of vocabulary entries (SM-2, as P. Wozniak described it for
// SuperMemo 2), run by the service whenever a grade arrives. The client's three answers map to
// SM-2 qualities: "know" = 5, "fuzzy" = 3, "dont_know" = 1.
//
// With q the quality, n the count of successful repetitions in a row, I the interval in days
// and EF the ease factor (new entries: n = 0, I = 0, EF = 2.5):
//   1. q >= 3 (recalled): I = 1 when n = 0, 6 when n = 1, otherwise round(I × EF) with the EF
//      from before this answer; then n = n + 1.
//   2. q < 3 (not recalled): n = 0 and I = 1 — the word comes back the next day.
//   3. After every answer EF = max(1.3, EF + 0.1 − (5 − q) × (0.08 + (5 − q) × 0.02)), that is
//      +0.10 for "know", −0.14 for "fuzzy", −0.54 for "dont_know".
//   4. reviewCount counts every answer; the next review is due I days after this one.
// An entry counts as mastered once its interval reaches 21 days.

#include <cstdint>
#include <optional>
#include <string_view>

namespace orlavin::cloud {

enum class ReviewGrade { Know, Fuzzy, DontKnow };

std::optional<ReviewGrade> parseReviewGrade(std::string_view text);

struct ReviewState {
  std::int64_t reviewCount = 0;
  std::int64_t repetitions = 0;
  double easeFactor = 2.5;
  std::int64_t intervalDays = 0;
};

inline constexpr double kMinEaseFactor = 1.3;
inline constexpr std::int64_t kMasteredIntervalDays = 21;

ReviewState scheduleReview(const ReviewState& before, ReviewGrade grade);

}  // namespace orlavin::cloud
