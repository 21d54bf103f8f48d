// orlavin-tool paginate FILE [--font-size 18] [--width 600] [--height 800] [--font ID]
//   [--theme light] [--fonts DIR]
// Lays a book out into pages with the measuring probe, as the reader does for long books,
// and prints the page count and the time to the first page and to the whole book, both from
// the start: probe set-up, cleaning, paragraphs and chapter marks included. Layout starts on
// the first sentences the enrichment worker has cleaned, while it cleans the rest. The
// width is the text width and the height the page area's height (px); the fonts come from a
// built interface (build/ui-dist by default).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <nlohmann/json.hpp>

#include "core/base/json_text.h"
#include "core/formats/parse_file.h"
#include "core/layout/page_layout.h"
#include "core/log/log_facility.h"
#include "core/measure/font_library.h"
#include "core/measure/font_source.h"
#include "core/measure/hyphenator.h"
#include "core/measure/layout_snapshot.h"
#include "core/measure/measuring_probe.h"
#include "core/text/language.h"
#include "core/text/language_detector.h"
#include "core/text/segmenter.h"
#include "core/text/sentence_compiler.h"
#include "core/text/text_chars.h"
#include "core/text/toc_detector.h"
#include "tools/tool_command.h"

namespace orlavin::tool {
namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}
double round2(double v) { return static_cast<double>(static_cast<long long>(v * 100 + 0.5)) / 100; }

// "eb-garamond" names the family "EB Garamond" or "EB Garamond Variable" of the manifest.
std::string slug(std::string family) {
  const std::string variable = " Variable";
  if (family.size() > variable.size() && family.ends_with(variable)) family.resize(family.size() - variable.size());
  std::string out;
  for (char c : family) out += c == ' ' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

Result<std::string> familyOf(const measure::FontSource& fonts, const std::string& id) {
  ORLAVIN_TRY(std::string text, fonts.manifestText());
  const auto manifest = nlohmann::json::parse(text, nullptr, false);
  if (manifest.is_discarded()) return Error::of("the font manifest is not valid JSON");
  std::vector<std::string> known;
  for (const auto& f : manifest.value("families", nlohmann::json::array())) {
    const std::string family = f.value("family", "");
    if (slug(family) == id) return "\"" + family + "\", serif";
    known.push_back(slug(family));
  }
  std::string list;
  for (const auto& k : known) list += (list.empty() ? "" : ", ") + k;
  return Error::of("unknown font \"" + id + "\"; the interface bundles: " + list);
}

struct Options {
  std::string path;
  double fontSize = 18;
  double width = 600;
  double height = 800;
  std::string font;
  std::string theme = "light";
  std::string fontsDir = ORLAVIN_UI_DIST;
};

std::optional<Options> parse(const std::vector<std::string>& args) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size()) return std::nullopt;
      return args[++i];
    };
    auto text = [&](std::string& into) {
      auto v = value();
      if (v) into = *v;
      return v.has_value();
    };
    auto number = [&](double& into) {
      auto v = value();
      if (!v) return false;
      char* end = nullptr;
      into = std::strtod(v->c_str(), &end);
      return end && *end == '\0' && into > 0;
    };
    bool ok = true;
    if (a == "--font-size") ok = number(o.fontSize);
    else if (a == "--width") ok = number(o.width);
    else if (a == "--height") ok = number(o.height);
    else if (a == "--font") ok = text(o.font);
    else if (a == "--theme") ok = text(o.theme);
    else if (a == "--fonts") ok = text(o.fontsDir);
    else if (o.path.empty() && !a.starts_with("--")) o.path = a;
    else ok = false;
    if (!ok) {
      std::fprintf(stderr, "orlavin-tool paginate: bad argument '%s'\n", a.c_str());
      return std::nullopt;
    }
  }
  if (o.path.empty()) return std::nullopt;
  return o;
}

int runPaginate(const std::vector<std::string>& args) {
  auto options = parse(args);
  if (!options) {
    std::fprintf(stderr,
                 "usage: orlavin-tool paginate FILE [--font-size 18] [--width 600] [--height 800] [--font ID] "
                 "[--theme light] [--fonts DIR]\n");
    return 2;
  }
  log::Facility::instance().configure(log::Config{log::Level::Warn, false, std::nullopt});

  auto parsed = parseFile(options->path);
  if (!parsed.ok()) {
    std::fprintf(stderr, "orlavin-tool paginate: %s\n", parsed.error().message.c_str());
    return 1;
  }
  const std::u16string raw = std::move(parsed->text);
  const std::string language = text::detectLanguage(raw);

  auto fonts = std::make_unique<measure::DirectoryFontSource>(options->fontsDir);
  std::string family;
  if (!options->font.empty()) {
    auto found = familyOf(*fonts, options->font);
    if (!found.ok()) {
      std::fprintf(stderr, "orlavin-tool paginate: %s\n", found.error().message.c_str());
      return 1;
    }
    family = *found;
  }
  measure::FontLibrary library(std::move(fonts));
  measure::preloadHyphenation(language);

  // The path the reader takes for a book opened the first time: the probe, then sentence
  // compilation, whose layout starts on the first sentences the worker has cleaned.
  const auto start = Clock::now();
  double firstPageMs = -1;
  int pages = 0;
  std::size_t sentenceCount = 0;
  std::optional<Error> failure;
  asio::io_context io;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        // The probe is set up while the enrichment worker cleans the first sentences.
        text::PageLayoutStage laidOut = layout::layoutStageBuilding(
            [&]() -> asio::awaitable<Result<std::shared_ptr<layout::StreamingProbe>>> {
              measure::MeasuringProbeOptions probeOptions;
              probeOptions.snapshot =
                  measure::makeLayoutSnapshot(options->fontSize, family, options->width, options->height);
              probeOptions.typography = &measure::typographyOfTheme(options->theme);
              probeOptions.language = language;
              auto building = measure::buildMeasuringProbe(library, std::move(probeOptions));
              auto built = co_await std::move(building);
              if (!built.ok()) co_return built.takeError();
              co_return std::shared_ptr<layout::StreamingProbe>(std::move(built).value());
            });
        text::CompileArgs args;
        args.rawContent = raw;
        args.contentHash = "paginate";
        args.layout = [&](text::PageLayoutRequest request) {
          request.onPageCommitted = [&, feed = &request.sentences](int page, int) {
            if (page == 1) firstPageMs = msSince(start);
            pages = page;
            sentenceCount = feed->available();
          };
          return laidOut(std::move(request));
        };
        auto compiling = text::compileSentences(std::move(args));
        auto done = co_await std::move(compiling);
        if (!done.ok()) failure = done.takeError();
      },
      asio::detached);
  io.run();
  const double totalMs = msSince(start);
  if (failure) {
    std::fprintf(stderr, "orlavin-tool paginate: %s\n", failure->message.c_str());
    return 1;
  }
  nlohmann::json out = {{"file", options->path},  {"language", language},       {"chars", raw.size()},
                        {"sentences", sentenceCount}, {"pages", pages}, {"firstPageMs", round2(firstPageMs)},
                        {"totalMs", round2(totalMs)}};
  std::printf("%s\n", dumpJson(out, 2).c_str());
  return 0;
}

}  // namespace

ORLAVIN_TOOL_COMMAND(paginate, "paginate", "lay a book out into pages with the measuring probe",
                     "orlavin-tool paginate FILE [--font-size 18] [--width 600] [--height 800] [--font ID] "
                     "[--theme light] [--fonts DIR]",
                     &runPaginate);

}  // namespace orlavin::tool
