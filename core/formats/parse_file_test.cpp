/*
 * Tests dispatch by extension through parseFile and parseFileBytes: extensions in mixed case, the
 * exact unsupported-format messages, and one corpus file of each format.
 */
#include "core/formats/parse_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/base/test_dir.h"
#include "core/formats/utf.h"

namespace orlavin {
namespace {

TEST(ParseFile, PicksTheParserByLowerCasedExtension) {
  TestDir dir;
  std::ofstream(dir.path() / "Notes.TXT", std::ios::binary) << "<p>kept as text</p>\r\n";
  std::ofstream(dir.path() / "page.Htm", std::ios::binary) << "<title>T</title><p>body</p>";
  auto text = parseFile(dir.path() / "Notes.TXT");
  ASSERT_TRUE(text.ok()) << text.error().message;
  // A .TXT file goes to the text parser, so its markup and CRLF stay verbatim.
  EXPECT_EQ(text->text, u"<p>kept as text</p>\r\n");
  auto html = parseFile(dir.path() / "page.Htm");
  ASSERT_TRUE(html.ok()) << html.error().message;
  // The title element's text stays in the stripped text, so "T" comes directly before "body".
  EXPECT_EQ(html->text, u"Tbody");
  EXPECT_EQ(html->title, "T");
}

TEST(ParseFile, UnsupportedExtensions) {
  struct Case {
    const char* name;
    const char* message;
  };
  const Case cases[] = {
      {"book.docx", "Unsupported file format: .docx"},
      {"README", "Unsupported file format: "},
      {"archive.tar.GZ", "Unsupported file format: .gz"},
  };
  for (const auto& c : cases) {
    auto result = parseFileBytes(c.name, "anything");
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_EQ(result.error().message, c.message);
  }
}

TEST(ParseFile, CorpusFilesOfEveryKind) {
  for (const char* name : {"de-alice-gutenberg.txt", "nl-goede-vaer-tromp-gutenberg.html",
                           "en-alice-gutenberg-epub2.epub", "en-pdflatex-outline.pdf"}) {
    auto result = parseFile(std::string(ORLAVIN_CORPUS_DIR) + "/" + name);
    ASSERT_TRUE(result.ok()) << name << ": " << result.error().message;
    EXPECT_GT(formats::trim(result->text).size(), 200u) << name;
  }
  // ".txt" is supported, so this fails when the file is opened.
  auto missing = parseFile("/nonexistent/book.txt");
  EXPECT_FALSE(missing.ok());
}

}  // namespace
}  // namespace orlavin
