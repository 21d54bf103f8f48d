#pragma once
// The enrichment worker: the first three stages of sentence compilation (display cleaning,
// paragraphs, chapter marks) on a thread of their own, one thread per compilation. The
// worker receives the whole raw content at start and answers with the whole sentence list;
// progress messages reach the caller's executor in order.

#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "core/base/result.h"
#include "core/text/compile_progress.h"
#include "core/text/toc_mapping.h"

namespace orlavin::text {

// What the worker starts from ("init").
struct EnrichmentInit {
  std::u16string rawContent;
  std::vector<int> tocBreakIndices;  // ascending sentence indices
};

// What the worker says.
struct EnrichmentMessage {
  enum class Kind { Progress, Done, Error };
  Kind kind = Kind::Progress;
  CompileStage stage = CompileStage::Sanitize;
  int done = 0;
  int total = 0;
  std::vector<ChapterMarkedSentence> sentences;  // Done
  std::string message;                            // Error
};

// The worker's side, run on the worker thread: the stages in order, a message for each step
// through `post`, "done" with the marked sentences, or "error" with the failure's text.
// Returns without "done" when `stop` is requested.
void runEnrichmentStages(const EnrichmentInit& init, std::stop_token stop,
                         const std::function<void(EnrichmentMessage)>& post);

using EnrichmentProgress = std::function<void(CompileStage stage, int done, int total)>;

// The caller's side: starts a worker thread for this one run and awaits it on the calling
// coroutine's executor, where `onProgress` is called. Fails with "[enrichmentClient] worker
// error: …" when the stages fail, "[enrichmentClient] worker died: …" when the thread ends
// without an answer, and "[enrichmentClient] aborted" when `stop` is requested. The thread is
// stopped and joined before this completes, whatever happened.
asio::awaitable<Result<std::vector<ChapterMarkedSentence>>> runEnrichment(std::u16string rawContent,
                                                                          std::vector<int> tocBreakIndices,
                                                                          std::stop_token stop,
                                                                          EnrichmentProgress onProgress);

}  // namespace orlavin::text
