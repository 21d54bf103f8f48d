/*
 * Checks readEpubMetadata against small metadata fragments. read wraps each fragment in a metadata
 * element that binds "dc" and "opf" to their namespaces, parses the result and passes in the root
 * element. Each case therefore lists only the elements its rule is about.
 */
#include "core/formats/epub_metadata.h"

#include <gtest/gtest.h>

#include "core/formats/xml_tree.h"

namespace orlavin {
namespace {

// Prefixes other than "dc" and "opf", such as "o:" or "x:", must be declared inside the fragment
// itself.
EpubMetadata read(const std::string& inner) {
  std::string xml = R"(<metadata xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:opf="http://www.idpf.org/2007/opf">)" +
                    inner + "</metadata>";
  auto doc = formats::parseXml(xml);
  EXPECT_TRUE(doc.ok()) << (doc.ok() ? "" : doc.error().message);
  return readEpubMetadata(formats::rootElement(*doc));
}

// Each row pairs identifier markup with the expected ISBN. For example, blank text under scheme
// ISBN yields nothing, and with a UUID identifier first and then isbn:222 and isbn:333, the first
// prefixed one, 222, wins.
TEST(EpubMetadata, IsbnIdentifierForms) {
  struct Case {
    const char* identifiers;
    std::optional<std::string> isbn;
  };
  const Case cases[] = {
      {"<dc:identifier>urn:isbn:123</dc:identifier>", std::nullopt},  // only a leading "isbn:" counts
      {"<dc:identifier> ISBN: 978-3-16-148410-0 </dc:identifier>", "978-3-16-148410-0"},
      {"<dc:identifier opf:scheme=\"isbn\"> 9783161484100 </dc:identifier>", "9783161484100"},
      {"<dc:identifier scheme=\"ISBN\">0-306-40615-2</dc:identifier>", "0-306-40615-2"},
      // "opf:scheme" wins over "scheme" when both are there.
      {"<dc:identifier opf:scheme=\"UUID\" scheme=\"ISBN\">abc</dc:identifier>", std::nullopt},
      {"<dc:identifier id=\"id\">isbn:111</dc:identifier>", "111"},
      {"<dc:identifier opf:scheme=\"ISBN\">  </dc:identifier>", std::nullopt},
      {"<dc:identifier opf:scheme=\"UUID\">u-1</dc:identifier><dc:identifier>isbn:222</dc:identifier>"
       "<dc:identifier>isbn:333</dc:identifier>",
       "222"},
      {"<identifier>isbn:444</identifier>", "444"},  // bare name when no "dc:" one exists
      // The package namespace's "scheme" under another prefix, Dublin Core under another prefix.
      {"<dc:identifier xmlns:o=\"http://www.idpf.org/2007/opf\" o:scheme=\"ISBN\">555</dc:identifier>", "555"},
      {"<x:identifier xmlns:x=\"http://purl.org/dc/elements/1.1/\" opf:scheme=\"ISBN\">666</x:identifier>", "666"},
  };
  // The markup is printed with a failure, so a failing row is easy to find.
  for (const auto& c : cases) EXPECT_EQ(read(c.identifiers).isbn, c.isbn) << c.identifiers;
}

// Only the first title counts, its nested span text is left out and the spaces around it are
// trimmed. The first cover meta wins over the second, and a meta without a name is passed over.
TEST(EpubMetadata, TitleAuthorAndCover) {
  auto m = read(
      "<dc:title id=\"t\">  The Title  <span>not this</span></dc:title><dc:title>Second</dc:title>"
      "<dc:creator opf:role=\"aut\">Jane Doe</dc:creator>"
      "<meta property=\"x\">y</meta><meta name=\"cover\" content=\"cover-img\"/><meta name=\"cover\" content=\"no\"/>");
  EXPECT_EQ(m.title, "The Title");
  EXPECT_EQ(m.author, "Jane Doe");
  EXPECT_EQ(m.coverId, "cover-img");

  // Unprefixed names are read when no "dc:" element exists. A creator of only spaces leaves the
  // author unset, and no cover meta leaves coverId unset.
  auto bare = read("<title>Bare</title><creator>  </creator>");
  EXPECT_EQ(bare.title, "Bare");
  EXPECT_FALSE(bare.author);
  EXPECT_FALSE(bare.coverId);
  // The "dc:" element is preferred even when a bare one comes first.
  EXPECT_EQ(read("<title>Bare</title><dc:title>Dc</dc:title>").title, "Dc");
}

}  // namespace
}  // namespace orlavin
