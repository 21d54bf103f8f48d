// Parse times of whole corpus books: the largest EPUBs, the 117-page PDF with its outline,
// the 3 MB Russian text, plus stripHtml and the content hash over a large text.

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>

#include "core/formats/content_hash.h"
#include "core/formats/html_strip.h"
#include "core/formats/parse_file.h"
#include "core/formats/utf.h"
#include "core/log/log_facility.h"

namespace {

// Reads the whole corpus file as raw bytes; a file that cannot be opened yields an empty string
// rather than an error.
std::string readCorpus(const std::string& name) {
  std::ifstream in(std::string(ORLAVIN_CORPUS_DIR) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Keeps only error-level log output, so parser logging does not add to the timed loop.
void quiet() { orlavin::log::Facility::instance().configure({orlavin::log::Level::Error, false, std::nullopt}); }

void BM_ParseFile(benchmark::State& state, const std::string& name) {
  quiet();
  std::string bytes = readCorpus(name);
  std::size_t chars = 0;
  for (auto _ : state) {
    auto result = orlavin::parseFileBytes(name, bytes);
    // A failed parse records zero characters instead of skipping the run, so a file that no longer
    // parses still shows a time and reports chars 0.
    chars = result.ok() ? result->text.size() : 0;
    benchmark::DoNotOptimize(result);
  }
  // Throughput counts the input file's bytes, not the decoded text, so the EPUB and PDF figures
  // are per container byte.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.counters["chars"] = static_cast<double>(chars);
}

BENCHMARK_CAPTURE(BM_ParseFile, epub_moby_dick_1_6MB, std::string("en-moby-dick-epub3.epub"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ParseFile, epub_page_blanche_3_1MB_images, std::string("fr-page-blanche-comic-epub3.epub"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ParseFile, pdf_geotopo_117_pages, std::string("de-geotopo-outline.pdf"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ParseFile, txt_anna_karenina_3MB, std::string("ru-anna-karenina.txt"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ParseFile, html_devils_dictionary, std::string("en-devils-dictionary-gutenberg.html"))->Unit(benchmark::kMillisecond);

void BM_ContentHash(benchmark::State& state) {
  std::u16string text = orlavin::formats::decodeUtf8(readCorpus("ru-anna-karenina.txt"));
  for (auto _ : state) benchmark::DoNotOptimize(orlavin::md5Hex(text));
  // Bytes are UTF-16 units times two, the decoded text's size in memory, not the UTF-8 size of the
  // file.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size() * 2));
}
BENCHMARK(BM_ContentHash)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
