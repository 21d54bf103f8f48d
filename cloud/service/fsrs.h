#pragma once
// The FSRS memory model (version 6, 21 parameters): how stability and difficulty of a memory
// change with each review, how recall falls with time, and which interval keeps recall at the
// desired retention. Pure functions of their arguments: no clock, no randomness (the service
// schedules without fuzz), no state of its own, callable from any thread.
//
// Terms, with w the parameter vector, G the rating (Again 1, Hard 2, Good 3, Easy 4), S the
// stability in days (the time for recall to fall to 90 %), D the difficulty in [1, 10] and
// t the whole days since the previous review:
//   1. First review: S = w[G−1], D = D0(G) = w4 − e^(w5·(G−1)) + 1, clamped to [1, 10].
//   2. Recall probability after t days: R = (1 + F·t/S)^C, with C = −w20 and F = 0.9^(1/C) − 1,
//      so R = 0.9 when t = S.
//   3. A review t ≥ 1 days after the previous one:
//        Again: S' = min(w11 · D^−w12 · ((S+1)^w13 − 1) · e^(w14·(1−R)), S / e^(w17·w18));
//        otherwise: S' = S · (1 + e^w8 · (11−D) · S^−w9 · (e^(w10·(1−R)) − 1) · h · b), where
//        h = w15 for Hard (else 1) and b = w16 for Easy (else 1).
//   4. A review on the same day (t = 0): S' = S · e^(w17·(G−3+w18)) · S^−w19, where the factor
//      is at least 1 for Good and Easy.
//   5. Every review after the first: D' = w7·D0(4) + (1−w7)·(D − w6·(G−3)·(10−D)/9), with
//      D0(4) unclamped, then D' is clamped to [1, 10]. S' uses the D from before the review.
//   6. Stability stays within [0.001, 36500] days.
//   7. Interval for retention r: I = S / F · (r^(1/C) − 1); scheduled in whole days, rounded to
//      the nearest day (halves to even), at least 1 and at most the maximum interval.
// An entry whose reviews began under another scheduler starts from the state its SM-2 ease
// factor and interval imply (fromSm2), as the reference implementation converts them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace orlavin::cloud::fsrs {

enum class Rating { Again = 1, Hard = 2, Good = 3, Easy = 4 };

inline constexpr std::size_t kParameterCount = 21;
using Parameters = std::array<double, kParameterCount>;

// The published FSRS-6 default parameters.
inline constexpr Parameters kDefaultParameters{
    0.212,  1.2931, 2.3065, 8.2956, 6.4133, 0.8334, 3.0194, 0.001,  1.8722, 0.1666, 0.796,
    1.4835, 0.0614, 0.2629, 1.6483, 0.6014, 1.8729, 0.5425, 0.0912, 0.0658, 0.1542};

inline constexpr double kMinStability = 0.001;
inline constexpr double kMaxStability = 36500.0;
inline constexpr double kMinDifficulty = 1.0;
inline constexpr double kMaxDifficulty = 10.0;
inline constexpr std::int64_t kMaxIntervalDays = 36500;

struct MemoryState {
  double stability = 0;   // days until recall falls to 90 %
  double difficulty = 0;  // 1 (easy) to 10 (hard)
};

class Model {
 public:
  explicit Model(const Parameters& parameters = kDefaultParameters) : w_(parameters) {}

  MemoryState initial(Rating rating) const;
  // The state after a review `elapsedDays` whole days after the one that left `before`
  // (0: the same day; negative counts as 0). Without a state the review is the first.
  MemoryState next(const std::optional<MemoryState>& before, std::int64_t elapsedDays, Rating rating) const;
  // Probability of recall `elapsedDays` after a review that left `stability`.
  double retrievability(double elapsedDays, double stability) const;
  // Days until recall falls to `desiredRetention`, unrounded.
  double interval(double stability, double desiredRetention) const;
  // The same in whole days, as scheduled: rounded, within [1, maxDays].
  std::int64_t intervalDays(double stability, double desiredRetention, std::int64_t maxDays = kMaxIntervalDays) const;
  // The state implied by an SM-2 ease factor and interval that kept recall at `sm2Retention`.
  MemoryState fromSm2(double easeFactor, double intervalDays, double sm2Retention) const;

  // The steps next() is made of: stability after a recall (Hard, Good, Easy) or a lapse at
  // recall probability r (step 3, unclamped), after a same-day review (step 4, unclamped), and
  // the difficulty after any review but the first (step 5).
  double recallStability(const MemoryState& before, double r, Rating rating) const;
  double forgetStability(const MemoryState& before, double r) const;
  double sameDayStability(double stability, Rating rating) const;
  double nextDifficulty(double difficulty, Rating rating) const;

 private:
  double decay() const { return -w_[20]; }
  double factor() const;
  double initialDifficulty(Rating rating) const;  // unclamped

  Parameters w_;
};

}  // namespace orlavin::cloud::fsrs
