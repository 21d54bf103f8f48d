// orlavin-tool inspect FILE: what the book parsers make of one file, as one JSON object.

#include <cstdio>
#include <string>
#include <vector>

#include "core/base/json.h"
#include "core/formats/book.h"
#include "core/formats/content_hash.h"
#include "core/formats/parse_file.h"
#include "core/log/log_facility.h"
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
  nlohmann::json toc = nullptr;
  if (book.toc) {
    toc = nlohmann::json::array();
    for (const auto& entry : *book.toc)
      toc.push_back({{"level", entry.level}, {"title", entry.title}, {"charOffset", entry.charOffset}});
  }
  nlohmann::json cover = nullptr;
  if (book.cover) cover = {{"ext", book.cover->ext}, {"bytes", book.cover->data.size()}};
  nlohmann::json out{
      {"title", book.title},
      {"author", book.author},
      {"isbn", book.isbn},
      {"contentHash", md5Hex(book.text)},
      {"chars", book.text.size()},
      {"toc", toc},
      {"cover", cover},
  };
  std::string text = out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  std::printf("%s\n", text.c_str());
  return 0;
}

}  // namespace

ORLAVIN_TOOL_COMMAND(inspect, "inspect", "parse a book file and print what it holds as JSON",
                     "orlavin-tool inspect FILE\n\n"
                     "Parses FILE (.txt, .text, .html, .htm, .epub, .pdf) and prints one JSON object:\n"
                     "title, author, isbn, contentHash, chars (UTF-16 length of the raw content),\n"
                     "toc (level, title, charOffset) and cover (ext and bytes), null where absent.\n"
                     "On failure the message goes to standard error and the exit status is 1.",
                     &runInspect);

}  // namespace orlavin::tool
