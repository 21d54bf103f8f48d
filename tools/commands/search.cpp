// orlavin-tool search FILE QUERY: builds the full-text index of a book's sentences and runs
// one query, printing the build and query times and the grouped results as JSON.

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/base/json_text.h"
#include "core/formats/parse_file.h"
#include "core/log/log_facility.h"
#include "core/search/dual_search_engine.h"
#include "core/search/search_match.h"
#include "core/text/language_detector.h"
#include "core/text/segmenter.h"
#include "core/text/text_chars.h"
#include "tools/tool_command.h"

namespace orlavin::tool {
namespace {

using Clock = std::chrono::steady_clock;

// Rounds the elapsed milliseconds to two decimals. For example, 3.14159 becomes 314.159, then
// 314.659 after adding 0.5, truncates to 314 and ends as 3.14.
double msSince(Clock::time_point start) {
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  return static_cast<double>(static_cast<long long>(ms * 100 + 0.5)) / 100;
}

// Exactly two positional arguments are required: FILE and QUERY.
int runSearch(const std::vector<std::string>& args) {
  std::vector<std::string> positional;
  std::string language;
  int maxHits = search::kDefaultMaxHits;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--lang" && i + 1 < args.size()) language = args[++i];
    else if (args[i] == "--max" && i + 1 < args.size()) maxHits = std::atoi(args[++i].c_str());
    else positional.push_back(args[i]);
  }
  // --max is read with atoi, so a non-numeric value gives 0 and is refused here, as is a negative
  // count.
  if (positional.size() != 2 || maxHits <= 0) {
    std::fprintf(stderr, "usage: orlavin-tool search FILE QUERY [--lang CODE] [--max N]\n");
    return 2;
  }
  // Standard output carries the JSON alone.
  log::Facility::instance().configure({log::Level::Warn, false, std::nullopt});
  auto parsed = parseFile(positional[0]);
  if (!parsed.ok()) {
    std::fprintf(stderr, "%s\n", parsed.error().message.c_str());
    return 1;
  }
  // raw refers into parsed, so parsed must stay alive while the sentences and the index use it.
  const std::u16string& raw = parsed->text;
  // Without --lang, the detected ISO 639-3 code is mapped to a book language. When detection finds
  // nothing, nullopt is passed and the mapping chooses.
  if (language.empty()) {
    const auto iso = text::detectIso639_3(raw);
    language = text::bookLanguageForIso639_3(iso ? std::optional<std::string_view>(*iso) : std::nullopt);
  }
  // The sentences as compilation makes them; without a layout every sentence is on page 1.
  auto marked = text::sentencesFromRawAs<text::ChapterMarkedSentence>(raw);
  // Classification runs on the marked sentences before they are copied into the cached form the
  // engine takes.
  text::classifyInPlace(raw, marked);
  std::vector<text::CachedSentence> sentences;
  sentences.reserve(marked.size());
  // Each cached sentence takes its marked-sentence part by assignment to its base. Its index is
  // its position in the list, so the matches' firstSentenceIdx refers to that order.
  for (std::size_t i = 0; i < marked.size(); ++i) {
    text::CachedSentence s;
    static_cast<text::ChapterMarkedSentence&>(s) = std::move(marked[i]);
    s.sentenceIdx = static_cast<int>(i);
    s.pageNumber = 1;
    sentences.push_back(std::move(s));
  }

  // buildMs covers creating the engine, adding every sentence and finishing the build. It does not
  // include parsing or segmentation.
  auto start = Clock::now();
  auto engine = search::DualSearchEngine::create(language);
  if (!engine.ok()) {
    std::fprintf(stderr, "%s\n", engine.error().message.c_str());
    return 1;
  }
  for (const auto& s : sentences) {
    // Sentences are added in index order, and the first failure ends the command with status 1.
    if (auto added = (*engine)->add(s); !added.ok()) {
      std::fprintf(stderr, "%s\n", added.error().message.c_str());
      return 1;
    }
  }
  // finishBuild comes after the last add and before any search.
  if (auto finished = (*engine)->finishBuild(); !finished.ok()) {
    std::fprintf(stderr, "%s\n", finished.error().message.c_str());
    return 1;
  }
  const double buildMs = msSince(start);

  start = Clock::now();
  // The UTF-8 query is converted to UTF-16, the form of the book text.
  auto matches = (*engine)->search(text::fromUtf8(positional[1]), maxHits);
  if (!matches.ok()) {
    std::fprintf(stderr, "%s\n", matches.error().message.c_str());
    return 1;
  }
  // Matches in consecutive sentences are grouped into one result. This grouping is counted in
  // queryMs; the JSON conversion below is not.
  auto grouped = search::aggregateConsecutive(std::move(matches).value());
  const double queryMs = msSince(start);

  nlohmann::json results = nlohmann::json::array();
  for (const auto& m : grouped) results.push_back(search::toJson(m));
  const nlohmann::json out = {{"language", language},
                              {"sentences", sentences.size()},
                              {"buildMs", buildMs},
                              {"queryMs", queryMs},
                              {"results", std::move(results)}};
  std::printf("%s\n", dumpJson(out, 2).c_str());
  return 0;
}

}  // namespace

// Registers the command with a static Registrar before main runs.
ORLAVIN_TOOL_COMMAND(search, "search", "build a book's full-text index and run one query",
                     "orlavin-tool search FILE QUERY [--lang CODE] [--max N]\n"
                     "  Parses the book, compiles its sentences, builds the search index (language detected\n"
                     "  unless --lang is given) and runs QUERY with at most N ranked sentences (200).\n"
                     "  Prints JSON: language, sentences, buildMs, queryMs and results, the grouped matches\n"
                     "  {firstSentenceIdx, firstPage, rawStart, rawEnd, hitCount, pages, context}. Pages are\n"
                     "  all 1: the tool does not lay the book out.",
                     &runSearch);

}  // namespace orlavin::tool
