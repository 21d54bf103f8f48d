/*
 * Runs one compilation: after the optional font wait and a stop check, it starts the enrichment
 * worker on the raw content, exposes its batches as a SentenceFeed through EnrichmentSource, and
 * awaits the caller's layout stage. The layout pulls sentences from the feed while the worker is
 * still cleaning. Laid-out sentences go to appendSentence and raise the page total, and progress
 * from every stage is mapped through makeStageProgress. Only a layout that finishes without a stop
 * logs, reports pipelineComplete and awaits notifyComplete.
 */
#include "core/text/sentence_compiler.h"

#include <chrono>

#include <asio/this_coro.hpp>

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

// Pulls the worker's batches into the feed and logs the end of enrichment.
struct EnrichmentSource {
  // Not owned; it points at the stream that compileSentences keeps alive for every next() call.
  EnrichmentStream* stream;
  std::string contentHash;
  std::size_t rawBytes = 0;
  Clock::time_point start;
  int sentences = 0;
  int headingBreaks = 0;

  // Passes the worker's result through unchanged, errors included. An empty batch is taken as the
  // end of enrichment and triggers the summary log.
  asio::awaitable<Result<std::vector<ChapterMarkedSentence>>> next() {
    auto op = stream->next();
    auto batch = co_await std::move(op);
    if (!batch) co_return batch;
    for (const auto& s : batch.value()) headingBreaks += s.isChapterHeading ? 1 : 0;
    sentences += static_cast<int>(batch.value().size());
    if (batch.value().empty()) {
      log::info("[compileSentences] enrichment done " + dumpJson(nlohmann::json{{"sentences", sentences},
                                                                       {"rawBytes", rawBytes},
                                                                       {"headingBreaks", headingBreaks},
                                                                       {"enrichmentMs", msSince(start)}}));
    }
    co_return batch;
  }
};

}  // namespace

asio::awaitable<Result<void>> compileSentences(CompileArgs args) {
  if (args.fontsReady) {
    auto fontsReady = args.fontsReady();
    co_await std::move(fontsReady);
  }
  // A stop here returns success before the worker starts, so there is no progress, no layout and
  // no completion call.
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

  const auto start = Clock::now();
  // Read now, because rawContent is moved into the worker below.
  const auto rawBytes = args.rawContent.size();
  auto executor = co_await asio::this_coro::executor;
  auto started = EnrichmentStream::start(executor, std::move(args.rawContent), args.tocBreakIndices, args.signal,
                                         [&](CompileStage stage, int done, int total) {
                                           switch (stage) {
                                             case CompileStage::Sanitize: sanitizeProgress(done, total); break;
                                             case CompileStage::Classify: classifyProgress(done, total); break;
                                             default: markProgress(done, total); break;
                                           }
                                         });
  if (!started) co_return started.takeError();
  std::unique_ptr<EnrichmentStream> stream = std::move(started).value();
  EnrichmentSource source{stream.get(), args.contentHash, rawBytes, start};
  // Captures source by reference. This holds because source, stream and feed all live in this
  // coroutine frame until the layout await returns.
  SentenceFeed feed([&source] { return source.next(); });

  // The layout stage starts at once (setting up its probe while the worker cleans the first
  // batch) and waits on the feed for sentences not cleaned yet.
  const auto paginateStart = Clock::now();
  auto paginateProgress = makeStageProgress(CompileStage::Paginate, emit);
  int totalPages = 0;
  auto layout = args.layout(PageLayoutRequest{
      feed, args.contentHash, args.signal,
      [&](CachedSentence s) {
        // Sentences laid out after a stop are dropped, so nothing is stored past the cancellation.
        if (args.signal.stop_requested()) return;
        // Page numbers are not assumed to arrive in order; the largest one is the total.
        totalPages = std::max(totalPages, s.pageNumber);
        if (args.appendSentence) args.appendSentence(std::move(s));
      },
      [&](int, int lastSentence) {
        // Until the worker has finished the total is unknown, and its own progress leads.
        if (feed.complete()) paginateProgress(lastSentence, static_cast<int>(feed.available()));
      }});
  Result<void> laidOut = co_await std::move(layout);
  if (!laidOut) co_return laidOut.takeError();
  // A stop while the worker still had text fails with the abort text; a stop after the feed
  // completed returns quietly without notifyComplete.
  if (args.signal.stop_requested()) {
    if (!feed.complete()) co_return Error::of("[enrichmentClient] aborted");
    co_return success();
  }
  log::info("[compileSentences] paginate done " + dumpJson(nlohmann::json{{"contentHash", args.contentHash},
                                                                 {"totalPages", totalPages},
                                                                 {"paginateMs", msSince(paginateStart)}}));

  emit(pipelineComplete());
  if (args.notifyComplete) {
    auto notified = args.notifyComplete(totalPages);
    co_await std::move(notified);
  }
  co_return success();
}

}  // namespace orlavin::text
