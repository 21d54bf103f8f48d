// Figures for share cards: the fonts loaded once per process (the renderer keeps them), and a
// card drawn and encoded as PNG for a short note and for one with a 2 000-character
// reflection.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "core/share/share_card.h"

namespace {

using namespace orlavin;

std::unique_ptr<share::CardFonts> loadFonts() {
  auto loaded = share::CardFonts::load(share::defaultCardFontFiles());
  return loaded.ok() ? std::move(loaded).value() : nullptr;
}

share::CardRequest requestWith(std::string text) {
  api::Note note;
  note.id = "bench";
  note.page = 42;
  note.highlightedText = "The harbour was quiet that morning, and the boats lay still on the water as if the tide had "
                         "forgotten them; nobody on the pier said a word about it.";
  note.title = "On quiet";
  note.note = std::move(text);
  note.createdAt = "2026-03-04T10:00:00Z";
  share::CardRequest request;
  request.texts = share::buildShareCardTexts(note, "The Quiet Harbour", "Mara Ellings", "UTC");
  request.labels = {"From the book", "A Reflection"};
  request.variant = share::CardVariant::Text;
  return request;
}

void BM_LoadFonts(benchmark::State& state) {
  for (auto _ : state) {
    auto fonts = loadFonts();
    if (!fonts) state.SkipWithError("card fonts missing");
    benchmark::DoNotOptimize(fonts);
  }
}
BENCHMARK(BM_LoadFonts)->Unit(benchmark::kMillisecond);

void BM_RenderCard(benchmark::State& state) {
  auto fonts = loadFonts();
  if (!fonts) {
    state.SkipWithError("card fonts missing");
    return;
  }
  std::string body;
  while (body.size() < static_cast<std::size_t>(state.range(0))) body += "Stillness written as weather. ";
  const share::CardRequest request = requestWith(body.substr(0, static_cast<std::size_t>(state.range(0))));
  for (auto _ : state) {
    auto png = share::renderCardPng(*fonts, request);
    if (!png.ok()) state.SkipWithError(png.error().message.c_str());
    benchmark::DoNotOptimize(png);
  }
}
BENCHMARK(BM_RenderCard)->Arg(60)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
