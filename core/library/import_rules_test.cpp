/*
 * Checks the import naming rules and the Gutenberg boilerplate stripping with table-driven cases.
 * Each row gives an input and its exact expected output, and the failing row's file name or
 * extension is added to the failure message. The Gutenberg cases cover marker spelling, line
 * endings and the inputs that must come back unchanged. The last test runs the stripper on a real
 * text from the corpus folder.
 */
#include <gtest/gtest.h>

#include "core/library/gutenberg.h"
#include "core/library/import_rules.h"

namespace orlavin::library {
namespace {

TEST(ImportTitle, ParsedTitleFirstThenTheFileNameThenUntitled) {
  struct Row {
    std::optional<std::string> parsed;
    const char* fileName;
    const char* expected;
  };
  // Each row traces a fallback. A blank parsed title falls through to the file name. ".txt" is
  // left empty once its extension goes, so the result is "Untitled". "archive.tar.gz" loses only
  // ".gz". "__-__.txt" becomes five spaces, which trim to nothing. Non-ASCII letters stay in a
  // title.
  const Row rows[] = {
      {"  Moby-Dick  ", "whale.epub", "Moby-Dick"},
      {std::nullopt, "My_Great-Book.txt", "My Great Book"},
      {"   ", "My_Great-Book.txt", "My Great Book"},
      {std::nullopt, ".txt", "Untitled"},
      {std::nullopt, "archive.tar.gz", "archive.tar"},
      {std::nullopt, "noextension", "noextension"},
      {std::nullopt, "__-__.txt", "Untitled"},
      {std::nullopt, "Les Misérables.txt", "Les Misérables"},
  };
  for (const auto& row : rows) EXPECT_EQ(importTitle(row.parsed, row.fileName), row.expected) << row.fileName;
}

// Unlike the title, the file name drops every non-ASCII byte ("é", "ö", all of "红楼梦"), and drops
// apostrophes and colons too. The outer spaces are trimmed, and 150 letters are cut to 100 before
// ".txt" is added.
TEST(CatalogFileName, KeepsOnlyPlainAsciiAndCutsToOneHundred) {
  EXPECT_EQ(catalogFileName("Les Misérables"), "Les Misrables.txt");
  EXPECT_EQ(catalogFileName("Alice's Adventures in Wonderland"), "Alices Adventures in Wonderland.txt");
  EXPECT_EQ(catalogFileName("红楼梦"), "untitled.txt");
  EXPECT_EQ(catalogFileName(std::string(150, 'a')), std::string(100, 'a') + ".txt");
  EXPECT_EQ(catalogFileName(" Faust: Der Tragödie erster Teil "), "Faust Der Tragdie erster Teil.txt");
}

TEST(CoverMimeType, ByExtensionInAnyCaseWithJpegForTheRest) {
  const std::pair<const char*, const char*> rows[] = {
      {"jpg", "image/jpeg"}, {"JPEG", "image/jpeg"}, {"png", "image/png"},  {"GIF", "image/gif"},
      {"webp", "image/webp"}, {"svg", "image/svg+xml"}, {"bmp", "image/jpeg"}, {"", "image/jpeg"},
  };
  for (const auto& [ext, mime] : rows) EXPECT_EQ(coverMimeType(ext), mime) << ext;
}

// Only bounds are checked. By the declared rule, 100 MiB (104,857,600 bytes) adds about 2,097 s to
// the 10 s base, well past 1,800 s, while 100,000 bytes adds 2 s.
TEST(CreateBookTimeout, GrowsWithTheBodyFromTheUsualTenSeconds) {
  EXPECT_EQ(createBookTimeoutMs(0), 10'000);
  EXPECT_GT(createBookTimeoutMs(100ull * 1024 * 1024), 30 * 60 * 1000);  // 100 MiB: over half an hour
  EXPECT_LT(createBookTimeoutMs(100'000), 20'000);
}

TEST(Base64, StandardAlphabetWithPadding) {
  EXPECT_EQ(base64Encode(""), "");
  EXPECT_EQ(base64Encode("f"), "Zg==");
  EXPECT_EQ(base64Encode("foob"), "Zm9vYg==");
  EXPECT_EQ(base64Encode("\xfb\xff"), "+/8=");
}

TEST(StripGutenbergBoilerplate, KeepsTheTextBetweenTheMarkers) {
  const std::string both =
      "Header and licence\r\n*** START OF THE PROJECT GUTENBERG EBOOK ALICE ***\r\n\r\nCHAPTER I.\nText.\n\n"
      "*** END OF THE PROJECT GUTENBERG EBOOK ALICE ***\nLicence text.";
  // The CRLF line ends, the blank lines after the start marker and the trailing blank lines are
  // all gone from the result.
  EXPECT_EQ(stripGutenbergBoilerplate(both), "CHAPTER I.\nText.");

  const std::string lowerAndThis = "x\n***start of this project gutenberg ebook a *** b ***\nBody\n*** end of this project gutenberg ebook ***";
  EXPECT_EQ(stripGutenbergBoilerplate(lowerAndThis), "Body");

  const std::string noEnd = "*** START OF THE PROJECT GUTENBERG EBOOK X ***\nBody and licence";
  EXPECT_EQ(stripGutenbergBoilerplate(noEnd), noEnd);

  // Markers in the wrong order leave the text untouched, as a missing end marker does.
  const std::string endFirst = "*** END OF THE PROJECT GUTENBERG EBOOK X ***\nBody\n*** START OF THE PROJECT GUTENBERG EBOOK X ***";
  EXPECT_EQ(stripGutenbergBoilerplate(endFirst), endFirst);

  // The marker's closing asterisks must be on its own line.
  const std::string split = "*** START OF THE PROJECT GUTENBERG EBOOK X\n***\nBody\n*** END OF THE PROJECT GUTENBERG EBOOK ***";
  EXPECT_EQ(stripGutenbergBoilerplate(split), split);
}

TEST(StripGutenbergBoilerplate, RemovesTheLicenceOfARealGutenbergText) {
  std::FILE* f = std::fopen((std::string(ORLAVIN_CORPUS_DIR) + "/de-alice-gutenberg.txt").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::string text;
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
  std::fclose(f);
  const std::string stripped = stripGutenbergBoilerplate(text);
  EXPECT_LT(stripped.size(), text.size());
  EXPECT_EQ(stripped.find("PROJECT GUTENBERG EBOOK"), std::string::npos);
  EXPECT_EQ(stripped.find("*** START"), std::string::npos);
}

}  // namespace
}  // namespace orlavin::library
