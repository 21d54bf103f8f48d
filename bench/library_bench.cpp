// Import time of real books through the cloud pipeline, from the chosen file to the book's
// identifier: parsing, language detection, table of contents, hashing and the create-book
// request over loopback (the server answers at once, so the cloud's own storing is not in it).

#include <benchmark/benchmark.h>

#include <filesystem>

#include "core/library/bookshelf.h"
#include "core/library/import_pipeline.h"
#include "core/log/log_facility.h"
#include "core/net/test_harness.h"

namespace {

using orlavin::net::testing::ClientHarness;
namespace library = orlavin::library;

asio::awaitable<orlavin::Result<std::string>> importOnce(library::LibraryBackend& backend, library::ImportFile file) {
  library::ProgressFn progress;
  orlavin::Translate translate = [](std::string_view key) { return std::string(key); };
  auto op = library::uploadFile(backend, std::move(file), progress, translate);
  co_return co_await std::move(op);
}

void BM_ImportToCloud(benchmark::State& state, const char* name) {
  orlavin::log::Facility::instance().configure({orlavin::log::Level::Error, false, std::nullopt});
  ClientHarness h;
  h.registry.setApiOrigin(h.server.origin());
  h.server.reply("POST", "/api/v1/users/me/books", 200, R"({"book":{"id":"b1"}})");
  library::CloudLibraryBackend backend(h.client, nullptr);
  const std::filesystem::path path = std::filesystem::path(ORLAVIN_CORPUS_DIR) / name;
  for (auto _ : state) {
    library::ImportFile file{name, std::filesystem::file_size(path), path, std::nullopt, std::nullopt};
    auto id = h.run(importOnce(backend, std::move(file)));
    if (!id.ok()) state.SkipWithError(id.error().message.c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * std::filesystem::file_size(path)));
}

BENCHMARK_CAPTURE(BM_ImportToCloud, moby_dick_txt, "en-moby-dick-gutenberg.txt")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ImportToCloud, moby_dick_epub, "en-moby-dick-epub3.epub")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ImportToCloud, geotopo_pdf, "de-geotopo-outline.pdf")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
