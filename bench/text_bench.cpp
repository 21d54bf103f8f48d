// Figures for the text pipeline over corpus books. The figure to keep small is the ratio of
// the whole enrichment to bare sentence segmentation, measured in the same run.

#include <benchmark/benchmark.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "core/log/log_facility.h"
#include "core/text/enrichment_worker.h"
#include "core/text/language_detector.h"
#include "core/text/segmenter.h"
#include "core/text/text_chars.h"
#include "core/text/toc_detector.h"
#include "core/text/toc_mapping.h"

namespace {

using namespace orlavin::text;

// Each book here gets six benchmarks, registered in the initializer at the end. The longer list
// below is used only for language detection, so its extra books are never segmented.
const char* const kBooks[] = {"en-moby-dick-gutenberg.txt", "ru-anna-karenina.txt", "zh-hongloumeng-gutenberg.txt"};
const char* const kDetectionBooks[] = {
    "en-moby-dick-gutenberg.txt", "ru-anna-karenina.txt", "zh-hongloumeng-gutenberg.txt", "de-alice-gutenberg.txt",
    "fr-trois-mousquetaires-gutenberg.txt", "es-don-quijote-gutenberg.txt", "it-pinocchio-gutenberg.txt",
    "nl-goede-vaer-tromp-gutenberg.txt", "pt-quincas-borba-gutenberg.txt", "ja-wagahaiwa-nekodearu-aozora.txt"};

// Each book is read and converted only once per process, and later calls return the cached text.
// The returned reference stays valid while more books are added, because std::map never moves
// existing nodes on insert. A file that cannot be opened yields no bytes, so nothing here stops a
// missing corpus.
const std::u16string& book(const std::string& name) {
  static std::map<std::string, std::u16string> cache;
  auto it = cache.find(name);
  if (it != cache.end()) return it->second;
  std::ifstream in(std::string(ORLAVIN_CORPUS_DIR) + "/" + name, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Strips a leading UTF-8 byte order mark, so it does not become the first character of the text.
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
  return cache.emplace(name, fromUtf8(bytes)).first->second;
}

// Reports bytes as two per UTF-16 code unit. For example, 1,000,000 units over 50 iterations gives
// 100,000,000 bytes processed. The raw unit count is also kept as its own counter.
void setBytes(benchmark::State& state, const std::u16string& raw) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(raw.size() * 2));
  state.counters["units"] = static_cast<double>(raw.size());
}

void segmentOnly(benchmark::State& state, const std::string& name) {
  const auto& raw = book(name);
  for (auto _ : state) benchmark::DoNotOptimize(sentenceStarts(raw));
  // The sentence count comes from one more call outside the timed loop, so it adds nothing to the
  // figure.
  state.counters["sentences"] = static_cast<double>(sentenceStarts(raw).size());
  setBytes(state, raw);
}

void sanitizeStage(benchmark::State& state, const std::string& name) {
  const auto& raw = book(name);
  for (auto _ : state) {
    // Only building the sentence list is timed. The list is then freed with the timer paused, so
    // the next iteration starts from nothing.
    auto sentences = sentencesFromRawAs<ChapterMarkedSentence>(raw);
    benchmark::DoNotOptimize(sentences.data());
    state.PauseTiming();  // freeing the list is not part of the stage
    sentences = {};
    state.ResumeTiming();
  }
  setBytes(state, raw);
}

void classifyStage(benchmark::State& state, const std::string& name) {
  const auto& raw = book(name);
  // The list is built once, outside the loop, so every iteration after the first classifies
  // sentences that are already classified.
  auto sentences = sentencesFromRawAs<ChapterMarkedSentence>(raw);
  for (auto _ : state) classifyInPlace(raw, sentences);
}

void markStage(benchmark::State& state, const std::string& name) {
  const auto& raw = book(name);
  auto sentences = sentencesFromRawAs<ChapterMarkedSentence>(raw);
  // The list is prepared and classified once, and each iteration marks the same list again.
  classifyInPlace(raw, sentences);
  for (auto _ : state) markChapterHeadingsInPlace(sentences, {});
}

// The whole enrichment as compilation runs it: a worker thread, messages back to a loop.
void wholeEnrichment(benchmark::State& state, const std::string& name) {
  // Each iteration uses a fresh io_context, and io.run returns once the spawned coroutine has
  // finished. The figure therefore includes the hand-off to the worker and the result coming back.
  // The progress callback does nothing, and a failed answer leaves the result empty, so the
  // counter then shows 0.
  const auto& raw = book(name);
  std::size_t sentences = 0;
  for (auto _ : state) {
    std::vector<ChapterMarkedSentence> result;
    asio::io_context io;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
          auto run = runEnrichment(raw, {}, {}, [](CompileStage, int, int) {});
          auto answer = co_await std::move(run);
          if (answer) result = std::move(answer.value());
        },
        asio::detached);
    io.run();
    sentences = result.size();
    state.PauseTiming();  // the list lives on in compilation; freeing it is not enrichment
    result = {};
    state.ResumeTiming();
  }
  state.counters["sentences"] = static_cast<double>(sentences);
  setBytes(state, raw);
}

void detectToc(benchmark::State& state, const std::string& name) {
  const auto& raw = book(name);
  // The language is detected once, outside the loop, so the timing covers only the pattern match.
  const auto iso = detectIso639_3(raw);
  std::size_t entries = 0;
  for (auto _ : state) entries = matchTocPatterns(raw, iso).size();
  state.counters["entries"] = static_cast<double>(entries);
}

void detectLanguageOf(benchmark::State& state, const std::string& name) {
  const auto& raw = book(name);
  for (auto _ : state) benchmark::DoNotOptimize(detectIso639_3(raw));
  // The label comes from one more detection outside the loop, and shows "none" when no language is
  // detected.
  state.SetLabel(detectIso639_3(raw).value_or("none"));
}

// The machine is shared: the least of the repetitions is the figure closest to the code's own cost.
double minimum(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }

const bool registered = [] {
  orlavin::log::Facility::instance().configure({orlavin::log::Level::Warn, false, std::nullopt});
  for (const char* name : kBooks) {
    std::string n(name);
    benchmark::RegisterBenchmark(("segment_icu/" + n).c_str(), segmentOnly, n)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", minimum);
    benchmark::RegisterBenchmark(("stage_sanitize/" + n).c_str(), sanitizeStage, n)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", minimum);
    benchmark::RegisterBenchmark(("stage_classify/" + n).c_str(), classifyStage, n)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", minimum);
    benchmark::RegisterBenchmark(("stage_mark/" + n).c_str(), markStage, n)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", minimum);
    // Only this benchmark uses wall time, because the enrichment runs on a worker thread, and the
    // default CPU timer would not count that thread's time.
    benchmark::RegisterBenchmark(("enrichment_worker/" + n).c_str(), wholeEnrichment, n)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", minimum);
    benchmark::RegisterBenchmark(("toc_detect/" + n).c_str(), detectToc, n)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", minimum);
  }
  for (const char* name : kDetectionBooks)
    benchmark::RegisterBenchmark(("detect_language/" + std::string(name)).c_str(), detectLanguageOf, std::string(name))
        ->Unit(benchmark::kMillisecond)->ComputeStatistics("min", minimum);
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
