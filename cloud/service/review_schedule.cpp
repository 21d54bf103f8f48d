#include "cloud/service/review_schedule.h"

#include <algorithm>
#include <cmath>

namespace orlavin::cloud {

std::optional<ReviewGrade> parseReviewGrade(std::string_view text) {
  if (text == "know") return ReviewGrade::Know;
  if (text == "fuzzy") return ReviewGrade::Fuzzy;
  if (text == "dont_know") return ReviewGrade::DontKnow;
  return std::nullopt;
}

ReviewState scheduleReview(const ReviewState& before, ReviewGrade grade) {
  const int quality = grade == ReviewGrade::Know ? 5 : grade == ReviewGrade::Fuzzy ? 3 : 1;
  ReviewState after = before;
  after.reviewCount = before.reviewCount + 1;
  if (quality >= 3) {
    if (before.repetitions <= 0) after.intervalDays = 1;
    else if (before.repetitions == 1) after.intervalDays = 6;
    else after.intervalDays = std::max<std::int64_t>(1, std::llround(static_cast<double>(before.intervalDays) * before.easeFactor));
    after.repetitions = std::max<std::int64_t>(0, before.repetitions) + 1;
  } else {
    after.repetitions = 0;
    after.intervalDays = 1;
  }
  const double miss = 5 - quality;
  after.easeFactor = std::max(kMinEaseFactor, before.easeFactor + 0.1 - miss * (0.08 + miss * 0.02));
  // Keep the stored factor free of binary noise (2.36, not 2.3599999999999999).
  after.easeFactor = std::round(after.easeFactor * 1e6) / 1e6;
  return after;
}

}  // namespace orlavin::cloud
