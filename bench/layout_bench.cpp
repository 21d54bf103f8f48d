// Pagination of Moby-Dick (about 1.2 million UTF-16 units) with a budget probe standing in
// for text measurement (about 1,500 characters per page, a paragraph costing 40 more), so
// the figures are those of the layout engine, the pagination cache and the reader's runs:
//   Paginate            the engine alone over the compiled sentences (firstPageMs: until the
//                       first page is committed)
//   Repaginate          the engine over stored sentences for a smaller page budget
//   CommitPagination    every sentence into the cache and the one-transaction commit (SQLite)
//   ReaderFirstOpen     a reader opening the book with nothing stored: compilation, layout,
//                       commit (firstPageMs: until the first page is shown)
//   ReaderReopen        a reader opening it again with the pagination stored and a saved
//                       position in the middle of the book, until that page is shown
//   ReaderFontChange    a font-size change of an open reader, until the new layout is ready

#include <benchmark/benchmark.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include <chrono>
#include <fstream>
#include <sstream>

#include "core/base/test_dir.h"
#include "core/layout/budget_probe.h"
#include "core/layout/page_layout.h"
#include "core/layout/reader_controller.h"
#include "core/log/log_facility.h"
#include "core/store/sentence_store.h"
#include "core/text/text_chars.h"

namespace orlavin::layout {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kBudget = 1500;
constexpr int kParagraphCost = 40;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void quietLogs() {
  log::Config config;
  config.toStdout = false;
  log::Facility::instance().configure(config);
}

std::u16string mobyDick() {
  std::ifstream in(std::string(ORLAVIN_CORPUS_DIR) + "/en-moby-dick-gutenberg.txt", std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return text::fromUtf8(buffer.str());
}

template <class Pred>
void runUntil(asio::io_context& ctx, Pred done) {
  ctx.restart();
  while (!done()) {
    if (ctx.run_one_for(std::chrono::seconds(60)) == 0) throw std::runtime_error("stalled");
  }
}

template <class T>
T await(asio::io_context& ctx, asio::awaitable<T> task) {
  std::optional<T> out;
  asio::co_spawn(ctx, [&out, task = std::move(task)]() mutable -> asio::awaitable<void> {
    out.emplace(co_await std::move(task));
  }, [](std::exception_ptr e) { if (e) std::rethrow_exception(e); });
  runUntil(ctx, [&] { return out.has_value(); });
  return std::move(*out);
}

void await(asio::io_context& ctx, asio::awaitable<void> task) {
  bool done = false;
  asio::co_spawn(ctx, [&done, task = std::move(task)]() mutable -> asio::awaitable<void> {
    co_await std::move(task);
    done = true;
  }, [](std::exception_ptr e) { if (e) std::rethrow_exception(e); });
  runUntil(ctx, [&] { return done; });
}

// The compiled sentences of the book, laid out once.
struct Compiled {
  std::u16string raw = mobyDick();
  std::vector<text::ChapterMarkedSentence> marked;
  std::vector<text::CachedSentence> cached;
};

const Compiled& compiled() {
  static const Compiled c = [] {
    quietLogs();
    Compiled out;
    asio::io_context ctx;
    text::CompileArgs args;
    args.rawContent = out.raw;
    args.contentHash = "moby";
    args.layout = [&out](text::PageLayoutRequest request) -> asio::awaitable<Result<void>> {
      for (std::size_t i = 0;; ++i) {
        auto reach = request.sentences.reach(i);
        Result<bool> held = co_await std::move(reach);
        if (!held) co_return held.takeError();
        if (!held.value()) break;
        out.marked.push_back(request.sentences[i]);
      }
      co_return success();
    };
    Result<void> done = await(ctx, text::compileSentences(std::move(args)));
    if (!done.ok()) throw std::runtime_error(done.error().message);
    BudgetProbe probe(kBudget, kParagraphCost);
    text::SentenceFeed feed(out.marked);
    text::PageLayoutRequest request{feed, "moby", {}, [&](text::CachedSentence s) { out.cached.push_back(std::move(s)); }, {}};
    (void)await(ctx, paginate(std::move(request), probe));
    return out;
  }();
  return c;
}

void BM_Paginate(benchmark::State& state) {
  const auto& book = compiled();
  asio::io_context ctx;
  const std::string hash = "moby";
  double firstPage = 0;
  int pages = 0;
  for (auto _ : state) {
    BudgetProbe probe(kBudget, kParagraphCost);
    state.PauseTiming();
    text::SentenceFeed feed(book.marked);
    state.ResumeTiming();
    const auto start = Clock::now();
    bool first = true;
    text::PageLayoutRequest request{feed, hash, {}, [](text::CachedSentence s) { benchmark::DoNotOptimize(s); },
                                    [&](int page, int) {
                                      pages = page;
                                      if (first) firstPage += msSince(start);
                                      first = false;
                                    }};
    (void)await(ctx, paginate(std::move(request), probe));
  }
  state.counters["sentences"] = static_cast<double>(book.marked.size());
  state.counters["pages"] = pages;
  state.counters["firstPageMs"] = benchmark::Counter(firstPage, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Paginate)->Unit(benchmark::kMillisecond);

void BM_Repaginate(benchmark::State& state) {
  const auto& book = compiled();
  asio::io_context ctx;
  int pages = 0;
  for (auto _ : state) {
    BudgetProbe probe(kBudget * 3 / 4, kParagraphCost);
    RepaginateArgs args{book.cached, probe, {}, [](text::CachedSentence s) { benchmark::DoNotOptimize(s); },
                        [&](int total) -> asio::awaitable<Result<void>> {
                          pages = total;
                          co_return success();
                        }};
    (void)await(ctx, repaginate(std::move(args)));
  }
  state.counters["pages"] = pages;
}
BENCHMARK(BM_Repaginate)->Unit(benchmark::kMillisecond);

void BM_CommitPagination(benchmark::State& state) {
  const auto& book = compiled();
  TestDir dir;
  auto store = std::make_shared<SqliteSentenceStore>(std::make_shared<SqliteHost>(dir.path() / "orlavin.db"));
  asio::io_context ctx;
  for (auto _ : state) {
    auto cache = std::make_shared<SentenceCacheService>(store, "moby");
    (void)await(ctx, cache->init());
    for (const auto& s : book.cached) cache->appendSentence(s);
    Result<void> done = await(ctx, cache->notifyComputeComplete(book.cached.back().pageNumber, LayoutKey{18, 536, 744, ""}));
    if (!done.ok()) throw std::runtime_error(done.error().message);
  }
}
BENCHMARK(BM_CommitPagination)->Unit(benchmark::kMillisecond)->Iterations(3);

// A reader over the book on a loop with a hand-moved clock (the kick-off delays are skipped).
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
      const int budget = static_cast<int>(kBudget * 18 / request.layout.fontSize);
      co_return std::shared_ptr<StreamingProbe>(std::make_shared<BudgetProbe>(budget, kParagraphCost));
    };
    deps.positions.save = [](api::ProgressUpdate) -> asio::awaitable<Result<void>> { co_return success(); };
    deps.positions.beacon = [](const api::ProgressUpdate&) { return true; };
    reader = ReaderController::create(std::move(deps));
  }
  // Opens the book and runs until the first page is shown; answers that time (ms).
  double open(const std::u16string& raw, std::optional<int> rawStart) {
    reader->openBook(BookOpening{"book", "moby", raw, "en", {}});
    reader->setContentBox(600, 800);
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
  void close() { await(ctx, reader->close()); }
};

void BM_ReaderFirstOpen(benchmark::State& state) {
  const auto& book = compiled();
  double firstPage = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TestDir dir;
    auto store = std::make_shared<SqliteSentenceStore>(std::make_shared<SqliteHost>(dir.path() / "orlavin.db"));
    ReaderRig rig(store);
    state.ResumeTiming();
    firstPage += rig.open(book.raw, std::nullopt);
    rig.untilReady(18);
    state.PauseTiming();
    rig.close();
    state.ResumeTiming();
  }
  state.counters["firstPageMs"] = benchmark::Counter(firstPage, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ReaderFirstOpen)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReaderReopen(benchmark::State& state) {
  const auto& book = compiled();
  TestDir dir;
  auto store = std::make_shared<SqliteSentenceStore>(std::make_shared<SqliteHost>(dir.path() / "orlavin.db"));
  {
    ReaderRig rig(store);
    rig.open(book.raw, std::nullopt);
    rig.untilReady(18);
    rig.close();
  }
  const int middle = static_cast<int>(book.raw.size() / 2);
  for (auto _ : state) {
    ReaderRig rig(store);
    benchmark::DoNotOptimize(rig.open(book.raw, middle));
    state.PauseTiming();
    rig.untilReady(18);
    rig.close();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ReaderReopen)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ReaderFontChange(benchmark::State& state) {
  const auto& book = compiled();
  TestDir dir;
  auto store = std::make_shared<SqliteSentenceStore>(std::make_shared<SqliteHost>(dir.path() / "orlavin.db"));
  ReaderRig rig(store);
  rig.open(book.raw, std::nullopt);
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
BENCHMARK(BM_ReaderFontChange)->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace
}  // namespace orlavin::layout

BENCHMARK_MAIN();
