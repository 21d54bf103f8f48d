#pragma once
// Progress of a sentence compilation folded into one percentage: each stage covers a fixed
// share, so the number the reader shows never goes backwards.

#include <functional>
#include <string_view>

namespace orlavin::text {

enum class CompileStage { Sanitize, Classify, Mark, Paginate };

std::string_view compileStageName(CompileStage stage);  // "sanitize", "classify", "mark", "paginate"

struct CompileProgress {
  CompileStage stage = CompileStage::Sanitize;
  int done = 0;
  int total = 0;
  int percent = 0;  // 0–100

  friend bool operator==(const CompileProgress&, const CompileProgress&) = default;
};

struct StageWeights {
  int from;
  int to;
};

// sanitize 0–2, classify 2–50, mark 50–52, paginate 52–100.
StageWeights stageWeights(CompileStage stage);

using ProgressSink = std::function<void(const CompileProgress&)>;

// A reporter for one stage: (done, total) → percent = from + min(1, done / total) × (to −
// from), rounded down (a total of 0 counts as finished). Logs a tick whenever its percent
// rises above the last one it logged.
std::function<void(int done, int total)> makeStageProgress(CompileStage stage, ProgressSink emit);

// The record of a finished compilation: paginate, 1 of 1, 100 %.
CompileProgress pipelineComplete();

}  // namespace orlavin::text
