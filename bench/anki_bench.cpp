// Figures for the Anki deck export: 5 000 distinct words of Faust with the sentence each was
// found in, written as a package — every word spoken by the German voice and carried as a
// WAVE file, and the same words in a language no voice speaks (notes alone). The package's
// size is reported as a counter.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "core/anki/deck_export.h"
#include "core/base/test_dir.h"
#include "core/study/vocabulary_ops.h"
#include "core/text/segmenter.h"
#include "core/text/text_chars.h"

namespace {

using namespace orlavin;

constexpr int kEntries = 5000;

// The first `count` distinct words of the book, each with its sentence as context.
std::vector<api::VocabularyEntry> bookWords(int count, const std::string& language) {
  std::ifstream in(std::string(ORLAVIN_CORPUS_DIR) + "/de-faust1-gutenberg.txt", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::u16string raw = text::fromUtf8(bytes);
  std::vector<api::VocabularyEntry> entries;
  std::set<std::u16string> seen;
  for (const auto& sentence : text::segmentSentences(raw)) {
    for (const auto& token : study::wordTokens(sentence)) {
      if (token.text.size() < 3 || !seen.insert(token.text).second) continue;
      api::VocabularyEntry e;
      e.id = "bench-" + std::to_string(entries.size());
      e.word = text::toUtf8(std::u16string_view(sentence).substr(static_cast<std::size_t>(token.start), token.text.size()));
      e.baseForm = e.word;
      e.language = language;
      e.meaning = "meaning of " + e.word;
      e.pos = "noun";
      e.context = text::toUtf8(sentence);
      e.contextTranslation = "The sentence in another language.";
      e.createdAt = "2026-01-01T00:00:00.000Z";
      entries.push_back(std::move(e));
      if (static_cast<int>(entries.size()) == count) return entries;
    }
  }
  return entries;
}

void exportDeck(benchmark::State& state, const std::string& language) {
  anki::VocabularyDeck deck;
  deck.deck = anki::Deck{anki::stableId("bench deck"), "Faust", ""};
  deck.entries = bookWords(kEntries, language);
  if (static_cast<int>(deck.entries.size()) < kEntries) {
    state.SkipWithError("the corpus book has fewer words");
    return;
  }
  TestDir dir;
  const auto file = dir.path() / "Faust.apkg";
  std::int64_t now = 1'767'225'600'000;
  for (auto _ : state) {
    auto written = anki::writeVocabularyDeck(deck, file, now++);
    if (!written.ok()) state.SkipWithError(written.error().message.c_str());
  }
  state.counters["entries"] = static_cast<double>(deck.entries.size());
  state.counters["package_MB"] = static_cast<double>(std::filesystem::file_size(file)) / 1e6;
}

void BM_ExportWithSpokenWords(benchmark::State& state) { exportDeck(state, "de"); }
BENCHMARK(BM_ExportWithSpokenWords)->Unit(benchmark::kSecond)->Iterations(1);

void BM_ExportWithoutSound(benchmark::State& state) { exportDeck(state, "yo"); }
BENCHMARK(BM_ExportWithoutSound)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
