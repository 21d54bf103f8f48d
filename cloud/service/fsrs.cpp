#include "cloud/service/fsrs.h"

#include <algorithm>
#include <cmath>

namespace orlavin::cloud::fsrs {
namespace {

double grade(Rating rating) { return static_cast<double>(static_cast<int>(rating)); }

double clampStability(double stability) { return std::clamp(stability, kMinStability, kMaxStability); }
double clampDifficulty(double difficulty) { return std::clamp(difficulty, kMinDifficulty, kMaxDifficulty); }

}  // namespace

double Model::factor() const { return std::pow(0.9, 1.0 / decay()) - 1.0; }

double Model::initialDifficulty(Rating rating) const {
  return w_[4] - std::exp(w_[5] * (grade(rating) - 1.0)) + 1.0;
}

MemoryState Model::initial(Rating rating) const {
  const auto index = static_cast<std::size_t>(static_cast<int>(rating) - 1);
  return MemoryState{clampStability(w_[index]), clampDifficulty(initialDifficulty(rating))};
}

double Model::retrievability(double elapsedDays, double stability) const {
  return std::pow(1.0 + factor() * std::max(0.0, elapsedDays) / stability, decay());
}

// Step 3, recalled.
double Model::recallStability(const MemoryState& s, double r, Rating rating) const {
  const double hardPenalty = rating == Rating::Hard ? w_[15] : 1.0;
  const double easyBonus = rating == Rating::Easy ? w_[16] : 1.0;
  return s.stability * (1.0 + std::exp(w_[8]) * (11.0 - s.difficulty) * std::pow(s.stability, -w_[9]) *
                                   std::expm1(w_[10] * (1.0 - r)) * hardPenalty * easyBonus);
}

// Step 3, forgotten: never above what the same-day rule would leave after an Again.
double Model::forgetStability(const MemoryState& s, double r) const {
  const double longTerm = w_[11] * std::pow(s.difficulty, -w_[12]) * (std::pow(s.stability + 1.0, w_[13]) - 1.0) *
                          std::exp(w_[14] * (1.0 - r));
  const double sameDayCeiling = s.stability / std::exp(w_[17] * w_[18]);
  return std::min(longTerm, sameDayCeiling);
}

// Step 4.
double Model::sameDayStability(double stability, Rating rating) const {
  double increase = std::exp(w_[17] * (grade(rating) - 3.0 + w_[18])) * std::pow(stability, -w_[19]);
  if (rating == Rating::Good || rating == Rating::Easy) increase = std::max(increase, 1.0);
  return stability * increase;
}

// Step 5: the change shrinks as D nears 10, and D drifts a little towards D0(Easy).
double Model::nextDifficulty(double difficulty, Rating rating) const {
  const double delta = -w_[6] * (grade(rating) - 3.0);
  const double damped = difficulty + delta * (10.0 - difficulty) / 9.0;
  return clampDifficulty(w_[7] * initialDifficulty(Rating::Easy) + (1.0 - w_[7]) * damped);
}

MemoryState Model::next(const std::optional<MemoryState>& before, std::int64_t elapsedDays, Rating rating) const {
  if (!before) return initial(rating);
  double stability = 0;
  if (elapsedDays <= 0) {
    stability = sameDayStability(before->stability, rating);
  } else {
    const double r = retrievability(static_cast<double>(elapsedDays), before->stability);
    stability = rating == Rating::Again ? forgetStability(*before, r) : recallStability(*before, r, rating);
  }
  return MemoryState{clampStability(stability), nextDifficulty(before->difficulty, rating)};
}

double Model::interval(double stability, double desiredRetention) const {
  return stability / factor() * (std::pow(desiredRetention, 1.0 / decay()) - 1.0);
}

std::int64_t Model::intervalDays(double stability, double desiredRetention, std::int64_t maxDays) const {
  // nearbyint rounds halves to even under the default rounding mode, as the reference does.
  const double days = std::nearbyint(interval(stability, desiredRetention));
  if (!(days >= 1.0)) return 1;
  if (days >= static_cast<double>(maxDays)) return maxDays;
  return static_cast<std::int64_t>(days);
}

// Inverts step 7 for S, and step 3 (Good, at the SM-2 interval) for D: SM-2 multiplied the
// interval by the ease factor, so the ease factor is taken as the stability growth of a Good.
MemoryState Model::fromSm2(double easeFactor, double intervalDays, double sm2Retention) const {
  const double stability = std::max(intervalDays, kMinStability) * factor() / (std::pow(sm2Retention, 1.0 / decay()) - 1.0);
  const double growth = std::exp(w_[8]) * std::pow(stability, -w_[9]) * std::expm1((1.0 - sm2Retention) * w_[10]);
  const double difficulty = 11.0 - (easeFactor - 1.0) / growth;
  return MemoryState{clampStability(stability), clampDifficulty(difficulty)};
}

}  // namespace orlavin::cloud::fsrs
