// Figures for the on-device dictionaries: the cost of opening a language pair (the dictd
// index and data, then the Hunspell dictionary), the resident memory after it, word lookups
// with lemma over the first 5,000 words of a corpus book in reading order (so common words
// repeat as they do for a reader), timed one by one for p50/p99, with the share of words (and
// of distinct words) answered; and the marks of words saved in other books, per page.

#include <benchmark/benchmark.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/dict/known_words.h"
#include "core/dict/offline_dictionary.h"
#include "core/text/text_chars.h"

namespace {

using namespace orlavin;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kWords = 5000;

double residentMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

std::vector<std::string> bookWords(const std::string& file, std::size_t limit) {
  std::ifstream in(std::string(ORLAVIN_CORPUS_DIR) + "/" + file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::u16string text = text::fromUtf8(bytes);
  std::vector<std::string> words;
  std::u16string word;
  // Past the Project Gutenberg header: start at the book's first third of a percent.
  for (std::size_t i = text.size() / 300; i <= text.size() && words.size() < limit; ++i) {
    const char16_t c = i < text.size() ? text[i] : u' ';
    if (u_isalpha(c)) {
      word += c;
    } else if (!word.empty()) {
      words.push_back(text::toUtf8(word));
      word.clear();
    }
  }
  return words;
}

const char* bookFor(const std::string& language) {
  if (language == "de") return "de-alice-gutenberg.txt";
  if (language == "fr") return "fr-trois-mousquetaires-gutenberg.txt";
  if (language == "es") return "es-don-quijote-gutenberg.txt";
  if (language == "it") return "it-pinocchio-gutenberg.txt";
  if (language == "nl") return "nl-goede-vaer-tromp-gutenberg.txt";
  if (language == "pt") return "pt-quincas-borba-gutenberg.txt";
  return "en-alice-gutenberg.txt";
}

// English books are read by learners whose own language is another one.
std::string targetFor(const std::string& language) { return language == "en" ? "de" : "en"; }

void BM_OpenDictdFiles(benchmark::State& state, std::string language) {
  const std::string name = dict::freedictName(language, "en");
  const std::string base = std::string(dict::kDefaultDictdDirectory) + "/" + name;
  for (auto _ : state) {
    auto dictionary = dict::OfflineDictionary::openFiles(base + ".index", base + ".dict.dz", nullptr, language, "en");
    if (!dictionary.ok()) {
      state.SkipWithError(dictionary.error().message.c_str());
      return;
    }
    benchmark::DoNotOptimize(dictionary);
  }
}

void BM_OpenPair(benchmark::State& state, std::string language) {
  // Memory is read around the first open only: later ones reuse what the allocator kept.
  std::optional<double> added;
  for (auto _ : state) {
    const double before = residentMiB();
    dict::OfflineDictionaries dictionaries;
    auto dictionary = dictionaries.dictionary(language, "en");
    if (!dictionary.ok()) {
      state.SkipWithError(dictionary.error().message.c_str());
      return;
    }
    if (!added) added = residentMiB() - before;
    benchmark::DoNotOptimize(dictionary);
  }
  state.counters["rss_added_MiB"] = added.value_or(0);
}

void BM_LookupBookWords(benchmark::State& state, std::string language) {
  static dict::OfflineDictionaries dictionaries;
  auto dictionary = dictionaries.dictionary(language, targetFor(language));
  if (!dictionary.ok()) {
    state.SkipWithError(dictionary.error().message.c_str());
    return;
  }
  const auto words = bookWords(bookFor(language), kWords);
  std::vector<double> ms;
  std::size_t found = 0;
  std::map<std::string, bool> distinct;  // word → answered
  for (auto _ : state) {
    ms.clear();
    found = 0;
    for (const auto& word : words) {
      const auto start = Clock::now();
      auto entry = (*dictionary)->lookup(word);
      ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      const bool answered = entry.ok() && entry->has_value();
      if (answered) ++found;
      distinct[word] = answered;
    }
  }
  std::size_t distinctFound = 0;
  for (const auto& [word, answered] : distinct) distinctFound += answered ? 1 : 0;
  state.counters["distinct_found_share"] =
      distinct.empty() ? 0 : static_cast<double>(distinctFound) / static_cast<double>(distinct.size());
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * ms.size()))]; };
  state.counters["words"] = static_cast<double>(words.size());
  state.counters["found_share"] = words.empty() ? 0 : static_cast<double>(found) / words.size();
  state.counters["p50_ms"] = at(0.50);
  state.counters["p99_ms"] = at(0.99);
  state.counters["max_ms"] = ms.empty() ? 0 : ms.back();
  state.counters["rss_MiB"] = residentMiB();
}

// Words saved anywhere, marked on a page: 20,000 saved entries (the book's own words saved from
// "another book", filled up with words no page holds), and pages of 300 words in reading order.
// The first pass finds every lemma in the dictionary; later pages and the second pass meet
// words whose lemma is remembered.
void BM_KnownWordsPerPage(benchmark::State& state, bool warm) {
  static dict::OfflineDictionaries dictionaries;
  auto dictionary = dictionaries.dictionary("de", "en");
  if (!dictionary.ok()) {
    state.SkipWithError(dictionary.error().message.c_str());
    return;
  }
  const auto words = bookWords(bookFor("de"), 16 * 300);
  std::vector<api::ReviewEntry> saved;
  std::map<std::string, bool> distinct;
  for (std::size_t i = 0; i < words.size() && saved.size() < 2000; i += 7) {
    if (distinct.emplace(words[i], true).second) {
      api::ReviewEntry e;
      e.id = "e" + std::to_string(saved.size());
      e.bookId = "other";
      e.word = words[i];
      saved.push_back(e);
    }
  }
  while (saved.size() < 20000) {
    api::ReviewEntry e;
    e.id = "e" + std::to_string(saved.size());
    e.bookId = "other";
    e.word = "füllwort" + std::to_string(saved.size());
    e.baseForm = "das Füllwort" + std::to_string(saved.size());
    saved.push_back(e);
  }
  dict::KnownWords known(std::move(saved));
  const dict::KnownWords::Lemmatizer lemmaOf = [d = *dictionary](std::string_view word) -> std::optional<std::string> {
    auto lemma = d->lemmaOf(word);
    return lemma.ok() ? *lemma : std::nullopt;
  };
  auto pages = [&](std::vector<double>* ms) {
    std::size_t marks = 0;
    for (std::size_t start = 0; start + 300 <= words.size(); start += 300) {
      const std::vector<std::string> page(words.begin() + static_cast<std::ptrdiff_t>(start),
                                          words.begin() + static_cast<std::ptrdiff_t>(start + 300));
      const auto begin = Clock::now();
      marks += known.match(page, "this", lemmaOf).size();
      if (ms) ms->push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
    }
    return marks;
  };
  if (warm) pages(nullptr);
  std::vector<double> ms;
  std::size_t marks = 0;
  for (auto _ : state) marks = pages(&ms);
  std::sort(ms.begin(), ms.end());
  state.counters["saved_entries"] = static_cast<double>(known.size());
  state.counters["pages"] = static_cast<double>(ms.size());
  state.counters["marks_per_page"] = ms.empty() ? 0 : static_cast<double>(marks) / ms.size();
  state.counters["p50_ms"] = ms.empty() ? 0 : ms[ms.size() / 2];
  state.counters["max_ms"] = ms.empty() ? 0 : ms.back();
}

// The first pass meets cold pages and chunks, as the first page a reader opens does; the
// second shows the steady state of the same process.
BENCHMARK_CAPTURE(BM_OpenDictdFiles, de, std::string("de"))->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_OpenPair, de, std::string("de"))->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_OpenPair, fr, std::string("fr"))->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_LookupBookWords, de_first_pass, std::string("de"))->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_LookupBookWords, de_second_pass, std::string("de"))->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_LookupBookWords, fr_first_pass, std::string("fr"))->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_LookupBookWords, fr_second_pass, std::string("fr"))->Unit(benchmark::kMillisecond)->Iterations(1);
// Coverage of the other books' words (the share of tokens and of distinct words answered).
BENCHMARK_CAPTURE(BM_LookupBookWords, es, std::string("es"))->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_LookupBookWords, it, std::string("it"))->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_LookupBookWords, nl, std::string("nl"))->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_LookupBookWords, pt, std::string("pt"))->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_LookupBookWords, en_to_de, std::string("en"))->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_KnownWordsPerPage, first_pass, false)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_KnownWordsPerPage, lemmas_remembered, true)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
