// Full-text search over two long books (Moby-Dick, English; Don Quijote, Spanish):
//   Build          indexing every compiled sentence in both indexes, with the final merge
//   Export         the sections as stored (storedBytes: their total size)
//   StoreRoundTrip writing the sections to the local database and reading them back
//   Restore        a new engine from the sections, with every sentence kept for results
//   Query          one search plus grouping, over a list of queries of one kind; p50 and p99
//                  over all of them in milliseconds
//   Vocabulary     the same over 200 words of the book's own vocabulary (every tenth of its
//                  2,000 most frequent words, so from "the" down to words used a dozen times),
//                  and over 200 word pairs picked the same way from its most frequent pairs

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <unordered_map>

#include "core/base/test_dir.h"
#include "core/log/log_facility.h"
#include "core/search/dual_search_engine.h"
#include "core/search/worker_search_index.h"
#include "core/store/run_blocking.h"
#include "core/store/search_index_store.h"
#include "core/text/segmenter.h"
#include "core/text/text_chars.h"

namespace orlavin::search {
namespace {

using Clock = std::chrono::steady_clock;

struct Book {
  std::string language;
  std::vector<text::CachedSentence> sentences;
  SearchSections sections;
};

void quietLogs() {
  log::Config config;
  config.filter = log::Level::Warn;
  config.toStdout = false;
  log::Facility::instance().configure(config);
}

Book& book(const std::string& file, const std::string& language) {
  static std::map<std::string, Book> books;
  auto found = books.find(file);
  if (found != books.end()) return found->second;
  quietLogs();
  std::ifstream in(std::string(ORLAVIN_CORPUS_DIR) + "/" + file, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string bytes = buffer.str();
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
  const std::u16string raw = text::fromUtf8(bytes);
  auto marked = text::sentencesFromRawAs<text::ChapterMarkedSentence>(raw);
  text::classifyInPlace(raw, marked);
  Book b;
  b.language = language;
  for (std::size_t i = 0; i < marked.size(); ++i) {
    text::CachedSentence s;
    static_cast<text::ChapterMarkedSentence&>(s) = std::move(marked[i]);
    s.sentenceIdx = static_cast<int>(i);
    s.pageNumber = static_cast<int>(i / 12) + 1;
    b.sentences.push_back(std::move(s));
  }
  return books.emplace(file, std::move(b)).first->second;
}

Book& moby() { return book("en-moby-dick-gutenberg.txt", "en"); }
Book& quijote() { return book("es-don-quijote-gutenberg.txt", "es"); }

std::unique_ptr<DualSearchEngine> built(const Book& b) {
  auto engine = DualSearchEngine::create(b.language);
  if (!engine.ok()) throw std::runtime_error(engine.error().message);
  for (const auto& s : b.sentences) {
    if (!(*engine)->add(s).ok()) throw std::runtime_error("add failed");
  }
  if (!(*engine)->finishBuild().ok()) throw std::runtime_error("finish failed");
  return std::move(engine).value();
}

std::unique_ptr<DualSearchEngine>& engineOf(Book& b) {
  static std::map<const Book*, std::unique_ptr<DualSearchEngine>> engines;
  auto& e = engines[&b];
  if (!e) e = built(b);
  return e;
}

void Build(benchmark::State& state, Book& (*which)()) {
  Book& b = which();
  for (auto _ : state) benchmark::DoNotOptimize(built(b));
  state.counters["sentences"] = static_cast<double>(b.sentences.size());
}

void Export(benchmark::State& state, Book& (*which)()) {
  Book& b = which();
  auto& engine = engineOf(b);
  for (auto _ : state) {
    auto sections = engine->exportSections();
    if (!sections.ok()) throw std::runtime_error(sections.error().message);
    b.sections = std::move(sections).value();
  }
  double bytes = 0;
  for (const auto& [k, v] : b.sections) bytes += static_cast<double>(k.size() + v.size());
  state.counters["storedBytes"] = bytes;
  for (const auto& [k, v] : b.sections) state.counters[k] = static_cast<double>(v.size());
}

void StoreRoundTrip(benchmark::State& state, Book& (*which)()) {
  Book& b = which();
  if (b.sections.empty()) b.sections = engineOf(b)->exportSections().value();
  TestDir dir;
  SqliteSearchIndexStore store(std::make_shared<SqliteHost>(dir.path() / "orlavin.db"));
  double readMs = 0;
  for (auto _ : state) {
    auto written = runBlocking(store.write("hash", kSearchIndexVersion,
                                           SerializedSearchIndex{b.sections, b.language, int(b.sentences.size())}));
    if (!written.ok()) throw std::runtime_error(written.error().message);
    const auto start = Clock::now();
    auto read = runBlocking(store.read("hash", kSearchIndexVersion));
    readMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!read.ok() || !*read) throw std::runtime_error("read failed");
  }
  state.counters["readMs"] = readMs;
}

void Restore(benchmark::State& state, Book& (*which)()) {
  Book& b = which();
  if (b.sections.empty()) b.sections = engineOf(b)->exportSections().value();
  for (auto _ : state) {
    auto engine = DualSearchEngine::create(b.language);
    auto imported = (*engine)->importSections(b.sections);
    if (!imported.ok()) throw std::runtime_error(imported.error().message);
    for (const auto& s : b.sentences) (*engine)->hydrateSentence(s);
    benchmark::DoNotOptimize(engine);
  }
}

const std::map<std::string, std::vector<std::u16string>> kQueries = {
    {"en/one", {u"whale", u"ship", u"sea", u"captain", u"harpoon", u"ahab", u"white", u"water", u"boat", u"night",
                u"queequeg", u"leviathan", u"the", u"ocean", u"sperm", u"starbuck", u"oil", u"god", u"wind", u"heart"}},
    {"en/two", {u"white whale", u"old man", u"sperm whale", u"captain ahab", u"the sea", u"whale boat",
                u"dark night", u"ship deck", u"harpoon line", u"great leviathan"}},
    {"en/misspelt", {u"wahle", u"hapoon", u"captian", u"leviatan", u"queeqeug", u"starbukc", u"ocaen", u"nihgt",
                     u"wite whael", u"shp"}},
    {"es/one", {u"caballero", u"sancho", u"molino", u"rocinante", u"dulcinea", u"escudero", u"amor", u"libro", u"la",
                u"venta", u"aventura", u"señor", u"castillo", u"gigantes", u"ínsula", u"hidalgo", u"mancha", u"cura",
                u"barbero", u"yelmo"}},
    {"es/two", {u"don quijote", u"sancho panza", u"caballero andante", u"la mancha", u"buen escudero",
                u"molinos de viento", u"dulcinea del toboso", u"el cura", u"vuestra merced", u"gran señor"}},
    {"es/misspelt", {u"cabalero", u"snacho", u"quijtoe", u"rocinnte", u"dulcinae", u"escudro", u"aventrua",
                     u"castilo", u"higalgo", u"manhca"}},
};

void Query(benchmark::State& state, Book& (*which)(), const std::string& kind) {
  Book& b = which();
  auto& engine = engineOf(b);
  const auto& queries = kQueries.at(kind);
  std::vector<double> times;
  double results = 0;
  for (auto _ : state) {
    for (const auto& q : queries) {
      const auto start = Clock::now();
      auto matches = engine->search(q);
      if (!matches.ok()) throw std::runtime_error(matches.error().message);
      auto grouped = aggregateConsecutive(std::move(matches).value());
      times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      results += static_cast<double>(grouped.size());
    }
  }
  std::sort(times.begin(), times.end());
  state.counters["p50_ms"] = times[times.size() / 2];
  state.counters["p99_ms"] = times[std::min(times.size() - 1, times.size() * 99 / 100)];
  state.counters["results"] = results / static_cast<double>(times.size());
}

// Every tenth of the book's 2,000 most frequent words (pairs: of adjacent words in one
// sentence), most frequent first; ties in alphabetical order.
std::vector<std::u16string> vocabulary(const Book& b, int wordsPerQuery) {
  std::unordered_map<std::u16string, int> counts;
  for (const auto& s : b.sentences) {
    const auto tokens = searchTokens(s.displayText, b.language);
    for (std::size_t i = 0; i + wordsPerQuery <= tokens.size(); ++i) {
      std::u16string query = tokens[i];
      if (query.size() < 2) continue;
      if (wordsPerQuery == 2) {
        if (tokens[i + 1].size() < 2) continue;
        query += u' ' + tokens[i + 1];
      }
      ++counts[query];
    }
  }
  std::vector<std::pair<std::u16string, int>> ranked(counts.begin(), counts.end());
  std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  });
  std::vector<std::u16string> out;
  for (std::size_t rank = 0; rank < std::min<std::size_t>(ranked.size(), 2000) && out.size() < 200; rank += 10) {
    out.push_back(ranked[rank].first);
  }
  return out;
}

void Vocabulary(benchmark::State& state, Book& (*which)(), int wordsPerQuery) {
  Book& b = which();
  auto& engine = engineOf(b);
  const auto queries = vocabulary(b, wordsPerQuery);
  std::vector<double> times;
  double results = 0;
  for (auto _ : state) {
    for (const auto& q : queries) {
      const auto start = Clock::now();
      auto matches = engine->search(q);
      if (!matches.ok()) throw std::runtime_error(matches.error().message);
      auto grouped = aggregateConsecutive(std::move(matches).value());
      times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      results += static_cast<double>(grouped.size());
    }
  }
  std::sort(times.begin(), times.end());
  state.counters["queries"] = static_cast<double>(queries.size());
  state.counters["p50_ms"] = times[times.size() / 2];
  state.counters["p99_ms"] = times[std::min(times.size() - 1, times.size() * 99 / 100)];
  state.counters["max_ms"] = times.back();
  state.counters["results"] = results / static_cast<double>(times.size());
}

BENCHMARK_CAPTURE(Build, moby, &moby)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(Build, quijote, &quijote)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(Export, moby, &moby)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Export, quijote, &quijote)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(StoreRoundTrip, moby, &moby)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(StoreRoundTrip, quijote, &quijote)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Restore, moby, &moby)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(Restore, quijote, &quijote)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(Query, moby_one_word, &moby, "en/one")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(Query, moby_two_words, &moby, "en/two")->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(Query, moby_misspelt, &moby, "en/misspelt")->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(Query, quijote_one_word, &quijote, "es/one")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(Query, quijote_two_words, &quijote, "es/two")->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(Query, quijote_misspelt, &quijote, "es/misspelt")->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(Vocabulary, moby_one_word, &moby, 1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(Vocabulary, moby_two_words, &moby, 2)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(Vocabulary, quijote_one_word, &quijote, 1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(Vocabulary, quijote_two_words, &quijote, 2)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace orlavin::search

BENCHMARK_MAIN();
