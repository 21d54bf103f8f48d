#include "core/layout/page_layout.h"

#include <nlohmann/json.hpp>

#include "core/base/json_text.h"
#include "core/log/log_facility.h"

namespace orlavin::layout {

namespace {

ProbeSentence probeSentenceOf(const text::ChapterMarkedSentence& s) { return {s.paragraphIdx, s.displayText}; }

template <class Sentence>
asio::awaitable<Result<void>> walkPages(const std::vector<Sentence>& s, StreamingProbe& probe, std::stop_token signal,
                                        PageRangeSink sink) {
  const int n = static_cast<int>(s.size());
  int pageStart = 0;
  for (int i = 0; i < n; ++i) {
    if (signal.stop_requested()) co_return success();
    const auto& sentence = s[static_cast<std::size_t>(i)];
    if (i > pageStart && sentence.isChapterHeading) {
      // A heading opens the next page whatever its size; its own fit is not checked.
      std::vector<ProbeSentence> seed{probeSentenceOf(sentence)};
      probe.reset(std::move(seed));
      sink(PageRange{pageStart, i});
      pageStart = i;
      continue;
    }
    auto op = probe.appendAndCheck(probeSentenceOf(sentence));
    Result<bool> overflow = co_await std::move(op);
    if (!overflow) co_return overflow.takeError();
    if (!overflow.value()) continue;
    if (i == pageStart) {
      // Too tall even for an empty page: it becomes a page of its own.
      probe.reset();
      sink(PageRange{pageStart, i + 1});
      pageStart = i + 1;
    } else {
      std::vector<ProbeSentence> seed{probeSentenceOf(sentence)};
      probe.reset(std::move(seed));
      sink(PageRange{pageStart, i});
      pageStart = i;
    }
  }
  if (signal.stop_requested()) co_return success();
  if (pageStart < n) sink(PageRange{pageStart, n});
  probe.clear();
  co_return success();
}

bool logsPage(int pageNumber) { return pageNumber <= 3 || pageNumber % 20 == 0; }

}  // namespace

asio::awaitable<Result<void>> streamPageBoundaries(const std::vector<text::ChapterMarkedSentence>& sentences,
                                                   StreamingProbe& probe, std::stop_token signal, PageRangeSink sink) {
  auto op = walkPages(sentences, probe, std::move(signal), std::move(sink));
  co_return co_await std::move(op);
}

asio::awaitable<Result<void>> streamPageBoundaries(const std::vector<text::CachedSentence>& sentences,
                                                   StreamingProbe& probe, std::stop_token signal, PageRangeSink sink) {
  auto op = walkPages(sentences, probe, std::move(signal), std::move(sink));
  co_return co_await std::move(op);
}

asio::awaitable<Result<void>> paginate(text::PageLayoutRequest request, StreamingProbe& probe) {
  const auto& sentences = request.sentences;
  const std::stop_token signal = request.stop;
  int pageNumber = 0;
  bool stopped = false;
  auto onRange = [&](PageRange range) {
    if (stopped) return;
    ++pageNumber;
    for (int i = range.start; i < range.end; ++i) {
      if (signal.stop_requested()) {
        stopped = true;
        return;
      }
      text::CachedSentence out;
      static_cast<text::ChapterMarkedSentence&>(out) = sentences[static_cast<std::size_t>(i)];
      out.contentHash = request.contentHash;
      out.sentenceIdx = i;
      out.pageNumber = pageNumber;
      if (request.emit) request.emit(std::move(out));
    }
    if (request.onPageCommitted) request.onPageCommitted(pageNumber, range.end - 1);
    if (logsPage(pageNumber)) {
      log::info("[paginate] page committed " + dumpJson(nlohmann::json{{"pageNumber", pageNumber},
                                                             {"startSentence", range.start},
                                                             {"sentenceCount", range.end - range.start}}));
    }
  };
  PageRangeSink sink = onRange;
  auto op = walkPages(sentences, probe, signal, std::move(sink));
  Result<void> walked = co_await std::move(op);
  if (!walked) co_return walked;
  if (stopped || signal.stop_requested()) co_return success();
  log::info("[paginate] done " + dumpJson(nlohmann::json{{"pageCount", pageNumber}}));
  co_return success();
}

namespace {

// Holds the probe for the whole run (a capturing lambda coroutine would not).
asio::awaitable<Result<void>> paginateWith(std::shared_ptr<StreamingProbe> probe, text::PageLayoutRequest request) {
  auto op = paginate(std::move(request), *probe);
  co_return co_await std::move(op);
}

}  // namespace

text::PageLayoutStage layoutStageWith(std::shared_ptr<StreamingProbe> probe) {
  return [probe = std::move(probe)](text::PageLayoutRequest request) { return paginateWith(probe, std::move(request)); };
}

asio::awaitable<Result<void>> repaginate(RepaginateArgs args) {
  if (args.contentSentences.empty()) {
    auto op = args.notifyComplete(0);
    co_return co_await std::move(op);
  }
  int pageNumber = 0;
  bool stopped = false;
  auto onRange = [&](PageRange range) {
    if (stopped) return;
    ++pageNumber;
    for (int i = range.start; i < range.end; ++i) {
      if (args.signal.stop_requested()) {
        stopped = true;
        return;
      }
      text::CachedSentence copy = args.contentSentences[static_cast<std::size_t>(i)];
      copy.pageNumber = pageNumber;
      args.appendSentence(std::move(copy));
    }
  };
  PageRangeSink sink = onRange;
  auto op = walkPages(args.contentSentences, args.probe, args.signal, std::move(sink));
  Result<void> walked = co_await std::move(op);
  if (!walked) co_return walked;
  if (stopped || args.signal.stop_requested()) co_return success();
  log::info("[repaginate] done " + dumpJson(nlohmann::json{{"pageCount", pageNumber}}));
  auto done = args.notifyComplete(pageNumber);
  co_return co_await std::move(done);
}

}  // namespace orlavin::layout
