// orlavin-tool inspect FILE: what the book parsers make of one file, as one JSON object.

#include <cstdio>
#include <string>
#include <vector>

#include "core/base/json.h"
#include "core/base/json_text.h"
#include "core/formats/book.h"
#include "core/formats/content_hash.h"
#include "core/formats/parse_file.h"
#include "core/log/log_facility.h"
#include "core/text/language_detector.h"
#include "core/text/text_json.h"
#include "core/text/toc_detector.h"
#include "tools/tool_command.h"

namespace orlavin::tool {
namespace {

int runInspect(const std::vector<std::string>& args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: orlavin-tool inspect FILE\n");
    return 2;
  }
  // Standard output carries the JSON alone; the parsers' log lines go to standard error.
  log::Facility::instance().configure({log::Level::Warn, false, std::nullopt});
  auto parsed = parseFile(args[0]);
  if (!parsed.ok()) {
    std::fprintf(stderr, "%s\n", parsed.error().message.c_str());
    return 1;
  }
  const ParseResult& book = *parsed;
  // The language of the text, and the table of contents the reader will use: the file's own
  // list when it has one, otherwise the headings detected in the text.
  const auto iso = text::detectIso639_3(book.text);
  std::optional<std::vector<text::BookTocEntry>> fileToc;
  if (book.toc) {
    fileToc.emplace();
    for (const auto& entry : *book.toc) fileToc->push_back({entry.level, entry.title, entry.charOffset});
  }
  nlohmann::json toc = nlohmann::json::array();
  for (const auto& entry : text::resolveToc(book.text, fileToc, iso)) toc.push_back(entry);
  nlohmann::json cover = nullptr;
  if (book.cover) cover = {{"ext", book.cover->ext}, {"bytes", book.cover->data.size()}};
  nlohmann::json out{
      {"title", book.title},
      {"author", book.author},
      {"isbn", book.isbn},
      {"contentHash", md5Hex(book.text)},
      {"chars", book.text.size()},
      {"language", std::string(text::bookLanguageForIso639_3(iso))},
      {"iso639_3", iso ? nlohmann::json(*iso) : nlohmann::json(nullptr)},
      {"toc", toc},
      {"cover", cover},
  };
  std::string text = dumpJson(out, 2);
  std::printf("%s\n", text.c_str());
  return 0;
}

}  // namespace

ORLAVIN_TOOL_COMMAND(inspect, "inspect", "parse a book file and print what it holds as JSON",
                     "orlavin-tool inspect FILE\n\n"
                     "Parses FILE (.txt, .text, .html, .htm, .epub, .pdf) and prints one JSON object:\n"
                     "title, author, isbn, contentHash, chars (UTF-16 length of the raw content),\n"
                     "language (the book language) and iso639_3 (the detected code), toc (the file's\n"
                     "own table of contents, else the detected headings: level, title, charOffset)\n"
                     "and cover (ext and bytes), null where absent.\n"
                     "On failure the message goes to standard error and the exit status is 1.",
                     &runInspect);

}  // namespace orlavin::tool
