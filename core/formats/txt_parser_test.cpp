/*
 * Checks plain-text parsing three ways: a table of byte inputs compared with the exact UTF-16
 * text, header-like lines that must not become metadata, and a corpus file whose leading mark must
 * go while its CRLF line ends stay.
 */
#include "core/formats/txt_parser.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "core/formats/utf.h"

namespace orlavin {
namespace {

// Binary mode keeps CR bytes and the mark as they are; a missing file reads as empty, which the
// three-byte assertion below then reports.
std::string readCorpus(const std::string& name) {
  std::ifstream in(std::string(ORLAVIN_CORPUS_DIR) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(TxtParser, DecodesLikeAWebTextDecoder) {
  struct Case {
    const char* name;
    std::string bytes;
    std::u16string text;
  };
  const Case cases[] = {
      {"byte-order mark dropped", "\xEF\xBB\xBFHello", u"Hello"},
      {"only a leading mark is dropped", "a\xEF\xBB\xBF", u"a\uFEFF"},
      {"windows line ends and outer space stay", "  one\r\n\r\ntwo \n", u"  one\r\n\r\ntwo \n"},
      {"lone lead byte", "caf\xC3(", u"caf\uFFFD("},
      {"overlong NUL is two errors", "\xC0\x80", u"\uFFFD\uFFFD"},
      {"encoded surrogate is three errors", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"truncated four-byte sequence is one error", "\xF0\x9F\x98!", u"\uFFFD!"},
      {"astral character is two units", "\xF0\x9F\x98\x80", u"\U0001F600"},
      {"empty file", "", u""},
  };
  // The case name goes into the failure message, so a mismatch says which input broke.
  for (const auto& c : cases) EXPECT_EQ(parseTxt(c.bytes).text, c.text) << c.name;
}

TEST(TxtParser, ProducesNoMetadata) {
  auto result = parseTxt("Title: Something\nAuthor: Someone\n");
  // Lines shaped like "Title:" and "Author:" still leave title, author and toc unset.
  EXPECT_FALSE(result.title);
  EXPECT_FALSE(result.author);
  EXPECT_FALSE(result.toc);
}

TEST(TxtParser, GutenbergTextKeepsCrlfAndLosesItsMark) {
  std::string bytes = readCorpus("en-alice-gutenberg.txt");
  ASSERT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
  auto text = parseTxt(bytes).text;
  ASSERT_FALSE(text.empty());
  EXPECT_NE(text.front(), u'\uFEFF');
  EXPECT_NE(text.find(u"\r\n\r\n"), std::u16string::npos);
  EXPECT_EQ(formats::encodeUtf8(text), bytes.substr(3));  // valid UTF-8 passes through unchanged
}

}  // namespace
}  // namespace orlavin
