#include "core/text/sentence_compiler.h"

#include <chrono>

#include <nlohmann/json.hpp>

#include "core/base/json_text.h"
#include "core/log/log_facility.h"
#include "core/text/enrichment_worker.h"

namespace orlavin::text {

namespace {

using Clock = std::chrono::steady_clock;

long long msSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

}  // namespace

asio::awaitable<Result<void>> compileSentences(CompileArgs args) {
  if (args.fontsReady) co_await args.fontsReady();
  if (args.signal.stop_requested()) {
    log::info("[compileSentences] aborted before enrichment " + dumpJson(nlohmann::json{{"contentHash", args.contentHash}}));
    co_return success();
  }

  auto emit = [&](const CompileProgress& p) {
    if (args.onProgress) args.onProgress(p);
  };
  auto sanitizeProgress = makeStageProgress(CompileStage::Sanitize, emit);
  auto classifyProgress = makeStageProgress(CompileStage::Classify, emit);
  auto markProgress = makeStageProgress(CompileStage::Mark, emit);

  const auto enrichmentStart = Clock::now();
  const auto rawBytes = args.rawContent.size();
  // The awaitables are made before they are awaited: GCC 12 destroys a temporary argument of
  // a call inside a co_await expression twice, which would free the stop token's state.
  auto enrichment = runEnrichment(std::move(args.rawContent), args.tocBreakIndices, args.signal,
                                  [&](CompileStage stage, int done, int total) {
                                    switch (stage) {
                                      case CompileStage::Sanitize: sanitizeProgress(done, total); break;
                                      case CompileStage::Classify: classifyProgress(done, total); break;
                                      default: markProgress(done, total); break;
                                    }
                                  });
  auto enriched = co_await std::move(enrichment);
  if (!enriched) co_return enriched.takeError();
  const std::vector<ChapterMarkedSentence>& sentences = enriched.value();
  int headingBreaks = 0;
  for (const auto& s : sentences) headingBreaks += s.isChapterHeading ? 1 : 0;
  log::info("[compileSentences] enrichment done " + dumpJson(nlohmann::json{{"sentences", sentences.size()},
                                                                   {"rawBytes", rawBytes},
                                                                   {"headingBreaks", headingBreaks},
                                                                   {"enrichmentMs", msSince(enrichmentStart)}}));
  if (args.signal.stop_requested()) co_return success();

  const auto paginateStart = Clock::now();
  const int total = static_cast<int>(sentences.size());
  auto paginateProgress = makeStageProgress(CompileStage::Paginate, emit);
  int totalPages = 0;
  auto layout = args.layout(PageLayoutRequest{
      sentences, args.contentHash, args.signal,
      [&](CachedSentence s) {
        if (args.signal.stop_requested()) return;
        totalPages = std::max(totalPages, s.pageNumber);
        if (args.appendSentence) args.appendSentence(std::move(s));
      },
      [&](int, int lastSentence) { paginateProgress(lastSentence, total); }});
  Result<void> laidOut = co_await std::move(layout);
  if (!laidOut) co_return laidOut.takeError();
  log::info("[compileSentences] paginate done " + dumpJson(nlohmann::json{{"contentHash", args.contentHash},
                                                                 {"totalPages", totalPages},
                                                                 {"paginateMs", msSince(paginateStart)}}));
  if (args.signal.stop_requested()) co_return success();

  emit(pipelineComplete());
  if (args.notifyComplete) co_await args.notifyComplete(totalPages);
  co_return success();
}

}  // namespace orlavin::text
