#pragma once
// The enrichment worker: the first three stages of sentence compilation (display cleaning,
// paragraphs, chapter marks) on a thread of their own, one thread per compilation. The
// worker receives the whole raw content at start and answers with the marked sentences in
// batches, in book order, as soon as each batch is final: page layout starts on the first
// batch while the worker cleans the rest. Progress messages and batches reach the caller's
// executor in order.

#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "core/base/result.h"
#include "core/text/compile_progress.h"
#include "core/text/toc_mapping.h"

namespace orlavin::text {

// The first batch is small so the first page can be laid out early; later ones are larger
// so the hand-over costs nothing measurable.
inline constexpr std::size_t kFirstEnrichmentBatch = 192;
inline constexpr std::size_t kEnrichmentBatch = 2048;

// What the worker starts from ("init").
struct EnrichmentInit {
  std::u16string rawContent;
  std::vector<int> tocBreakIndices;  // ascending sentence indices
};

// What the worker says: progress, a batch of marked sentences, "done" after the last batch,
// or "error".
struct EnrichmentMessage {
  enum class Kind { Progress, Batch, Done, Error };
  Kind kind = Kind::Progress;
  CompileStage stage = CompileStage::Sanitize;
  int done = 0;
  int total = 0;
  std::vector<ChapterMarkedSentence> sentences;  // Batch
  std::string message;                            // Error
};

// The worker's side, run on the worker thread: (sanitize, 0, 1); for each batch the batch,
// then (classify, raw units done, raw length); then (classify, n, n) with n the number of
// sentences, (mark, 0, 1), (mark, 1, 1) and "done" — or "error" with the failure's text.
// Returns without "done" when `stop` is requested.
void runEnrichmentStages(const EnrichmentInit& init, std::stop_token stop,
                         const std::function<void(EnrichmentMessage)>& post);

using EnrichmentProgress = std::function<void(CompileStage stage, int done, int total)>;

// The caller's side of one worker: started with `start`, read batch by batch with `next` on
// the executor it was started with (where `onProgress` is called too). Destroying it stops
// and joins the thread, whatever happened.
class EnrichmentStream {
 public:
  static Result<std::unique_ptr<EnrichmentStream>> start(asio::any_io_executor executor, std::u16string rawContent,
                                                         std::vector<int> tocBreakIndices, std::stop_token stop,
                                                         EnrichmentProgress onProgress);
  ~EnrichmentStream();
  EnrichmentStream(const EnrichmentStream&) = delete;
  EnrichmentStream& operator=(const EnrichmentStream&) = delete;

  // The next batch, or an empty list once the last batch was given. Fails with
  // "[enrichmentClient] worker error: …" when the stages fail, "[enrichmentClient] worker
  // died: …" when the thread ends without an answer, and "[enrichmentClient] aborted" when
  // `stop` is requested. One call at a time.
  asio::awaitable<Result<std::vector<ChapterMarkedSentence>>> next();

  bool finished() const { return finished_; }

 private:
  struct Shared;
  explicit EnrichmentStream(std::shared_ptr<Shared> shared);
  std::shared_ptr<Shared> shared_;
  bool finished_ = false;
};

// All of it at once: starts a stream on the calling coroutine's executor and collects every
// batch. Fails as EnrichmentStream::next does.
asio::awaitable<Result<std::vector<ChapterMarkedSentence>>> runEnrichment(std::u16string rawContent,
                                                                          std::vector<int> tocBreakIndices,
                                                                          std::stop_token stop,
                                                                          EnrichmentProgress onProgress);

}  // namespace orlavin::text
