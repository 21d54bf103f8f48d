/*
 * Turns one client grade into an entry's next schedule under both models. applyGrade is the entry
 * point. It always advances the SM-2 state through scheduleReview. It then picks the FSRS state to
 * start from: the stored one, else one converted from the SM-2 ease and interval, else none. It
 * advances that state with the model, and the chosen scheduler sets the single stored interval and
 * the due time. The parse and name helpers map wire strings to the enums and back, and fsrsRating
 * maps grades to FSRS ratings.
 */
#include "cloud/service/review_schedule.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace orlavin::cloud {

std::optional<ReviewGrade> parseReviewGrade(std::string_view text) {
  if (text == "know") return ReviewGrade::Know;
  if (text == "fuzzy") return ReviewGrade::Fuzzy;
  if (text == "dont_know") return ReviewGrade::DontKnow;
  return std::nullopt;
}

std::string_view reviewGradeName(ReviewGrade grade) {
  switch (grade) {
    case ReviewGrade::Know: return "know";
    case ReviewGrade::Fuzzy: return "fuzzy";
    case ReviewGrade::DontKnow: return "dont_know";
  }
  // Reached only for a value outside the three enumerators; it falls back to the lapse grade.
  return "dont_know";
}

fsrs::Rating fsrsRating(ReviewGrade grade) {
  switch (grade) {
    case ReviewGrade::Know: return fsrs::Rating::Good;
    case ReviewGrade::Fuzzy: return fsrs::Rating::Hard;
    case ReviewGrade::DontKnow: return fsrs::Rating::Again;
  }
  // As above, an out-of-range grade is treated as a lapse.
  return fsrs::Rating::Again;
}

std::optional<ReviewScheduler> parseReviewScheduler(std::string_view text) {
  if (text == "fsrs") return ReviewScheduler::Fsrs;
  if (text == "sm2") return ReviewScheduler::Sm2;
  return std::nullopt;
}

std::string_view reviewSchedulerName(ReviewScheduler scheduler) {
  // Every value other than Sm2 is named "fsrs", so the name always parses back.
  return scheduler == ReviewScheduler::Sm2 ? "sm2" : "fsrs";
}

ReviewState scheduleReview(const ReviewState& before, ReviewGrade grade) {
  // The SM-2 qualities 5, 3 and 1; both "know" and "fuzzy" reach the recalled branch (quality >=
  // 3).
  const int quality = grade == ReviewGrade::Know ? 5 : grade == ReviewGrade::Fuzzy ? 3 : 1;
  ReviewState after = before;
  after.reviewCount = before.reviewCount + 1;
  if (quality >= 3) {
    // A zero or negative count is treated as a first success; with n = 2, I = 6 and EF = 2.5, the
    // next interval is round(15.0) = 15.
    if (before.repetitions <= 0) after.intervalDays = 1;
    else if (before.repetitions == 1) after.intervalDays = 6;
    else after.intervalDays = std::max<std::int64_t>(1, std::llround(static_cast<double>(before.intervalDays) * before.easeFactor));
    // Clamping first means a negative stored count becomes 1, not a smaller value.
    after.repetitions = std::max<std::int64_t>(0, before.repetitions) + 1;
  } else {
    after.repetitions = 0;
    after.intervalDays = 1;
  }
  // With "fuzzy", miss = 2 and EF changes by 0.1 − 2 × 0.12 = −0.14; with "dont_know", miss = 4
  // and EF changes by −0.54.
  const double miss = 5 - quality;
  after.easeFactor = std::max(kMinEaseFactor, before.easeFactor + 0.1 - miss * (0.08 + miss * 0.02));
  // Keep the stored factor free of binary noise (2.36, not 2.3599999999999999).
  after.easeFactor = std::round(after.easeFactor * 1e6) / 1e6;
  return after;
}

std::int64_t elapsedWholeDays(TimePoint from, TimePoint to) {
  if (to <= from) return 0;
  // Truncates to whole 24-hour days: 47 hours give 1, 23 hours give 0 (a same-day review).
  return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count() / 86'400'000;
}

GradeOutcome applyGrade(const EntrySchedule& before, ReviewGrade grade, TimePoint now, ReviewScheduler scheduler,
                        const fsrs::Model& model) {
  GradeOutcome out;
  out.rating = fsrsRating(grade);
  out.after.sm2 = scheduleReview(before.sm2, grade);

  // Both the state and its time must be present; a state without a time falls through to the SM-2
  // conversion or to none.
  if (before.memory && before.memoryReviewedAt) {
    out.origin = MemoryOrigin::Stored;
    out.memoryBefore = before.memory;
    out.elapsedDays = elapsedWholeDays(*before.memoryReviewedAt, now);
  } else if (before.sm2.reviewCount > 0 && before.lastReviewedAt) {
    // SM-2 scheduled this interval for recall at the same 90 % the defaults aim for.
    out.origin = MemoryOrigin::Sm2;
    out.memoryBefore = model.fromSm2(before.sm2.easeFactor, static_cast<double>(before.sm2.intervalDays), kDesiredRetention);
    out.elapsedDays = elapsedWholeDays(*before.lastReviewedAt, now);
  }
  // With no prior state (MemoryOrigin::None), elapsedDays stays empty and the model receives 0
  // days.
  const fsrs::MemoryState memory = model.next(out.memoryBefore, out.elapsedDays.value_or(0), out.rating);
  out.after.memory = memory;
  out.after.memoryReviewedAt = now;
  out.after.lastReviewedAt = now;

  // The FSRS interval comes from the new stability at 90 % retention; SM-2's comes from
  // scheduleReview above.
  out.intervalDays = scheduler == ReviewScheduler::Fsrs ? model.intervalDays(memory.stability, kDesiredRetention)
                                                        : out.after.sm2.intervalDays;
  // One interval is stored: the one that set the due time, whichever model chose it. It is
  // what the client reads and what "mastered" counts, and SM-2 multiplies it after a switch.
  out.after.sm2.intervalDays = out.intervalDays;
  // The due time is whole days of 24 hours from the grade, with the same day length as
  // elapsedWholeDays.
  out.nextReviewAt = now + std::chrono::days(out.intervalDays);
  return out;
}

}  // namespace orlavin::cloud
