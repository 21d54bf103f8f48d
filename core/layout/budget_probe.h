#pragma once
// A deterministic page-fit probe for tests, benchmarks and tools that need page breaks
// without fonts: every display character costs one unit, every paragraph after the first on
// the candidate page costs `paragraphCost` more, and the page holds `budget` units (a
// candidate of exactly `budget` fits). Answers at once, on the caller's executor.

#include <functional>
#include <vector>

#include "core/layout/streaming_probe.h"

namespace orlavin::layout {

class BudgetProbe final : public StreamingProbe {
 public:
  explicit BudgetProbe(int budget, int paragraphCost = 0) : budget_(budget), paragraphCost_(paragraphCost) {}

  asio::awaitable<Result<bool>> appendAndCheck(ProbeSentence sentence) override {
    ++measurements_;
    if (beforeMeasure_) {
      if (auto failure = beforeMeasure_(measurements_); !failure.ok()) co_return failure.takeError();
    }
    add(sentence);
    co_return used_ > budget_;
  }
  void reset(std::vector<ProbeSentence> seed = {}) override {
    ++resets_;
    used_ = 0;
    lastParagraph_ = -1;
    for (const auto& s : seed) add(s);
  }
  void clear() override {
    ++clears_;
    used_ = 0;
    lastParagraph_ = -1;
  }

  // Called before each measurement with its number (from 1); an error fails that measurement.
  void beforeMeasure(std::function<Result<void>(int measurement)> hook) { beforeMeasure_ = std::move(hook); }

  int measurements() const { return measurements_; }
  int resets() const { return resets_; }
  int clears() const { return clears_; }
  int used() const { return used_; }

 private:
  void add(const ProbeSentence& s) {
    if (lastParagraph_ >= 0 && s.paragraphIdx != lastParagraph_) used_ += paragraphCost_;
    lastParagraph_ = s.paragraphIdx;
    used_ += static_cast<int>(s.displayText.size());
  }

  int budget_;
  int paragraphCost_;
  int used_ = 0;
  int lastParagraph_ = -1;
  int measurements_ = 0;
  int resets_ = 0;
  int clears_ = 0;
  std::function<Result<void>(int)> beforeMeasure_;
};

}  // namespace orlavin::layout
