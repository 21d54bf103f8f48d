/*
 * Tests the number decoder and the line parser directly. It then tests DictIndex lookups, meta
 * access and headword listing on a real dictionary index under the source tree, and on small
 * in-memory texts with odd shapes.
 */
#include "core/dict/dict_index.h"

#include <gtest/gtest.h>

#include <string>

namespace orlavin::dict {
namespace {

std::string fixture(const char* name) { return std::string(ORLAVIN_SOURCE_DIR) + "/core/dict/testdata/" + name; }

TEST(DictIndex, DecodesDictdBase64Numbers) {
  EXPECT_EQ(decodeDictdNumber("A"), 0u);
  EXPECT_EQ(decodeDictdNumber("B"), 1u);
  EXPECT_EQ(decodeDictdNumber("BA"), 64u);
  // "O" is 14 and "j" is 35, so 14·4096 + 14·64 + 35 = 58275.
  EXPECT_EQ(decodeDictdNumber("OOj"), 58275u);
  EXPECT_EQ(decodeDictdNumber("/"), 63u);
  EXPECT_FALSE(decodeDictdNumber(""));
  EXPECT_FALSE(decodeDictdNumber("A=B"));
  // Rejected at the ninth digit, when the value first reaches 2^48.
  EXPECT_FALSE(decodeDictdNumber("////////////"));  // beyond 2^48
}

TEST(DictIndex, MalformedLinesParseToNothing) {
  EXPECT_TRUE(parseIndexLine("haus\t6\tEY"));
  EXPECT_TRUE(parseIndexLine("haus\t6\tEY\r"));
  // Each of these lacks a field, has an empty or invalid number, or has a fourth field.
  for (const char* line : {"", "haus", "haus\t6", "haus\t6\t", "haus\t\tEY", "haus\t6\tEY\textra", "haus\t6!\tEY"}) {
    EXPECT_FALSE(parseIndexLine(line)) << line;
  }
}

TEST(DictIndex, FindsEveryEntryOfAHeadwordInTheRealFixture) {
  auto index = DictIndex::open(fixture("freedict-deu-eng.index"));
  ASSERT_TRUE(index.ok()) << index.error().message;
  const auto haus = (*index)->find("haus");
  ASSERT_EQ(haus.size(), 3u);
  EXPECT_EQ(haus[0].headword, "haus");
  // "6" sits at position 58 of the digit alphabet.
  EXPECT_EQ(haus[0].offset, 58u);  // "6"
  // Byte order puts "haus" before "häuser" before "zeit"; each is found on its own.
  ASSERT_EQ((*index)->find("häuser").size(), 1u);
  ASSERT_EQ((*index)->find("zeit").size(), 1u);
  ASSERT_EQ((*index)->find("gehen").size(), 2u);
  // Prefixes, extensions, words before or after every entry, upper case (find does not lower-case)
  // and the empty key all find nothing.
  for (const char* absent : {"hau", "hausx", "a", "zzz", "Haus", ""}) {
    EXPECT_TRUE((*index)->find(absent).empty()) << absent;
  }
}

TEST(DictIndex, MetaEntriesAreOnlyReachedAsMeta) {
  auto index = DictIndex::open(fixture("freedict-deu-eng.index"));
  ASSERT_TRUE(index.ok());
  EXPECT_TRUE((*index)->find("00databaseshort").empty());
  const auto shortName = (*index)->meta("short");
  ASSERT_TRUE(shortName);
  EXPECT_EQ(shortName->offset, 0u);
  EXPECT_FALSE((*index)->meta("url"));
  // The older spelling of the description entries.
  auto older = DictIndex::fromText("00-database-short\tA\tB\nab\tB\tB\n");
  // meta tries "00database" first and then falls back to this spelling, while find still refuses
  // it.
  EXPECT_TRUE(older->meta("short"));
  EXPECT_TRUE(older->find("00-database-short").empty());
}

TEST(DictIndex, HeadwordsAreListedOnceEachWithoutMetaEntriesOrBrokenLines) {
  auto index = DictIndex::open(fixture("freedict-deu-eng.index"));
  ASSERT_TRUE(index.ok());
  EXPECT_EQ((*index)->headwords(), (std::vector<std::string_view>{"gehen", "ging", "haus", "häuser", "zeit"}));
  // The broken "b" line is skipped, and the two good "b" lines give one headword.
  auto odd = DictIndex::fromText("00-database-url\tA\tB\na\tB\tB\nb\tbroken\nb\tC\tC\nb\tD\tD\nc\tE\tE");
  EXPECT_EQ(odd->headwords(), (std::vector<std::string_view>{"a", "b", "c"}));
}

TEST(DictIndex, SearchesSurviveOddFiles) {
  // Every line start and end is a candidate for a probe: short files, missing final line end,
  // blank lines, leading blanks in headwords, malformed lines among good ones.
  struct Row {
    const char* text;
    const char* key;
    std::size_t expected;
  } rows[] = {
      {"", "a", 0},
      {"a\tB\tB", "a", 1},
      {"a\tB\tB\nb\tC\tC", "b", 1},
      {"\n\n\na\tB\tB\n", "a", 1},
      {" ab\tB\tB\nab\tC\tC\nab\tD\tD\nabc\tE\tE\n", "ab", 2},
      {"a\tB\tB\nb\tbroken\nb\tC\tC\nc\tD\tD\n", "b", 1},
      {"no tabs at all\nnone here either", "none", 0},
  };
  for (const auto& row : rows) {
    auto index = DictIndex::fromText(row.text);
    EXPECT_EQ(index->find(row.key).size(), row.expected) << row.text;
  }
}

TEST(DictIndex, AMissingFileIsNotFound) {
  auto index = DictIndex::open(fixture("no-such.index"));
  ASSERT_FALSE(index.ok());
  // open reports a file it cannot open as NotFound.
  EXPECT_EQ(index.error().code, ErrorCode::NotFound);
}

}  // namespace
}  // namespace orlavin::dict
