// The FSRS model against the values the algorithm's reference implementations publish in their
// own test suites (fsrs-rs src/inference.rs and src/model_v6.rs, py-fsrs tests/test_basic.py,
// ts-fsrs __tests__/FSRS-6.test.ts). Those suites compute in single precision, so states are
// compared to 1e-4, as the suites compare them themselves.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "cloud/service/fsrs.h"

namespace orlavin::cloud::fsrs {
namespace {

constexpr double kTolerance = 1e-4;

using R = Rating;

// The FSRS-5 parameters of fsrs-rs's inference tests, padded as it pads a 19-value set
// (w19 = 0: no stability damping of same-day reviews; w20 = 0.5: the FSRS-5 forgetting curve).
constexpr Parameters kFsrs5TestParameters{0.6845422, 1.6790825, 4.7349424, 10.042885, 7.4410233, 0.64219797,
                                          1.071918,  0.0025195254, 1.432437, 0.1544,    0.8692766, 2.0696752,
                                          0.0953,    0.2975,    2.4691248, 0.19542035, 3.201072, 0.18046261,
                                          0.121442534, 0.0,     0.5};

Parameters withoutShortTerm() {
  Parameters w = kDefaultParameters;
  w[17] = w[18] = w[19] = 0.0;
  return w;
}

struct Review {
  Rating rating;
  std::int64_t elapsedDays;  // ignored for the first review of a new memory
};

MemoryState replay(const Model& model, std::optional<MemoryState> state, const std::vector<Review>& reviews) {
  for (const auto& review : reviews) state = model.next(state, review.elapsedDays, review.rating);
  return *state;
}

TEST(Fsrs, FirstReviewStartsFromThePublishedInitialState) {
  // ts-fsrs FSRS-6.test.ts "first repeat", default parameters.
  struct Case {
    Rating rating;
    double stability;
    double difficulty;
  };
  const Case cases[] = {
      {R::Again, 0.212, 6.4133},
      {R::Hard, 1.2931, 5.11217071},
      {R::Good, 2.3065, 2.11810397},
      {R::Easy, 8.2956, 1.0},
  };
  const Model model;
  for (const auto& c : cases) {
    const MemoryState state = model.next(std::nullopt, 0, c.rating);
    EXPECT_NEAR(state.stability, c.stability, 1e-8) << static_cast<int>(c.rating);
    EXPECT_NEAR(state.difficulty, c.difficulty, 1e-8) << static_cast<int>(c.rating);
  }
}

// fsrs-rs src/model_v6.rs test_next_difficulty, test_next_stability and
// test_power_forgetting_curve: each step of the model alone, default parameters.
TEST(Fsrs, EachStepMatchesTheReference) {
  const Model model;
  const Rating ratings[] = {R::Again, R::Hard, R::Good, R::Easy};
  const double difficulty[] = {8.341763, 6.6659956, 4.990228, 3.3144615};
  const double recalled[] = {25.602541, 28.226582, 58.656002, 127.226685};  // S 5, D = rating, R below
  const double forgotten[] = {1.0525396, 1.1894329, 1.3680838, 1.584989};
  const double recall[] = {0.9, 0.8, 0.7, 0.6};
  for (int i = 0; i < 4; ++i) {
    const double d = i + 1.0;
    EXPECT_NEAR(model.nextDifficulty(5.0, ratings[i]), difficulty[i], kTolerance) << i;
    EXPECT_NEAR(model.recallStability({5.0, d}, recall[i], ratings[i]), recalled[i], kTolerance) << i;
    EXPECT_NEAR(model.forgetStability({5.0, d}, recall[i]), forgotten[i], kTolerance) << i;
  }
  // Same day: a Good never lowers the stability. (For Hard the references disagree: fsrs-rs's
  // training model keeps it from falling too, its scheduling path, py-fsrs and ts-fsrs let it
  // fall; this model follows the latter three.)
  EXPECT_NEAR(model.sameDayStability(5.0, R::Again), 1.596818, kTolerance);
  EXPECT_NEAR(model.sameDayStability(5.0, R::Good), 5.0, kTolerance);
  EXPECT_NEAR(model.sameDayStability(5.0, R::Easy), 8.12961, kTolerance);

  const double curve[][3] = {{0, 1, 1.0}, {1, 2, 0.9403443}, {2, 3, 0.9253786}, {3, 4, 0.9185229}, {4, 4, 0.9}, {5, 2, 0.8261359}};
  for (const auto& [days, stability, r] : curve) EXPECT_NEAR(model.retrievability(days, stability), r, 1e-6) << days << " " << stability;
}

TEST(Fsrs, ReviewSequencesReachTheReferenceMemoryStates) {
  const std::vector<Review> lapseThenGoods = {{R::Again, 0}, {R::Good, 0}, {R::Good, 1},
                                              {R::Good, 3},  {R::Good, 8}, {R::Good, 21}};
  const std::vector<Review> fsrs5History = {{R::Again, 0}, {R::Good, 1}, {R::Good, 3}, {R::Good, 8}};
  auto then = [](std::vector<Review> reviews, Review last) {
    reviews.push_back(last);
    return reviews;
  };
  struct Case {
    const char* source;
    Parameters parameters;
    std::optional<MemoryState> start;
    std::vector<Review> reviews;
    std::optional<double> stability;  // some suites assert the difficulty only
    double difficulty;
  };
  auto twice = [](Rating rating, std::int64_t days) { return std::vector<Review>{{rating, 0}, {rating, days}}; };
  const Case cases[] = {
      {"fsrs-rs model_v6 test_forward: Again, Again a day later", kDefaultParameters, std::nullopt, twice(R::Again, 1),
       0.10088589, 8.806304},
      {"fsrs-rs model_v6 test_forward: Hard, Hard a day later", kDefaultParameters, std::nullopt, twice(R::Hard, 1),
       3.2494123, 6.7404594},
      {"fsrs-rs model_v6 test_forward: Good, Good a day later", kDefaultParameters, std::nullopt, twice(R::Good, 1), 7.3153,
       2.1112142},
      {"fsrs-rs model_v6 test_forward: Easy, Easy a day later", kDefaultParameters, std::nullopt, twice(R::Easy, 1),
       18.014914, 1.0},
      {"fsrs-rs model_v6 test_forward: Again, Again two days later", kDefaultParameters, std::nullopt, twice(R::Again, 2),
       0.112798266, 8.806304},
      {"fsrs-rs model_v6 test_forward: Hard, Hard two days later", kDefaultParameters, std::nullopt, twice(R::Hard, 2),
       4.4694576, 6.7404594},
      {"fsrs-rs test_memory_state (same-day reviews by w17-w19)", kDefaultParameters, std::nullopt, lapseThenGoods,
       53.62691, 6.3574867},
      {"fsrs-rs test_memory_state (short-term parameters frozen)", withoutShortTerm(), std::nullopt, lapseThenGoods,
       53.335106, 6.3574867},
      {"py-fsrs test_repeated_correct_reviews", kDefaultParameters, std::nullopt,
       std::vector<Review>(10, Review{R::Easy, 0}), std::nullopt, 1.0},
      {"fsrs-rs test_next_states: Again", kFsrs5TestParameters, std::nullopt, then(fsrs5History, {R::Again, 21}),
       2.9691455, 8.000659},
      {"fsrs-rs test_next_states: Hard", kFsrs5TestParameters, std::nullopt, then(fsrs5History, {R::Hard, 21}),
       17.091452, 7.6913934},
      {"fsrs-rs test_next_states: Good", kFsrs5TestParameters, std::nullopt, then(fsrs5History, {R::Good, 21}),
       31.722992, 7.382128},
      {"fsrs-rs test_next_states: Easy", kFsrs5TestParameters, std::nullopt, then(fsrs5History, {R::Easy, 21}),
       71.7502, 7.0728626},
      {"fsrs-rs test_memo_state: Good from a given state", kFsrs5TestParameters, MemoryState{20.925528, 7.005062},
       {{R::Good, 21}}, 40.87456, 6.9913807},
  };
  for (const auto& c : cases) {
    const MemoryState state = replay(Model(c.parameters), c.start, c.reviews);
    if (c.stability) {
      EXPECT_NEAR(state.stability, *c.stability, kTolerance) << c.source;
    }
    EXPECT_NEAR(state.difficulty, c.difficulty, kTolerance) << c.source;
  }
}

// py-fsrs test_review_card and ts-fsrs "ivl_history" (no fuzz, default parameters): Good six
// times, Again twice, Good five times, each review when the previous one fell due, give
// 0, 2, 11, 46, 163, 498, 0, 0, 2, 4, 7, 12, 21 days. The zeros are the references' learning
// steps (minutes later: same-day reviews here), which this service does not schedule; every
// interval the references give in days is reproduced from the same reviews.
TEST(Fsrs, IntervalsFollowTheReferenceSchedule) {
  struct Step {
    Rating rating;
    std::int64_t elapsedDays;
    std::optional<std::int64_t> intervalDays;  // absent where the reference schedules minutes
  };
  const Step steps[] = {
      {R::Good, 0, std::nullopt}, {R::Good, 0, 2},    {R::Good, 2, 11},         {R::Good, 11, 46},
      {R::Good, 46, 163},         {R::Good, 163, 498}, {R::Again, 498, std::nullopt}, {R::Again, 0, std::nullopt},
      {R::Good, 0, 2},            {R::Good, 2, 4},     {R::Good, 4, 7},          {R::Good, 7, 12},
      {R::Good, 12, 21},
  };
  const Model model;
  std::optional<MemoryState> state;
  int index = 0;
  for (const auto& step : steps) {
    ++index;
    state = model.next(state, step.elapsedDays, step.rating);
    const std::int64_t days = model.intervalDays(state->stability, 0.9);
    EXPECT_GE(days, 1) << "review " << index;
    if (step.intervalDays) {
      EXPECT_EQ(days, *step.intervalDays) << "review " << index;
    }
  }
}

TEST(Fsrs, ForgettingCurveAndIntervalsForADesiredRetention) {
  // fsrs-rs test_current_retrievability: S = 1, decay 0.2.
  Parameters decayTwoTenths = kDefaultParameters;
  decayTwoTenths[20] = 0.2;
  const Model curve(decayTwoTenths);
  const std::pair<double, double> recall[] = {{0.0, 1.0}, {1.0, 0.9}, {2.0, 0.84028935}, {3.0, 0.7985001}};
  for (const auto& [days, r] : recall) EXPECT_NEAR(curve.retrievability(days, 1.0), r, 1e-6) << days;

  // fsrs-rs test_next_interval: S = 1, default parameters, retention 0.1 … 1.0, rounded and at
  // least one day; the largest ones to the precision of the reference's single floats.
  const Model model;
  const double expected[] = {3116766, 34793, 2508, 387, 90, 27, 9, 3, 1, 1};
  for (int i = 1; i <= 10; ++i) {
    const double days = std::max(1.0, std::round(model.interval(1.0, i / 10.0)));
    EXPECT_NEAR(days, expected[i - 1], expected[i - 1] * 2e-6) << "retention " << i / 10.0;
  }
  // fsrs-rs test_next_states: at 90 % the interval is the stability.
  EXPECT_NEAR(Model(kFsrs5TestParameters).interval(121.01552, 0.9), 121.01551, kTolerance);

  // Scheduled days stay within one day and the maximum interval (py-fsrs _next_interval).
  EXPECT_EQ(model.intervalDays(0.001, 0.9), 1);
  EXPECT_EQ(model.intervalDays(1'000'000.0, 0.9), kMaxIntervalDays);
  EXPECT_EQ(model.intervalDays(1'000'000.0, 0.9, 365), 365);
}

TEST(Fsrs, Sm2StateConvertsAsTheReferenceDoes) {
  // fsrs-rs test_memory_from_sm2, default parameters.
  struct Case {
    double easeFactor, intervalDays, retention;
    double stability, difficulty;
  };
  const Case cases[] = {
      {2.5, 10.0, 0.9, 10.0, 6.9140563},
      {2.5, 10.0, 0.8, 3.01572, 9.393428},
      {2.5, 10.0, 0.95, 24.841097, 1.2974405},
      {1.3, 20.0, 0.9, 20.0, 10.0},
  };
  const Model model;
  for (const auto& c : cases) {
    const MemoryState state = model.fromSm2(c.easeFactor, c.intervalDays, c.retention);
    EXPECT_NEAR(state.stability, c.stability, kTolerance) << c.easeFactor << " " << c.intervalDays << " " << c.retention;
    EXPECT_NEAR(state.difficulty, c.difficulty, kTolerance) << c.easeFactor << " " << c.intervalDays << " " << c.retention;
  }
  // A Good at the SM-2 interval grows the stability by about the ease factor.
  const MemoryState converted = model.fromSm2(2.0, 15.0, 0.9);
  EXPECT_NEAR(model.next(converted, 15, R::Good).stability / 15.0, 2.0, 0.01);
}

TEST(Fsrs, StabilityStaysPositiveThroughEndlessLapses) {
  // py-fsrs test_stability_lower_bound: a thousand Agains, each a day after the previous due.
  const Model model;
  std::optional<MemoryState> state;
  for (int i = 0; i < 1000; ++i) {
    const std::int64_t late = state ? model.intervalDays(state->stability, 0.9) + 1 : 0;
    state = model.next(state, late, R::Again);
    ASSERT_TRUE(std::isfinite(state->stability) && state->stability >= kMinStability) << i;
    ASSERT_TRUE(state->difficulty >= kMinDifficulty && state->difficulty <= kMaxDifficulty) << i;
  }
}

}  // namespace
}  // namespace orlavin::cloud::fsrs
