// orlavin-tool compile FILE: the enrichment stages of sentence compilation (cleaning,
// paragraphs, chapter marks) over a plain UTF-8 text, with a summary and the time of each
// stage, plus the detected language and table of contents.

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/base/json_text.h"
#include "core/log/log_facility.h"
#include "core/text/language_detector.h"
#include "core/text/segmenter.h"
#include "core/text/text_chars.h"
#include "core/text/toc_detector.h"
#include "core/text/toc_mapping.h"
#include "tools/tool_command.h"

namespace orlavin::tool {
namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds with a fraction, from the steady clock so a change of the system clock cannot skew
// a stage's time.
double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Rounds to two decimals by adding a half and truncating: 12.344 gives 12.34 and 12.346 gives
// 12.35.
double round2(double v) { return static_cast<double>(static_cast<long long>(v * 100 + 0.5)) / 100; }

int runCompile(const std::vector<std::string>& args) {
  std::string path;
  bool withToc = false;
  // --toc may come anywhere. The first other argument is the file, and a second one is a usage
  // error with exit code 2; a file that cannot be opened exits with 1.
  for (const std::string& a : args) {
    if (a == "--toc") withToc = true;
    else if (path.empty()) path = a;
    else {
      std::fprintf(stderr, "orlavin-tool compile: unexpected argument '%s'\n", a.c_str());
      return 2;
    }
  }
  if (path.empty()) {
    std::fprintf(stderr, "usage: orlavin-tool compile FILE [--toc]\n");
    return 2;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "orlavin-tool compile: cannot open %s\n", path.c_str());
    return 1;
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A leading UTF-8 byte order mark is dropped so it is not counted as text.
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
  // Log lines would mix with the JSON on standard output.
  log::Facility::instance().configure(log::Config{log::Level::Warn, false, std::nullopt});

  // Decoded before the timer starts, so no stage's time includes the conversion.
  const std::u16string raw = text::fromUtf8(bytes);
  auto start = Clock::now();
  // The stages as the enrichment worker runs them: one list, worked on in place.
  auto marked = text::sentencesFromRawAs<text::ChapterMarkedSentence>(raw);
  const double sanitizeMs = msSince(start);
  start = Clock::now();
  text::classifyInPlace(raw, marked);
  const double classifyMs = msSince(start);
  // The count is the last sentence's paragraphIdx plus one, taking indices to start at zero and
  // rise to the last sentence; an empty list gives zero.
  const int paragraphs = marked.empty() ? 0 : marked.back().paragraphIdx + 1;
  start = Clock::now();
  text::markChapterHeadingsInPlace(marked, {});
  const double markMs = msSince(start);
  int headings = 0;
  for (const auto& s : marked) headings += s.isChapterHeading ? 1 : 0;

  start = Clock::now();
  // Language detection works on the raw text, not on the sentences, and is timed on its own.
  const auto iso = text::detectIso639_3(raw);
  const double detectMs = msSince(start);
  nlohmann::json out = {
      {"chars", raw.size()},
      {"sentences", marked.size()},
      {"paragraphs", paragraphs},
      {"chapterHeadings", headings},
      {"language", text::bookLanguageForIso639_3(iso ? std::optional<std::string_view>(*iso) : std::nullopt)},
      {"iso639_3", iso ? nlohmann::json(*iso) : nlohmann::json(nullptr)},
      {"ms", {{"sanitize", round2(sanitizeMs)}, {"classify", round2(classifyMs)}, {"mark", round2(markMs)},
              {"detectLanguage", round2(detectMs)}}},
  };
  if (withToc) {
    start = Clock::now();
    // The table of contents is resolved from the raw text again, not from the marked sentences,
    // using the detected language.
    auto toc = text::resolveToc(raw, std::nullopt, iso ? std::optional<std::string_view>(*iso) : std::nullopt);
    out["ms"]["toc"] = round2(msSince(start));
    nlohmann::json list = nlohmann::json::array();
    for (const auto& e : toc) list.push_back({{"level", e.level}, {"title", e.title}, {"charOffset", *e.charOffset}});
    out["toc"] = std::move(list);
  }
  // Only this JSON goes to standard output, with usage and open errors on standard error, so the
  // output can be piped to another program.
  std::printf("%s\n", dumpJson(out, 2).c_str());
  return 0;
}

}  // namespace

// Registers the command under "compile" with its summary, its long help and its entry point.
ORLAVIN_TOOL_COMMAND(compile, "compile", "compile a plain text's sentences and print a summary with timings",
                     "orlavin-tool compile FILE [--toc]\n"
                     "  Reads a UTF-8 text, runs sentence cleaning, paragraph numbering and chapter marking,\n"
                     "  and prints JSON: sentences, paragraphs, chapterHeadings, language, iso639_3 and ms per\n"
                     "  stage (sanitize, classify, mark). --toc adds the detected table of contents.",
                     &runCompile);

}  // namespace orlavin::tool
