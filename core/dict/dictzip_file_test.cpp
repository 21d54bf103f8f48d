/*
 * Tests DictzipFile and parseDictzipHeader against a dictzip fixture and its index: reads inside
 * one chunk and across a chunk boundary, a repeated read giving the same bytes, ranges past the
 * data, broken files rejected at open with specific messages, and a garbled chunk that fails only
 * the read. Broken inputs are written to temp files and removed after each check.
 */
#include "core/dict/dictzip_file.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/dict/dict_index.h"

namespace orlavin::dict {
namespace {

// ORLAVIN_SOURCE_DIR must be defined by the build; fixtures come from the source tree, so the
// tests do not depend on the working directory.
std::string fixture(const char* name) { return std::string(ORLAVIN_SOURCE_DIR) + "/core/dict/testdata/" + name; }

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The process id in the name keeps test processes running at the same time from overwriting each
// other's files.
std::string writeTemp(const std::string& name, const std::string& bytes) {
  const auto path = std::filesystem::temp_directory_path() / ("orlavin-dictzip-" + std::to_string(::getpid()) + "-" + name);
  std::ofstream(path, std::ios::binary) << bytes;
  return path.string();
}

TEST(DictzipFile, ReadsEntriesInsideAndAcrossChunks) {
  auto file = DictzipFile::open(fixture("freedict-deu-eng.dict.dz"));
  ASSERT_TRUE(file.ok()) << file.error().message;
  auto index = DictIndex::open(fixture("freedict-deu-eng.index"));
  ASSERT_TRUE(index.ok());

  const auto haeuser = (*index)->find("häuser");
  ASSERT_EQ(haeuser.size(), 1u);
  auto text = (*file)->read(haeuser[0].offset, haeuser[0].length);
  ASSERT_TRUE(text.ok()) << text.error().message;
  EXPECT_TRUE(text->starts_with("Häuser /hˈɔøzɜ/ <pl>\nhouses\n")) << *text;

  // "zeit" starts 40 bytes before the end of the first chunk.
  const auto zeit = (*index)->find("zeit");
  ASSERT_EQ(zeit.size(), 1u);
  // The first chunk ends at uncompressed offset 58315, so these two checks make sure the entry
  // really starts before that point and ends after it, and the read has to join two inflated
  // chunks.
  ASSERT_LT(zeit[0].offset, 58315u);
  ASSERT_GT(zeit[0].offset + zeit[0].length, 58315u);
  auto across = (*file)->read(zeit[0].offset, zeit[0].length);
  ASSERT_TRUE(across.ok()) << across.error().message;
  EXPECT_TRUE(across->starts_with("Zeit /tsˈaɪt/ <fem, n, sg>\ntime <n>\n")) << *across;
  EXPECT_TRUE(across->ends_with("{angegebene Zeit}\n\n"));

  // Reading it again comes from the inflated chunks kept, with the same bytes.
  auto again = (*file)->read(zeit[0].offset, zeit[0].length);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, *across);
}

TEST(DictzipFile, ARangePastTheDataIsAnError) {
  auto file = DictzipFile::open(fixture("freedict-deu-eng.dict.dz"));
  ASSERT_TRUE(file.ok());
  // 58000 + 5000 = 63000 ends inside the short last chunk's unused tail, so the bound must come
  // from the real inflated length and not from chunkLength alone.
  EXPECT_FALSE((*file)->read(58000, 5000).ok());    // beyond the short last chunk
  EXPECT_FALSE((*file)->read(1u << 30, 10).ok());   // beyond every chunk
  // An empty range at offset 0 is not an error.
  EXPECT_TRUE((*file)->read(0, 0).ok());
}

TEST(DictzipFile, BrokenFilesGiveClearErrors) {
  const std::string good = readAll(fixture("freedict-deu-eng.dict.dz"));
  ASSERT_GT(good.size(), 100u);
  struct Row {
    const char* name;
    std::string bytes;
    const char* message;  // part of the error text
  } rows[] = {
      {"empty", "", "too short"},
      {"text", "just some text, not gzip at all", "not a gzip file"},
      {"header-only", good.substr(0, 20), "truncated"},
      {"truncated", good.substr(0, good.size() / 2), "shorter than its chunk table"},
  };
  // A plain gzip file has no chunk table.
  std::string plain = good.substr(0, 10);
  // Byte 3 of a gzip header is the flags byte; clearing it removes the extra-field flag, so no RA
  // chunk table follows the ten bytes.
  plain[3] = 0;
  for (const auto& row : rows) {
    // Each broken input goes through open, so the message comes from the file-level header check,
    // not from a later read.
    const auto path = writeTemp(row.name, row.bytes);
    auto file = DictzipFile::open(path);
    ASSERT_FALSE(file.ok()) << row.name;
    EXPECT_NE(file.error().message.find(row.message), std::string::npos) << row.name << ": " << file.error().message;
    std::filesystem::remove(path);
  }
  // The ten plain-gzip bytes are checked through parseDictzipHeader directly, and the error must
  // say the random-access field is missing.
  auto header = parseDictzipHeader(std::span(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size()));
  ASSERT_FALSE(header.ok());
  EXPECT_NE(header.error().message.find("random-access"), std::string::npos);
}

TEST(DictzipFile, ACorruptChunkFailsTheReadNotTheProcess) {
  std::string bytes = readAll(fixture("freedict-deu-eng.dict.dz"));
  auto header = parseDictzipHeader(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  ASSERT_TRUE(header.ok());
  // Garble the first chunk's deflate data.
  for (std::size_t i = header->dataStart; i < header->dataStart + 40 && i < bytes.size(); ++i) bytes[i] = '\xff';
  const auto path = writeTemp("garbled", bytes);
  auto file = DictzipFile::open(path);
  ASSERT_TRUE(file.ok());
  // Reading from offset 0 forces chunk 0 to be inflated; the result must be an error value, not a
  // crash.
  auto text = (*file)->read(0, 50);
  EXPECT_FALSE(text.ok());
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace orlavin::dict
