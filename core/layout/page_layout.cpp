#include "core/layout/page_layout.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/base/json_text.h"
#include "core/log/log_facility.h"

namespace orlavin::layout {

namespace {

ProbeSentence probeSentenceOf(const text::ChapterMarkedSentence& s) { return {s.paragraphIdx, s.displayText}; }

// A list complete from the start, read as the walk reads a feed that may still grow.
template <class Sentence>
struct ListSource {
  const std::vector<Sentence>& list;
  std::size_t available() const { return list.size(); }
  const Sentence& operator[](std::size_t i) const { return list[i]; }
  asio::awaitable<Result<bool>> reach(std::size_t i) { co_return i < list.size(); }
};

// How many candidates a batch carries: a page and a half of the last page closed by
// overflow, less what the page holds already; a first guess before any page closed.
constexpr int kFirstBatch = 48;
constexpr int kMinBatch = 8;

int batchSize(int lastFullPage, int onPage, int limit) {
  const int want = lastFullPage > 0 ? lastFullPage + lastFullPage / 2 - onPage : kFirstBatch;
  return std::min(std::max(want, kMinBatch), std::max(1, limit));
}

// The walk below with the candidates of a page sent to the probe at once. The probe's
// answer is the position of the first candidate that overflows, which is where the walk
// sentence by sentence would have found it, so both walks give the same pages. A batch holds
// only sentences already cleaned; the walk waits for more when it has used them all.
template <class Source>
asio::awaitable<Result<void>> walkPagesInBatches(Source& s, StreamingProbe& probe, std::stop_token signal,
                                                 PageRangeSink sink) {
  int pageStart = 0;
  int lastFullPage = 0;
  int i = 0;
  for (;;) {
    if (signal.stop_requested()) co_return success();
    if (static_cast<std::size_t>(i) >= s.available()) {
      auto more = s.reach(static_cast<std::size_t>(i));
      Result<bool> held = co_await std::move(more);
      if (!held) co_return held.takeError();
      if (!held.value()) break;
      if (signal.stop_requested()) co_return success();
    }
    const int n = static_cast<int>(s.available());
    if (i > pageStart && s[static_cast<std::size_t>(i)].isChapterHeading) {
      std::vector<ProbeSentence> seed{probeSentenceOf(s[static_cast<std::size_t>(i)])};
      probe.reset(std::move(seed));
      sink(PageRange{pageStart, i});
      pageStart = i;
      ++i;
      continue;
    }
    // Candidates up to the next heading that opens a page (not measured, like above).
    const int limit = batchSize(lastFullPage, i - pageStart, probe.preferredBatch());
    int end = i + 1;
    while (end < n && end - i < limit && !s[static_cast<std::size_t>(end)].isChapterHeading) ++end;
    std::vector<ProbeSentence> candidates;
    candidates.reserve(static_cast<std::size_t>(end - i));
    for (int k = i; k < end; ++k) candidates.push_back(probeSentenceOf(s[static_cast<std::size_t>(k)]));
    auto op = probe.appendWhileFits(std::move(candidates));
    Result<int> fitted = co_await std::move(op);
    if (!fitted) co_return fitted.takeError();
    if (fitted.value() >= end - i) {
      i = end;
      continue;
    }
    const int overflowing = i + fitted.value();
    if (overflowing == pageStart) {
      probe.reset();
      sink(PageRange{pageStart, overflowing + 1});
      pageStart = overflowing + 1;
    } else {
      lastFullPage = overflowing - pageStart;
      std::vector<ProbeSentence> seed{probeSentenceOf(s[static_cast<std::size_t>(overflowing)])};
      probe.reset(std::move(seed));
      sink(PageRange{pageStart, overflowing});
      pageStart = overflowing;
    }
    i = overflowing + 1;
  }
  if (signal.stop_requested()) co_return success();
  if (pageStart < i) sink(PageRange{pageStart, i});
  probe.clear();
  co_return success();
}

template <class Source>
asio::awaitable<Result<void>> walkPages(Source& s, StreamingProbe& probe, std::stop_token signal, PageRangeSink sink) {
  if (probe.preferredBatch() > 1) {
    auto batched = walkPagesInBatches(s, probe, std::move(signal), std::move(sink));
    co_return co_await std::move(batched);
  }
  int pageStart = 0;
  int i = 0;
  for (;; ++i) {
    if (signal.stop_requested()) co_return success();
    if (static_cast<std::size_t>(i) >= s.available()) {
      // Sentences still being cleaned: every one before i is final, so pages already
      // closed never change.
      auto more = s.reach(static_cast<std::size_t>(i));
      Result<bool> held = co_await std::move(more);
      if (!held) co_return held.takeError();
      if (!held.value()) break;
      if (signal.stop_requested()) co_return success();
    }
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
  const int n = i;
  if (signal.stop_requested()) co_return success();
  if (pageStart < n) sink(PageRange{pageStart, n});
  probe.clear();
  co_return success();
}

bool logsPage(int pageNumber) { return pageNumber <= 3 || pageNumber % 20 == 0; }

}  // namespace

asio::awaitable<Result<void>> streamPageBoundaries(const std::vector<text::ChapterMarkedSentence>& sentences,
                                                   StreamingProbe& probe, std::stop_token signal, PageRangeSink sink) {
  ListSource<text::ChapterMarkedSentence> source{sentences};
  auto op = walkPages(source, probe, std::move(signal), std::move(sink));
  co_return co_await std::move(op);
}

asio::awaitable<Result<void>> streamPageBoundaries(const std::vector<text::CachedSentence>& sentences,
                                                   StreamingProbe& probe, std::stop_token signal, PageRangeSink sink) {
  ListSource<text::CachedSentence> source{sentences};
  auto op = walkPages(source, probe, std::move(signal), std::move(sink));
  co_return co_await std::move(op);
}

asio::awaitable<Result<void>> paginate(text::PageLayoutRequest request, StreamingProbe& probe) {
  text::SentenceFeed& sentences = request.sentences;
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
      // The walk has passed every sentence of a closed page: it is moved, not copied.
      text::CachedSentence out;
      static_cast<text::ChapterMarkedSentence&>(out) = sentences.take(static_cast<std::size_t>(i));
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

asio::awaitable<Result<void>> buildThenPaginate(ProbeBuilder build, text::PageLayoutRequest request) {
  auto building = build();
  auto probe = co_await std::move(building);
  if (!probe) co_return probe.takeError();
  auto op = paginate(std::move(request), *probe.value());
  co_return co_await std::move(op);
}

}  // namespace

text::PageLayoutStage layoutStageWith(std::shared_ptr<StreamingProbe> probe) {
  return [probe = std::move(probe)](text::PageLayoutRequest request) { return paginateWith(probe, std::move(request)); };
}

text::PageLayoutStage layoutStageBuilding(ProbeBuilder build) {
  return [build = std::move(build)](text::PageLayoutRequest request) { return buildThenPaginate(build, std::move(request)); };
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
  ListSource<text::CachedSentence> source{args.contentSentences};
  auto op = walkPages(source, args.probe, args.signal, std::move(sink));
  Result<void> walked = co_await std::move(op);
  if (!walked) co_return walked;
  if (stopped || args.signal.stop_requested()) co_return success();
  log::info("[repaginate] done " + dumpJson(nlohmann::json{{"pageCount", pageNumber}}));
  auto done = args.notifyComplete(pageNumber);
  co_return co_await std::move(done);
}

}  // namespace orlavin::layout
