// The reader over Moby-Dick with the measuring probe, as the app lays out long books: a
// reader opening the book with nothing stored (firstPageMs: until the first page is shown;
// the iteration time runs until the whole book is laid out and committed), reopening it with
// the pagination stored and a saved position in the middle (until that page is shown), and a
// font-size change (until the new layout is ready). 18 px in a 600 × 800 page box.
// Needs a built interface (font files, font-manifest.json) in <build>/ui-dist, or the
// directory named by ORLAVIN_UI_DIST at run time.

#include <benchmark/benchmark.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/base/test_dir.h"
#include "core/layout/loop_clock.h"
#include "core/layout/reader_controller.h"
#include "core/log/log_facility.h"
#include "core/measure/font_library.h"
#include "core/measure/font_source.h"
#include "core/measure/hyphenator.h"
#include "core/measure/layout_snapshot.h"
#include "core/measure/measuring_probe.h"
#include "core/store/sentence_store.h"
#include "core/text/text_chars.h"

namespace orlavin::layout {
namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

std::string uiDist() {
  const char* env = std::getenv("ORLAVIN_UI_DIST");
  return env ? env : ORLAVIN_UI_DIST;
}

const std::u16string& mobyDick() {
  static const std::u16string raw = [] {
    log::Config config;
    config.toStdout = std::getenv("ORLAVIN_BENCH_LOGS") != nullptr;
    log::Facility::instance().configure(config);
    std::ifstream in(std::string(ORLAVIN_CORPUS_DIR) + "/en-moby-dick-gutenberg.txt", std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return text::fromUtf8(buffer.str());
  }();
  return raw;
}

measure::FontLibrary& fonts() {
  static measure::FontLibrary library(std::make_unique<measure::DirectoryFontSource>(uiDist()));
  return library;
}

template <class Pred>
void runUntil(asio::io_context& ctx, Pred done) {
  ctx.restart();
  while (!done()) {
    if (ctx.run_one_for(std::chrono::seconds(60)) == 0) throw std::runtime_error("stalled");
  }
}

// One loop for every reader, as in the app: work a closed reader left behind (a prefetch, a
// read in flight) finishes on it rather than on a destroyed loop.
asio::io_context& sharedLoop() {
  static asio::io_context loop;
  return loop;
}

struct ReaderRig {
  asio::io_context& ctx = sharedLoop();
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::shared_ptr<ReaderController> reader;

  explicit ReaderRig(std::shared_ptr<SentenceStore> store) {
    ReaderDeps deps;
    deps.executor = ctx.get_executor();
    deps.sentenceStore = std::move(store);
    deps.clock = clock;
    deps.probeFactory = [](ProbeRequest request) -> asio::awaitable<Result<std::shared_ptr<StreamingProbe>>> {
      measure::MeasuringProbeOptions options;
      options.snapshot = measure::makeLayoutSnapshot(request.layout.fontSize, request.layout.fontFamily,
                                                     request.layout.pageWidth + kPageWidthInset,
                                                     request.layout.pageHeight + kPageHeightInset);
      options.language = request.language;
      auto building = measure::buildMeasuringProbe(fonts(), std::move(options));
      auto built = co_await std::move(building);
      if (!built.ok()) co_return built.takeError();
      co_return std::shared_ptr<StreamingProbe>(std::move(built).value());
    };
    deps.positions.save = [](api::ProgressUpdate) -> asio::awaitable<Result<void>> { co_return success(); };
    deps.positions.beacon = [](const api::ProgressUpdate&) { return true; };
    reader = ReaderController::create(std::move(deps));
  }
  // Opens the book and runs until the first page is shown; answers that time (ms).
  double open(std::optional<int> rawStart) {
    reader->openBook(BookOpening{"book", "moby", mobyDick(), "en", {}});
    reader->setContentBox(600 + kPageWidthInset, 800 + kPageHeightInset);
    reader->setFont(18, "");
    reader->setSavedPosition(std::nullopt, rawStart);
    reader->setPreferencesReady(true, true);
    clock->advance(std::chrono::milliseconds(50));
    const auto start = Clock::now();
    runUntil(ctx, [&] { return reader->state().currentPage.has_value(); });
    return msSince(start);
  }
  void untilReady(double fontSize) {
    runUntil(ctx, [&] {
      const auto& s = reader->state();
      return s.paginationState == PaginationState::Ready && s.cachedLayoutKey && s.cachedLayoutKey->fontSize == fontSize &&
             s.currentPage && !reader->navigationTarget();
    });
  }
  void close() {
    bool done = false;
    asio::co_spawn(ctx, [&]() -> asio::awaitable<void> {
      auto op = reader->close();
      co_await std::move(op);
      done = true;
    }, asio::detached);
    runUntil(ctx, [&] { return done; });
  }
};

std::shared_ptr<SentenceStore> newStore(const TestDir& dir) {
  return std::make_shared<SqliteSentenceStore>(std::make_shared<SqliteHost>(dir.path() / "orlavin.db"));
}

void BM_MeasuredReaderFirstOpen(benchmark::State& state) {
  measure::preloadHyphenation("en");
  double firstPage = 0;
  int pages = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TestDir dir;
    ReaderRig rig(newStore(dir));
    state.ResumeTiming();
    firstPage += rig.open(std::nullopt);
    rig.untilReady(18);
    state.PauseTiming();
    pages = rig.reader->state().totalPages.value_or(0);
    rig.close();
    state.ResumeTiming();
  }
  state.counters["firstPageMs"] = benchmark::Counter(firstPage, benchmark::Counter::kAvgIterations);
  state.counters["pages"] = pages;
}
BENCHMARK(BM_MeasuredReaderFirstOpen)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MeasuredReaderReopen(benchmark::State& state) {
  TestDir dir;
  auto store = newStore(dir);
  {
    ReaderRig rig(store);
    rig.open(std::nullopt);
    rig.untilReady(18);
    rig.close();
  }
  const int middle = static_cast<int>(mobyDick().size() / 2);
  for (auto _ : state) {
    ReaderRig rig(store);
    benchmark::DoNotOptimize(rig.open(middle));
    state.PauseTiming();
    rig.untilReady(18);
    rig.close();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MeasuredReaderReopen)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_MeasuredReaderFontChange(benchmark::State& state) {
  TestDir dir;
  ReaderRig rig(newStore(dir));
  rig.open(std::nullopt);
  rig.untilReady(18);
  double size = 18;
  for (auto _ : state) {
    size = size == 18 ? 20 : 18;
    rig.reader->setFont(size, "");
    rig.clock->advance(std::chrono::milliseconds(300));
    rig.untilReady(size);
  }
  rig.close();
}
BENCHMARK(BM_MeasuredReaderFontChange)->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace
}  // namespace orlavin::layout

BENCHMARK_MAIN();
