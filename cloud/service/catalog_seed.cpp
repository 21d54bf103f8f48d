/*
 * Loads a directory of plain-text books into the catalog_books table. Each .txt file is read whole
 * and checked for UTF-8. readCatalogHeader then scans the file's opening bytes for a title, an
 * author and an eBook number. seedCatalog upserts one row per file, keyed by an id built from that
 * number or from the file name. All files go in one write transaction, so a single failed insert
 * leaves the table as it was before the seed.
 */
#include "cloud/service/catalog_seed.h"

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

#include "cloud/service/util.h"
#include "core/log/log_facility.h"

namespace orlavin::cloud {
namespace {

// readCatalogHeader looks only at the first 64 KiB of a file.
constexpr std::size_t kHeaderBytes = 64 * 1024;
// Files larger than this are skipped without a log line.
constexpr std::uintmax_t kMaxFileBytes = 100u * 1024u * 1024u;

}  // namespace

CatalogHeader readCatalogHeader(std::string_view text) {
  CatalogHeader header;
  std::string head(text.substr(0, std::min(text.size(), kHeaderBytes)));
  // Drops a leading UTF-8 byte-order mark, so that "Title:" at the very start of the file still
  // matches at position 0.
  if (head.rfind("\xEF\xBB\xBF", 0) == 0) head.erase(0, 3);
  std::istringstream lines(head);
  std::string line;
  // Points at the field whose value may go on over indented lines. Any line that is not indented
  // clears it.
  std::optional<std::string>* continuing = nullptr;
  // Matches "[eBook #11]", "[EBook # 11]" or "[Ebook#11]" in any letter case; group 1 holds the
  // digits.
  static const std::regex number(R"(\[e-?book\s*#\s*(\d+)\])", std::regex::icase);
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find("*** START OF") != std::string::npos) break;
    // Continuation lines are trimmed and appended after one space: "Title: The Long" followed by "
    // Road Home" gives "The Long Road Home".
    if (continuing && !line.empty() && (line[0] == ' ' || line[0] == '\t')) {
      **continuing += " " + trimmed(line);
      continue;
    }
    continuing = nullptr;
    // Only the first Title: and the first Author: line count; any later ones are ignored.
    if (!header.title && line.rfind("Title:", 0) == 0) {
      header.title = trimmed(line.substr(6));
      continuing = &header.title;
    } else if (!header.author && line.rfind("Author:", 0) == 0) {
      header.author = trimmed(line.substr(7));
      continuing = &header.author;
    }
    std::smatch match;
    // Runs on every header line, Title and Author lines included; the first match wins.
    if (!header.sourceId && std::regex_search(line, match, number)) header.sourceId = match[1].str();
  }
  // An empty "Title:" line counts as no title, so seedCatalog falls back to the file name.
  if (header.title && header.title->empty()) header.title.reset();
  if (header.author && header.author->empty()) header.author.reset();
  return header;
}

Result<int> seedCatalog(SqlConnection& db, const std::filesystem::path& dir) {
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) return Error::of("not a directory: " + dir.string());
  std::vector<std::filesystem::path> files;
  // Lists only the top level of the directory, and keeps files whose extension is exactly ".txt"
  // in that letter case.
  for (const auto& item : std::filesystem::directory_iterator(dir, ec))
    if (item.is_regular_file() && item.path().extension() == ".txt") files.push_back(item.path());
  // Sorting fixes the processing order. When two files map to the same id, the later one in this
  // order overwrites the earlier.
  std::sort(files.begin(), files.end());
  int count = 0;
  ORLAVIN_TRY_VOID(db.begin(TxMode::Write));
  for (const auto& file : files) {
    // If the size cannot be read, file_size reports the maximum value, so that file is skipped as
    // well.
    if (std::filesystem::file_size(file, ec) > kMaxFileBytes) continue;
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!validUtf8(text)) {
      log::write(log::Level::Warn, "[catalog] skipped " + file.string() + ": not UTF-8", "cloud");
      continue;
    }
    CatalogHeader header = readCatalogHeader(text);
    std::string stem = file.stem().string();
    std::string title = header.title.value_or(stem);
    // For a file-name title, underscores and hyphens become spaces: "war_and-peace.txt" gives "war
    // and peace".
    if (!header.title) std::replace_if(title.begin(), title.end(), [](char c) { return c == '_' || c == '-'; }, ' ');
    std::string source = header.sourceId || stem.find("gutenberg") != std::string::npos ? "gutenberg" : "local";
    // Ids are stable across runs ("gutenberg-11", "file-war_and-peace"), so re-seeding refreshes
    // rows in place. added_at is left out of the update, so a row keeps its first insert time.
    std::string id = header.sourceId ? "gutenberg-" + *header.sourceId : "file-" + stem;
    auto stored = db.execute(
        "INSERT INTO catalog_books (id, title, author, source, source_id, text, search_key, added_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (id) DO UPDATE SET title = excluded.title, "
        "author = excluded.author, source = excluded.source, source_id = excluded.source_id, text = excluded.text, "
        "search_key = excluded.search_key",
        {id, title, sqlText(header.author), source, sqlText(header.sourceId), text,
         lowerKey(title + "\n" + header.author.value_or(std::string())), nowIso()});
    // A failed insert rolls back every file seeded so far, and the error replaces the count.
    if (!stored) {
      (void)db.rollback();
      return stored.takeError();
    }
    // Counts new and refreshed books alike.
    ++count;
  }
  ORLAVIN_TRY_VOID(db.commit());
  log::write(log::Level::Info, "[catalog] seeded " + std::to_string(count) + " books from " + dir.string(),
             "cloud");
  return count;
}

}  // namespace orlavin::cloud
