// Figures for the vocabulary over a long corpus book: locating old entries that were stored
// without offset (every tier), and the per-page filter of the reader's entries.

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "core/log/log_facility.h"
#include "core/store/run_blocking.h"
#include "core/study/vocabulary_ops.h"
#include "core/text/segmenter.h"
#include "core/text/text_chars.h"

namespace {

using namespace orlavin;

// Moby-Dick as laid out sentences, forty to a page.
const std::vector<text::CachedSentence>& sentences() {
  static const std::vector<text::CachedSentence> all = [] {
    std::ifstream in(std::string(ORLAVIN_CORPUS_DIR) + "/en-moby-dick-gutenberg.txt", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::u16string raw = text::fromUtf8(bytes);
    auto classified = text::classifySentences(raw, text::sentencesFromRaw(raw));
    std::vector<text::CachedSentence> out;
    out.reserve(classified.size());
    for (auto& s : classified) {
      text::CachedSentence c;
      static_cast<text::ParagraphedSentence&>(c) = std::move(s);
      c.sentenceIdx = static_cast<int>(out.size());
      c.pageNumber = c.sentenceIdx / 40 + 1;
      out.push_back(std::move(c));
    }
    return out;
  }();
  return all;
}

// Old entries spread over the book: a third found by their context, a third by a token run of
// a reworded context, a third only by their word near the stored page.
std::vector<study::VocabularyEntry> legacyEntries(int count) {
  const auto& all = sentences();
  std::vector<study::VocabularyEntry> entries;
  for (int i = 0; i < count; ++i) {
    const auto& s = all[static_cast<std::size_t>((i + 1) * 997) % all.size()];
    const auto tokens = study::wordTokens(s.displayText);
    study::VocabularyEntry e;
    e.id = std::to_string(i);
    e.page = s.pageNumber;
    e.word = tokens.empty() ? "whale" : text::toUtf8(tokens.back().text);
    if (i % 3 == 0) e.context = text::toUtf8(s.displayText);
    if (i % 3 == 1) {
      std::string reworded = "Said he: ";
      for (const auto& t : tokens) reworded += text::toUtf8(t.text) + " ";
      e.context = reworded;
    }
    entries.push_back(std::move(e));
  }
  return entries;
}

void BM_RepairLegacyEntries(benchmark::State& state) {
  log::Facility::instance().configure(log::Config{log::Level::Error, false, std::nullopt});
  auto all = std::make_shared<const std::vector<text::CachedSentence>>(sentences());
  const auto entries = legacyEntries(static_cast<int>(state.range(0)));
  study::PatchRawStart patch = [](std::string, int) -> asio::awaitable<Result<void>> { co_return success(); };
  for (auto _ : state) {
    auto repaired = runBlocking(study::backfillLegacyVocabEntries(entries, all, patch));
    benchmark::DoNotOptimize(repaired);
  }
  state.counters["sentences"] = static_cast<double>(all->size());
}
BENCHMARK(BM_RepairLegacyEntries)->Arg(10)->Arg(60)->Unit(benchmark::kMillisecond);

void BM_PageFilter(benchmark::State& state) {
  const auto& all = sentences();
  std::u16string page;
  for (std::size_t i = 4000; i < 4040 && i < all.size(); ++i) page += all[i].displayText;
  const auto entries = legacyEntries(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(study::filterPageEntries(entries, page));
}
BENCHMARK(BM_PageFilter)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
