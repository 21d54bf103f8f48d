// Figures for the measuring probe: a whole book laid out page by page with the real fonts,
// the time to the first page, and paragraphs per second once the caches are warm.

#include <benchmark/benchmark.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "core/layout/page_layout.h"
#include "core/log/log_facility.h"
#include "core/measure/measuring_probe.h"
#include "core/text/segmenter.h"
#include "core/text/text_chars.h"
#include "core/text/toc_mapping.h"

namespace {

using namespace orlavin;
using Clock = std::chrono::steady_clock;

std::string uiDist() {
  const char* env = std::getenv("ORLAVIN_UI_DIST");
  return env ? env : ORLAVIN_UI_DIST;
}

const std::vector<text::ChapterMarkedSentence>& sentences(const std::string& name) {
  static std::map<std::string, std::vector<text::ChapterMarkedSentence>> cache;
  auto it = cache.find(name);
  if (it != cache.end()) return it->second;
  std::ifstream in(std::string(ORLAVIN_CORPUS_DIR) + "/" + name, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
  const std::u16string raw = text::fromUtf8(bytes);
  auto list = text::sentencesFromRawAs<text::ChapterMarkedSentence>(raw);
  text::classifyInPlace(raw, list);
  text::markChapterHeadingsInPlace(list, {});
  return cache.emplace(name, std::move(list)).first->second;
}

std::unique_ptr<measure::FontLibrary> newLibrary() {
  return std::make_unique<measure::FontLibrary>(std::make_unique<measure::DirectoryFontSource>(uiDist()));
}

constexpr double kBoxHeight = 800;

struct LayoutFigures {
  double firstPageMs = 0;
  double totalMs = 0;
  int pages = 0;
  double meanFreePx = 0;  // probe area height − padding − the page's measured text height
  std::string error;
};

// Passes everything to the measuring probe and remembers the height of the candidate page
// as it last fitted, which is the height of the page the engine closes next.
class RecordingProbe : public layout::StreamingProbe {
 public:
  explicit RecordingProbe(measure::MeasuringProbe& inner) : inner_(inner) {}
  asio::awaitable<Result<bool>> appendAndCheck(layout::ProbeSentence s) override {
    auto op = inner_.appendAndCheck(std::move(s));
    auto r = co_await std::move(op);
    if (r.ok() && !r.value()) fitted_ = inner_.measured().height;
    co_return r;
  }
  // The engine resets the probe to the next page's first sentence just before it emits a
  // page; the last page is emitted without a reset.
  void reset(std::vector<layout::ProbeSentence> seed) override {
    closed_ = fitted_;
    inner_.reset(std::move(seed));
    fitted_ = inner_.measured().height;
  }
  void clear() override { inner_.clear(); }
  double takeClosedHeight() {
    const double h = closed_ ? *closed_ : fitted_;
    closed_.reset();
    return h;
  }

 private:
  measure::MeasuringProbe& inner_;
  double fitted_ = 0;
  std::optional<double> closed_;
};

// Builds a probe and lays the book out, as a pagination run does.
LayoutFigures layOut(measure::FontLibrary& library, const std::vector<text::ChapterMarkedSentence>& list,
                     double fontSize, std::string_view language) {
  LayoutFigures f;
  asio::io_context io;
  const auto start = Clock::now();
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        measure::MeasuringProbeOptions options;
        options.snapshot = measure::makeLayoutSnapshot(fontSize, "", 600, kBoxHeight);
        options.typography = &measure::typographyOfTheme("light");
        options.language = std::string(language);
        auto op = measure::buildMeasuringProbe(library, std::move(options));
        auto built = co_await std::move(op);
        if (!built) {
          f.error = built.error().message;
          co_return;
        }
        auto probe = std::move(built).value();
        RecordingProbe recording(*probe);
        double freeSum = 0;
        auto run = layout::streamPageBoundaries(list, recording, {}, [&](layout::PageRange) {
          if (++f.pages == 1) f.firstPageMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
          freeSum += kBoxHeight - measure::kProbePaddingPx - recording.takeClosedHeight();
        });
        auto done = co_await std::move(run);
        if (!done) f.error = done.error().message;
        f.meanFreePx = f.pages > 0 ? freeSum / f.pages : 0;
      },
      asio::detached);
  io.run();
  f.totalMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  return f;
}

void report(benchmark::State& state, const LayoutFigures& f) {
  if (!f.error.empty()) state.SkipWithError(f.error.c_str());
  state.counters["firstPageMs"] = f.firstPageMs;
  state.counters["totalMs"] = f.totalMs;
  state.counters["pages"] = f.pages;
  state.counters["meanFreePx"] = f.meanFreePx;
}

// A fresh library each time: manifest, font files and every word shaped anew, as when a
// book is first opened after start-up.
void coldLayout(benchmark::State& state, const std::string& name, std::string language) {
  const auto& list = sentences(name);
  LayoutFigures f;
  for (auto _ : state) {
    state.PauseTiming();
    auto library = newLibrary();
    state.ResumeTiming();
    f = layOut(*library, list, 18, language);
    state.PauseTiming();
    library.reset();
    state.ResumeTiming();
  }
  report(state, f);
  state.counters["sentences"] = static_cast<double>(list.size());
}

// The fonts and words of an earlier run at 18 px reused for a run at `size`: a repagination
// after the reader changed the font size.
void warmLayout(benchmark::State& state, const std::string& name, double size) {
  const auto& list = sentences(name);
  auto library = newLibrary();
  layOut(*library, list, 18, "en");
  LayoutFigures f;
  for (auto _ : state) f = layOut(*library, list, size, "en");
  report(state, f);
}

// Paragraphs measured one by one on an empty page, caches warm.
void paragraphsPerSecond(benchmark::State& state) {
  const auto& list = sentences("en-moby-dick-gutenberg.txt");
  auto library = newLibrary();
  layOut(*library, list, 18, "en");
  std::int64_t paragraphs = 0;
  for (auto _ : state) {
    asio::io_context io;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
          measure::MeasuringProbeOptions options;
          options.snapshot = measure::makeLayoutSnapshot(18, "", 600, 800);
          options.language = "en";
          auto op = measure::buildMeasuringProbe(*library, std::move(options));
          auto built = co_await std::move(op);
          if (!built) co_return;
          auto& probe = *built.value();
          int current = -1;
          for (const auto& s : list) {
            if (s.paragraphIdx != current) {
              probe.clear();
              current = s.paragraphIdx;
              ++paragraphs;
            }
            auto op = probe.appendAndCheck(layout::ProbeSentence{s.paragraphIdx, s.displayText});
            benchmark::DoNotOptimize(co_await std::move(op));
          }
        },
        asio::detached);
    io.run();
  }
  state.SetItemsProcessed(paragraphs);
}

double minimum(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }

const bool registered = [] {
  log::Facility::instance().configure({log::Level::Warn, false, std::nullopt});
  const std::string moby = "en-moby-dick-gutenberg.txt";
  benchmark::RegisterBenchmark("layout_cold/moby_dick_18px_600x800", coldLayout, moby, std::string("en"))
      ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ComputeStatistics("min", minimum);
  benchmark::RegisterBenchmark("layout_warm/moby_dick_18px_again", warmLayout, moby, 18.0)
      ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ComputeStatistics("min", minimum);
  benchmark::RegisterBenchmark("layout_warm/moby_dick_20px_after_18px", warmLayout, moby, 20.0)
      ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ComputeStatistics("min", minimum);
  benchmark::RegisterBenchmark("paragraphs/moby_dick_warm", paragraphsPerSecond)
      ->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3)->ComputeStatistics("min", minimum);
  benchmark::RegisterBenchmark("layout_cold/de_alice_18px_600x800", coldLayout, std::string("de-alice-gutenberg.txt"), std::string("de"))
      ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(2)->ComputeStatistics("min", minimum);
  benchmark::RegisterBenchmark("layout_cold/zh_hongloumeng_18px_600x800", coldLayout, std::string("zh-hongloumeng-gutenberg.txt"), std::string("zh"))
      ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(2)->ComputeStatistics("min", minimum);
  return true;
}();

}  // namespace
BENCHMARK_MAIN();
