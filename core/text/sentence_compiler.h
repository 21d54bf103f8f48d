#pragma once
// Sentence compilation: a book's raw content becomes its list of CachedSentence records.
// The enrichment stages run on a worker thread and hand their sentences on in batches; page
// layout runs on the caller's executor from the first batch on, through the layout stage the
// caller provides, and every laid-out sentence is handed to `appendSentence` as soon as its
// page is known.

#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "core/base/result.h"
#include "core/text/cached_sentence.h"
#include "core/text/compile_progress.h"
#include "core/text/sentence_feed.h"

namespace orlavin::text {

// What the page layout stage receives. It lays out `sentences` page by page (waiting on the
// feed for sentences still being cleaned), calls `emit` with a copy of each sentence carrying
// contentHash, sentenceIdx and pageNumber, and after a page's last sentence calls
// `onPageCommitted` (page number, index of that sentence). It stops quietly when `stop` is
// requested, and fails with the feed's failure.
struct PageLayoutRequest {
  SentenceFeed& sentences;
  const std::string& contentHash;
  std::stop_token stop;
  std::function<void(CachedSentence)> emit;
  std::function<void(int pageNumber, int lastSentence)> onPageCommitted;
};

// The page layout engine together with its page-fit probe.
using PageLayoutStage = std::function<asio::awaitable<Result<void>>(PageLayoutRequest)>;

struct CompileArgs {
  std::u16string rawContent;
  std::string contentHash;
  std::vector<int> tocBreakIndices;  // ascending sentence indices where chapters begin
  PageLayoutStage layout;
  std::stop_token signal;
  // Awaited before anything else: the probe measures with the reader's fonts. Optional.
  std::function<asio::awaitable<void>()> fontsReady;
  std::function<void(CachedSentence)> appendSentence;
  // Called once with the page total when the compilation completes; never after a stop.
  std::function<asio::awaitable<void>(int totalPages)> notifyComplete;
  ProgressSink onProgress;  // optional
};

// Completes when done or cancelled (quietly, without notifyComplete). Fails with the
// enrichment worker's failure text — "[enrichmentClient] aborted" when cancelled while the
// worker was still cleaning — or with the layout stage's error. Layout progress is reported
// once the worker has finished (its total is the number of sentences), so the percentage
// never goes backwards.
asio::awaitable<Result<void>> compileSentences(CompileArgs args);

}  // namespace orlavin::text
