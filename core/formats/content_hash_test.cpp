#include "core/formats/content_hash.h"

#include <gtest/gtest.h>

#include "core/formats/html_parser.h"
#include "core/formats/txt_parser.h"

namespace orlavin {
namespace {

TEST(ContentHash, Md5OfTheUtf8Text) {
  EXPECT_EQ(md5Hex(u""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(md5Hex(u"The quick brown fox jumps over the lazy dog"), "9e107d9d372bb6826bd81d3542a419d6");
  // "é" is hashed over its two UTF-8 bytes C3 A9, not its one UTF-16 unit.
  EXPECT_EQ(md5Hex(u"\u00E9"), md5HexUtf8("\xC3\xA9"));
  EXPECT_EQ(md5Hex(u"\U0001F600"), md5HexUtf8("\xF0\x9F\x98\x80"));
}

TEST(ContentHash, SameTextFromDifferentFormatsSharesTheHash) {
  auto fromText = parseTxt("\xEF\xBB\xBF" "Caf\xC3\xA9 au lait");
  auto fromHtml = parseHtml("<html><body><p>Caf\xC3\xA9 au lait</p></body></html>");
  EXPECT_EQ(md5Hex(fromText.text), md5Hex(fromHtml.text));
}

}  // namespace
}  // namespace orlavin
