#pragma once
// The page layout engine: compiled sentences into pages that fit the page box, one sentence
// at a time against a page-fit probe. A page holds whole sentences; a chapter heading always
// opens a page; a sentence too tall for an empty page gets a page of its own. Pages stream
// out as they close, so the first pages can be shown while the rest of the book is laid out.
//
// Runs on the core loop; the probe may measure elsewhere. Cancellation (the stop token) ends
// a run quietly: no further sentence, no completion. A failing probe fails the run.

#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "core/base/result.h"
#include "core/layout/streaming_probe.h"
#include "core/text/cached_sentence.h"
#include "core/text/sentence_compiler.h"

namespace orlavin::layout {

// Positions in the sentence list; `end` is exclusive. One range is one page.
struct PageRange {
  int start = 0;
  int end = 0;
  bool operator==(const PageRange&) const = default;
};

using PageRangeSink = std::function<void(PageRange)>;

// The page-boundary walk shared by paginate and repaginate. The probe starts empty and is
// cleared at the end of a run that was not cancelled.
asio::awaitable<Result<void>> streamPageBoundaries(const std::vector<text::ChapterMarkedSentence>& sentences,
                                                   StreamingProbe& probe, std::stop_token signal, PageRangeSink sink);
asio::awaitable<Result<void>> streamPageBoundaries(const std::vector<text::CachedSentence>& sentences,
                                                   StreamingProbe& probe, std::stop_token signal, PageRangeSink sink);

// Lays out freshly compiled sentences: emits each with contentHash, sentenceIdx (its
// position) and pageNumber — moved out of the feed once its page is closed — and after a
// page's last sentence calls onPageCommitted (page number, position of that sentence).
asio::awaitable<Result<void>> paginate(text::PageLayoutRequest request, StreamingProbe& probe);

// The layout stage of sentence compilation, laying out with the given probe.
text::PageLayoutStage layoutStageWith(std::shared_ptr<StreamingProbe> probe);

// The same with a probe built when the stage starts, so that building it (font files,
// hyphenation dictionary) overlaps with the enrichment worker's first batch. A failed build
// fails the stage.
using ProbeBuilder = std::function<asio::awaitable<Result<std::shared_ptr<StreamingProbe>>>()>;
text::PageLayoutStage layoutStageBuilding(ProbeBuilder build);

struct RepaginateArgs {
  // The stored sentences in ascending sentenceIdx; only their page numbers change.
  const std::vector<text::CachedSentence>& contentSentences;
  StreamingProbe& probe;
  std::stop_token signal;
  std::function<void(text::CachedSentence)> appendSentence;
  // Called with the page count once everything is laid out; never after cancellation.
  std::function<asio::awaitable<Result<void>>(int totalPages)> notifyComplete;
};

// Lays stored sentences out again for another layout.
asio::awaitable<Result<void>> repaginate(RepaginateArgs args);

}  // namespace orlavin::layout
