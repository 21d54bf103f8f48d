// Figures of the local database: committing a compiled book, reading one page, the page
// boundaries, and a dictionary hit. Each operation is awaited from a coroutine the way the
// core loop awaits it, so the figures include the hand-over to the database thread and back.
// The CPU column is the whole process (both threads), which a busy machine disturbs less than
// the wall-clock time.

#include <benchmark/benchmark.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include <memory>
#include <random>

#include <nlohmann/json.hpp>

#include "core/base/test_dir.h"
#include "core/log/log_facility.h"
#include "core/store/storage_providers.h"

namespace orlavin {
namespace {

constexpr int kSentences = 100'000;
constexpr int kPerPage = 25;

// Runs one awaitable on a loop that is reused between iterations.
template <class T>
T awaitOn(asio::io_context& loop, asio::awaitable<T> task) {
  std::optional<T> out;
  asio::co_spawn(
      loop,
      [&out, task = std::move(task)]() mutable -> asio::awaitable<void> { out.emplace(co_await std::move(task)); },
      asio::detached);
  loop.restart();
  loop.run();
  if (!out->ok()) throw std::runtime_error(out->error().message);
  return std::move(*out);
}

std::vector<SentenceStore::CachedSentence> makeBook(int count) {
  std::vector<SentenceStore::CachedSentence> book;
  book.reserve(static_cast<std::size_t>(count));
  const std::u16string text =
      u"It was the best of times, it was the worst of times, it was the age of wisdom, it was the age of foolishness.";
  int raw = 0;
  for (int i = 0; i < count; ++i) {
    SentenceStore::CachedSentence s;
    s.contentHash = "bench";
    s.sentenceIdx = i;
    s.paragraphIdx = i / 4;
    s.isChapterHeading = i % 500 == 0;
    s.rawStart = raw;
    s.rawText = text;
    s.displayStart = raw;
    s.displayText = text;
    s.displayToRaw.resize(text.size());
    for (std::size_t k = 0; k < text.size(); ++k) s.displayToRaw[k] = static_cast<int>(k);
    s.pageNumber = 1 + i / kPerPage;
    raw += static_cast<int>(text.size()) + 1;
    book.push_back(std::move(s));
  }
  return book;
}

// One database with a committed book of 100,000 sentences and a full dictionary, shared by
// the read benchmarks.
struct Fixture {
  TestDir dir;
  LocalStores stores = makeLocalStores(dir.path() / "orlavin.db");
  asio::io_context loop;

  Fixture() {
    log::Config quiet;
    quiet.filter = log::Level::Warn;
    log::Facility::instance().configure(quiet);
    (void)awaitOn(loop, stores.sentenceStore->commit("bench", makeBook(kSentences), {18, 536, 644, ""}, 2, 7));
    for (std::size_t i = 0; i < SqliteDictCache::kCapacity; ++i) {
      nlohmann::json entry = {{"word", "wort" + std::to_string(i)}, {"meaning", "word"}, {"pos", "noun"}};
      (void)awaitOn(loop, stores.dictCache->set("Wort" + std::to_string(i), "de", "en", std::move(entry)));
    }
  }
  static Fixture& instance() {
    static Fixture fixture;
    return fixture;
  }
};

void BM_CommitSentences(benchmark::State& state) {
  TestDir dir;
  auto stores = makeLocalStores(dir.path() / "orlavin.db");
  asio::io_context loop;
  const auto book = makeBook(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();  // the caller hands its sentences over; copying them is not the store's cost
    auto copy = book;
    state.ResumeTiming();
    (void)awaitOn(loop, stores.sentenceStore->commit("bench", std::move(copy), {18, 536, 644, ""}, 2, 7));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CommitSentences)
    ->Arg(kSentences)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(3);

void BM_GetRealByPage(benchmark::State& state) {
  auto& f = Fixture::instance();
  std::mt19937 random(7);
  std::uniform_int_distribution<int> page(1, kSentences / kPerPage);
  for (auto _ : state) {
    auto sentences = awaitOn(f.loop, f.stores.sentenceStore->getRealByPage("bench", page(random)));
    if (sentences->size() != kPerPage) state.SkipWithError("wrong page size");
  }
}
BENCHMARK(BM_GetRealByPage)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_GetPageBoundaries(benchmark::State& state) {
  auto& f = Fixture::instance();
  for (auto _ : state) {
    auto boundaries = awaitOn(f.loop, f.stores.sentenceStore->getPageBoundaries("bench"));
    if (boundaries->size() != kSentences / kPerPage) state.SkipWithError("wrong page count");
  }
}
BENCHMARK(BM_GetPageBoundaries)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_DictCacheGetHit(benchmark::State& state) {
  auto& f = Fixture::instance();
  std::mt19937 random(11);
  std::uniform_int_distribution<std::size_t> word(0, SqliteDictCache::kCapacity - 1);
  for (auto _ : state) {
    auto hit = awaitOn(f.loop, f.stores.dictCache->get("wort" + std::to_string(word(random)), "de", "en"));
    if (!hit->has_value()) state.SkipWithError("miss");
  }
}
BENCHMARK(BM_DictCacheGetHit)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
}  // namespace orlavin

BENCHMARK_MAIN();
