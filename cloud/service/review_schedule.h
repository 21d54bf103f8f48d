#pragma once
// Spaced-repetition scheduling of vocabulary entries, run by the service whenever a grade
// arrives. Two models are kept for every entry, whichever one schedules:
//
// FSRS (fsrs.h; the default): the published FSRS-6 parameters, desired retention 0.9, no fuzz,
// whole-day intervals of at least one day. The client's three answers map to FSRS ratings:
//   "dont_know" → Again: the word was not recalled, a lapse;
//   "fuzzy"     → Hard: recalled, with effort or doubt. It is a pass in FSRS as it was in SM-2
//                 (quality 3): stability still grows, held back by the Hard penalty, and the
//                 difficulty rises. Counting it as Again would log lapses that were recalls
//                 and teach a later fit that the learner forgets more than they do;
//   "know"      → Good: the ordinary successful recall. Easy is never used: the client has a
//                 single "know" answer, and Easy would multiply the stability increase by the Easy
//                 bonus (1.87) and lower the difficulty on every plain pass.
// Elapsed time counts whole days of 24 hours between the review that left the memory state and
// this one (the service knows no time zone of the learner, so days are not calendar days). A
// review less than a day after the previous one is a same-day review (FSRS step 4).
//
// SM-2 (as P. Wozniak described it for SuperMemo 2; --scheduler sm2 for compatibility). The
// answers map to SM-2 qualities: "know" = 5, "fuzzy" = 3, "dont_know" = 1. With q the quality,
// n the count of successful repetitions in a row, I the interval in days and EF the ease factor
// (new entries: n = 0, I = 0, EF = 2.5):
//   1. q >= 3 (recalled): I = 1 when n = 0, 6 when n = 1, otherwise round(I × EF) with the EF
//      from before this answer; then n = n + 1.
//   2. q < 3 (not recalled): n = 0 and I = 1 — the word comes back the next day.
//   3. After every answer EF = max(1.3, EF + 0.1 − (5 − q) × (0.08 + (5 − q) × 0.02)), that is
//      +0.10 for "know", −0.14 for "fuzzy", −0.54 for "dont_know".
//
// Both models advance on every grade, so switching the setting either way continues from a
// current state; an entry reviewed before FSRS states were kept starts from the state its SM-2
// ease factor and interval imply. The chosen model sets the interval and the due time, and that
// interval is the one stored (SM-2 multiplies it after a switch); reviewCount counts every
// answer; the ease factor on the wire stays SM-2's (easeFactor keeps its meaning and range —
// higher is easier — rather than carrying the FSRS difficulty, where higher is harder).
// An entry counts as mastered once its interval reaches 21 days.

#include <cstdint>
#include <optional>
#include <string_view>

#include "cloud/service/fsrs.h"
#include "cloud/service/util.h"

namespace orlavin::cloud {

enum class ReviewGrade { Know, Fuzzy, DontKnow };

std::optional<ReviewGrade> parseReviewGrade(std::string_view text);
std::string_view reviewGradeName(ReviewGrade grade);
fsrs::Rating fsrsRating(ReviewGrade grade);

// Which model sets the interval (orlavin-cloud --scheduler).
enum class ReviewScheduler { Fsrs, Sm2 };

std::optional<ReviewScheduler> parseReviewScheduler(std::string_view text);
std::string_view reviewSchedulerName(ReviewScheduler scheduler);

// The SM-2 state of an entry.
struct ReviewState {
  std::int64_t reviewCount = 0;
  std::int64_t repetitions = 0;
  double easeFactor = 2.5;
  std::int64_t intervalDays = 0;
};

inline constexpr double kMinEaseFactor = 1.3;
inline constexpr std::int64_t kMasteredIntervalDays = 21;
inline constexpr double kDesiredRetention = 0.9;

// One SM-2 step.
ReviewState scheduleReview(const ReviewState& before, ReviewGrade grade);

// Everything the service keeps about an entry's reviews.
struct EntrySchedule {
  ReviewState sm2;
  // The FSRS memory state and the time of the review that left it; absent until the first
  // grade that kept one.
  std::optional<fsrs::MemoryState> memory;
  std::optional<TimePoint> memoryReviewedAt;
  std::optional<TimePoint> lastReviewedAt;
};

// Where the FSRS state a grade starts from came from.
enum class MemoryOrigin {
  None,    // the first review of the entry
  Stored,  // the state the previous grade left
  Sm2,     // reviewed before FSRS states were kept: converted from its SM-2 ease and interval
};

struct GradeOutcome {
  EntrySchedule after;
  fsrs::Rating rating = fsrs::Rating::Again;
  MemoryOrigin origin = MemoryOrigin::None;
  std::optional<fsrs::MemoryState> memoryBefore;  // the state the grade was applied to
  std::optional<std::int64_t> elapsedDays;        // absent for the first review
  std::int64_t intervalDays = 0;                  // set by the chosen model
  TimePoint nextReviewAt;
};

// Applies one grade given at `now` to both models; `scheduler` chooses the interval.
GradeOutcome applyGrade(const EntrySchedule& before, ReviewGrade grade, TimePoint now, ReviewScheduler scheduler,
                        const fsrs::Model& model = fsrs::Model());

// Whole days of 24 hours from `from` to `to`, 0 when `to` is not later.
std::int64_t elapsedWholeDays(TimePoint from, TimePoint to);

}  // namespace orlavin::cloud
