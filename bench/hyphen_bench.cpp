// Figures for loading a hyphenation dictionary, which the first German (or English) page
// waits for: libhyphen's loader and ours, which builds the same automaton.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include <hyphen.h>

#include "core/measure/hyphen_dictionary.h"

namespace {

// Argument 0 selects the German dictionary, and any other value selects the English one.
const char* dictionaryFor(int which) {
  return which == 0 ? "/usr/share/hyphen/hyph_de_DE.dic" : "/usr/share/hyphen/hyph_en_US.dic";
}

void BM_LibhyphenLoad(benchmark::State& state) {
  const char* path = dictionaryFor(static_cast<int>(state.range(0)));
  // A missing dictionary skips the run instead of failing it, so the benchmark still runs where
  // the hyphenation package is not installed.
  if (!std::filesystem::exists(path)) return state.SkipWithError("dictionary not installed");
  for (auto _ : state) {
    HyphenDict* dict = hnj_hyphen_load(path);
    benchmark::DoNotOptimize(dict);
    hnj_hyphen_free(dict);
  }
  state.SetLabel(path);
}

void BM_OurLoad(benchmark::State& state) {
  const char* path = dictionaryFor(static_cast<int>(state.range(0)));
  if (!std::filesystem::exists(path)) return state.SkipWithError("dictionary not installed");
  for (auto _ : state) {
    // Our loader returns a libhyphen HyphenDict, so both loops release it with hnj_hyphen_free and
    // the two timings cover the same work.
    HyphenDict* dict = orlavin::measure::loadHyphenDictionary(path);
    benchmark::DoNotOptimize(dict);
    hnj_hyphen_free(dict);
  }
  state.SetLabel(path);
}

}  // namespace

// Each loader runs three times per dictionary, German (0) and then English (1).
BENCHMARK(BM_LibhyphenLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OurLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
