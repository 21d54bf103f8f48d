/*
 * Gives each compile stage a name and a fixed percentage range, and builds per-stage reporters
 * that turn (done, total) into one overall percentage, log it when it rises and pass it to a sink.
 */
#include "core/text/compile_progress.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <nlohmann/json.hpp>

#include "core/base/json_text.h"
#include "core/log/log_facility.h"

namespace orlavin::text {

std::string_view compileStageName(CompileStage stage) {
  switch (stage) {
    case CompileStage::Sanitize: return "sanitize";
    case CompileStage::Classify: return "classify";
    case CompileStage::Mark: return "mark";
    case CompileStage::Paginate: return "paginate";
  }
  // Reached only for a value outside the four enumerators.
  return "sanitize";
}

StageWeights stageWeights(CompileStage stage) {
  switch (stage) {
    case CompileStage::Sanitize: return {0, 2};
    case CompileStage::Classify: return {2, 50};
    case CompileStage::Mark: return {50, 52};
    case CompileStage::Paginate: return {52, 100};
  }
  return {0, 100};
}

std::function<void(int, int)> makeStageProgress(CompileStage stage, ProgressSink emit) {
  // Shared by every copy of the returned reporter, so copies log against one high-water mark; each
  // makeStageProgress call starts a fresh one at -1.
  auto lastLogged = std::make_shared<int>(-1);
  const StageWeights w = stageWeights(stage);
  return [stage, w, emit = std::move(emit), lastLogged](int done, int total) {
    double ratio = total == 0 ? 1.0 : std::min(1.0, static_cast<double>(done) / static_cast<double>(total));
    // Example: classify 250 of 1000 gives floor(2 + 0.25 × 48) = 14.
    int percent = static_cast<int>(std::floor(w.from + ratio * (w.to - w.from)));
    CompileProgress p{stage, done, total, percent};
    if (percent > *lastLogged) {
      *lastLogged = percent;
      log::info("[compileProgress] tick " + dumpJson(nlohmann::json{{"stage", compileStageName(stage)},
                                                           {"done", done},
                                                           {"total", total},
                                                           {"percent", percent}}));
    }
    // The sink is called on every call, even when nothing was logged; an empty sink is skipped.
    if (emit) emit(p);
  };
}

CompileProgress pipelineComplete() { return {CompileStage::Paginate, 1, 1, 100}; }

}  // namespace orlavin::text
