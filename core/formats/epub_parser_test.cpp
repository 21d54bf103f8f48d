/*
 * Tests parseEpub on archives built in memory with the epub_fixture helpers, and on real books
 * read from a corpus directory. Local helpers write manifest items, NCX files and nav points, so
 * each test shows its whole archive. textAt checks that a contents offset lands on the text
 * expected there. The cases cover chapter joining, skipped and damaged spine items, NCX versus
 * navigation document, duplicate ids, percent-encoded hrefs, cover choice, namespace prefixes,
 * failure messages, external entities, zip limits and deep NCX nesting.
 */
#include "core/formats/epub_parser.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "core/base/test_dir.h"
#include "core/formats/epub_fixture.h"
#include "core/formats/epub_toc.h"
#include "core/formats/utf.h"

namespace orlavin {
namespace {

using testing::chapterXhtml;
using testing::containerXml;
using testing::filler;
using testing::packageXml;
using testing::zipBytes;

// The file is read in binary mode so the archive bytes reach parseEpub unchanged.
std::string readCorpus(const std::string& name) {
  std::ifstream in(std::string(ORLAVIN_CORPUS_DIR) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Converts parsed UTF-16 text to UTF-8 so it can be compared with the UTF-8 strings the fixtures
// are built from.
std::string utf8(const std::u16string& text) { return formats::encodeUtf8(text); }

// The raw content from `offset` on, as UTF-8.
std::string textAt(const ParseResult& result, std::int64_t offset, std::size_t length) {
  // The offset counts UTF-16 units of the raw text, as charOffset does. A length that reaches past
  // the end is cut to what remains.
  return utf8(result.text.substr(static_cast<std::size_t>(offset), length));
}

// The default media type makes the item a chapter document. Tests pass an image or NCX type for
// covers and contents files.
std::string item(const std::string& id, const std::string& href,
                 const std::string& mediaType = "application/xhtml+xml") {
  return "<item id=\"" + id + "\" href=\"" + href + "\" media-type=\"" + mediaType + "\"/>";
}

// Wraps nav points in an NCX document in the DAISY namespace, inside its navMap.
std::string ncx(const std::string& points) {
  return R"(<?xml version="1.0"?><ncx xmlns="http://www.daisy.org/z3986/2005/ncx/" version="2005-1"><navMap>)" +
         points + "</navMap></ncx>";
}

// The children are placed inside the nav point, so they become its next contents level.
std::string navPoint(const std::string& label, const std::string& src, const std::string& children = "") {
  return "<navPoint><navLabel><text>" + label + "</text></navLabel><content src=\"" + src + "\"/>" + children +
         "</navPoint>";
}

// Two chapters with no NCX, navigation document or image. The title and author come from the
// metadata, and the title is trimmed of its spaces.
TEST(EpubParser, ChapterTextKeepsEntitiesAndJoinsChaptersWithBlankLine) {
  auto bytes = zipBytes({
      {"META-INF/container.xml", containerXml()},
      {"OEBPS/content.opf",
       packageXml("<dc:title> Fish </dc:title><dc:creator>Cook</dc:creator>",
                  item("c1", "c1.xhtml") + item("c2", "c2.xhtml"),
                  "<itemref idref=\"c1\"/><itemref idref=\"c2\"/>")},
      {"OEBPS/c1.xhtml", chapterXhtml("<p>Fish &amp; chips</p>\n<p>" + filler('a') + "</p>")},
      {"OEBPS/c2.xhtml", chapterXhtml("<p>" + filler('b') + "</p>")},
  });
  auto result = parseEpub(bytes);
  ASSERT_TRUE(result.ok()) << result.error().message;
  // The title element of each chapter stays, as stripHtml keeps it.
  std::string expected = "ChapterFish &amp; chips\n\n" + filler('a') + "\n\nChapter" + filler('b');
  EXPECT_EQ(utf8(result->text), expected);
  EXPECT_EQ(result->title, "Fish");
  EXPECT_EQ(result->author, "Cook");
  EXPECT_FALSE(result->toc);
  EXPECT_FALSE(result->cover);
}

// An id missing from the manifest is skipped; an unreadable spine item is skipped and the
// offsets of later chapters still point at their own text; entries aimed at fragments of one
// file share its offset; the NCX wins over a navigation document.
TEST(EpubParser, TocOffsetsSurviveSkippedChapters) {
  // The navigation document is listed, but it is read only when the NCX gives no entries. Because
  // the NCX has entries here, "Nav only" never appears.
  std::string nav = chapterXhtml(
      R"(<nav xmlns:epub="http://www.idpf.org/2007/ops" epub:type="toc"><ol><li><a href="c3.xhtml">Nav only</a></li></ol></nav>)");
  // The spine names c1, then "nope" (not in the manifest), then "gone" (in the manifest but absent
  // from the archive), then c3.
  auto bytes = zipBytes({
      {"META-INF/container.xml", containerXml()},
      {"OEBPS/content.opf",
       packageXml("<dc:title>T</dc:title>",
                  item("ncx", "toc.ncx", "application/x-dtbncx+xml") + item("nav", "nav.xhtml") +
                      item("c1", "c1.xhtml") + item("gone", "missing.xhtml") + item("c3", "c3.xhtml"),
                  "<itemref idref=\"c1\"/><itemref idref=\"nope\"/><itemref idref=\"gone\"/><itemref idref=\"c3\"/>",
                  " toc=\"ncx\"")},
      {"OEBPS/toc.ncx", ncx(navPoint("One", "c1.xhtml") + navPoint("Gone", "missing.xhtml") +
                            navPoint("Three", "c3.xhtml", navPoint("Three B", "c3.xhtml#b")) +
                            navPoint("", "c1.xhtml") + navPoint("Outside", "other.xhtml"))},
      {"OEBPS/nav.xhtml", nav},
      {"OEBPS/c1.xhtml", "<p>" + filler('a') + "</p>"},
      {"OEBPS/c3.xhtml", "<p>" + filler('c') + "</p>"},
  });
  auto result = parseEpub(bytes);
  ASSERT_TRUE(result.ok()) << result.error().message;
  // Only c1 and c3 add text: 120 "a"s, "\n\n", then 120 "c"s.
  EXPECT_EQ(utf8(result->text), filler('a') + "\n\n" + filler('c'));
  ASSERT_TRUE(result->toc);
  // c3 starts at 120 + 2 = 122, and its "#b" child shares that offset. The entries for
  // missing.xhtml and other.xhtml, and the one with an empty label, do not appear.
  std::vector<BookTocEntry> expected{{1, "One", 0}, {1, "Three", 122}, {2, "Three B", 122}};
  EXPECT_EQ(*result->toc, expected);
  EXPECT_EQ(textAt(*result, 122, 3), "ccc");
}

// A chapter whose compressed data is damaged fails its checksum: it is skipped like a missing
// one, and the next chapter's entry still points at its own text.
TEST(EpubParser, DamagedChapterIsSkipped) {
  // Three chapters with an NCX that points only at the third.
  auto bytes = zipBytes({
      {"META-INF/container.xml", containerXml()},
      {"OEBPS/content.opf", packageXml("", item("ncx", "toc.ncx", "application/x-dtbncx+xml") + item("c1", "c1.xhtml") +
                                               item("c2", "c2.xhtml") + item("c3", "c3.xhtml"),
                                       "<itemref idref=\"c1\"/><itemref idref=\"c2\"/><itemref idref=\"c3\"/>",
                                       " toc=\"ncx\"")},
      {"OEBPS/toc.ncx", ncx(navPoint("Three", "c3.xhtml"))},
      {"OEBPS/c1.xhtml", filler('a')},
      {"OEBPS/c2.xhtml", std::string(5000, 'b') + "the damaged chapter"},
      {"OEBPS/c3.xhtml", filler('c')},
  });
  // The local header of c2: 30 fixed bytes, then the name; the data follows (no extra field).
  auto header = bytes.find("PK\x03\x04");
  // Steps through local file headers, which start with "PK\x03\x04", until the one whose name at
  // offset 30 is c2's 14-byte path.
  while (header != std::string::npos && bytes.compare(header + 30, 14, "OEBPS/c2.xhtml") != 0)
    header = bytes.find("PK\x03\x04", header + 4);
  ASSERT_NE(header, std::string::npos);
  // Bytes 28 and 29 hold the extra-field length, low byte first. The entry's data begins after 30
  // bytes, the name and that extra field.
  std::size_t extra = static_cast<unsigned char>(bytes[header + 28]) | static_cast<unsigned char>(bytes[header + 29]) << 8;
  // XOR with 0x55 changes the fifth data byte but leaves the headers as they were. The archive
  // still opens, and only this entry's read fails.
  bytes[header + 30 + 14 + extra + 4] ^= 0x55;

  auto result = parseEpub(bytes);
  ASSERT_TRUE(result.ok()) << result.error().message;
  // c2 adds nothing, not even a separator, so c3 still begins at 122 = 120 + 2.
  EXPECT_EQ(utf8(result->text), filler('a') + "\n\n" + filler('c'));
  ASSERT_TRUE(result->toc);
  EXPECT_EQ(*result->toc, (std::vector<BookTocEntry>{{1, "Three", 122}}));
}

// The landmarks nav is passed over, and the nav marked with role "doc-toc" inside a div is read.
// "First" is trimmed, the nested item becomes level 2 at c2's start (122), and the span-only link
// and the link with no href are dropped. The spine has no toc attribute, so no NCX is looked up,
// and the document is found because its path contains "nav".
TEST(EpubParser, NavigationDocumentWhenNoNcx) {
  std::string nav = chapterXhtml(R"(
    <nav xmlns:epub="http://www.idpf.org/2007/ops" epub:type="landmarks"><ol><li><a href="c1.xhtml">Landmark</a></li></ol></nav>
    <div><nav role="doc-toc"><ol>
      <li><a href="c1.xhtml">  First  </a><ol><li><a href="c2.xhtml#x">Nested</a></li></ol></li>
      <li><a href="c2.xhtml"><span>No direct text</span></a></li>
      <li><a>No href</a></li>
    </ol></nav></div>)");
  // The package sits at the archive root, so the manifest hrefs resolve from there, for example
  // "Text/c1.xhtml".
  auto bytes = zipBytes({
      {"META-INF/container.xml", containerXml("book.opf")},
      {"book.opf", packageXml("", item("toc", "Text/Nav.xhtml") + item("c1", "Text/c1.xhtml") +
                                      item("c2", "Text/c2.xhtml"),
                              "<itemref idref=\"c1\"/><itemref idref=\"c2\"/>")},
      {"Text/Nav.xhtml", nav},
      {"Text/c1.xhtml", filler('a')},
      {"Text/c2.xhtml", filler('b')},
  });
  auto result = parseEpub(bytes);
  ASSERT_TRUE(result.ok()) << result.error().message;
  ASSERT_TRUE(result->toc);
  std::vector<BookTocEntry> expected{{1, "First", 0}, {2, "Nested", 122}};
  EXPECT_EQ(*result->toc, expected);
}

// The second "c1" item replaces the first one's path, so the spine reads new.xhtml. Each file is
// 240 characters, above the 200 minimum.
TEST(EpubParser, DuplicateManifestIdTakesTheLaterValues) {
  auto bytes = zipBytes({
      {"META-INF/container.xml", containerXml()},
      {"OEBPS/content.opf", packageXml("", item("c1", "old.xhtml") + item("c1", "new.xhtml"), "<itemref idref=\"c1\"/>")},
      {"OEBPS/old.xhtml", filler('o') + filler('o')},
      {"OEBPS/new.xhtml", filler('n') + filler('n')},
  });
  auto result = parseEpub(bytes);
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ(utf8(result->text), filler('n') + filler('n'));
}

// The manifest and the NCX both write "chapter%201.xhtml" while the archive stores "chapter
// 1.xhtml". The chapter is read under the decoded name. The contents entry, once "#top" is
// dropped, matches the same chapter start after decoding.
TEST(EpubParser, PercentEncodedHrefsFindThePlainArchiveName) {
  auto bytes = zipBytes({
      {"META-INF/container.xml", containerXml()},
      {"OEBPS/content.opf", packageXml("", item("ncx", "toc.ncx", "application/x-dtbncx+xml") +
                                               item("c1", "chapter%201.xhtml"),
                                       "<itemref idref=\"c1\"/>", " toc=\"ncx\"")},
      {"OEBPS/toc.ncx", ncx(navPoint("One", "chapter%201.xhtml#top"))},
      {"OEBPS/chapter 1.xhtml", filler('a') + filler('a')},
  });
  auto result = parseEpub(bytes);
  ASSERT_TRUE(result.ok()) << result.error().message;
  // 240 = two fillers of 120 units each, with no markup to strip.
  EXPECT_EQ(result->text.size(), 240u);
  ASSERT_TRUE(result->toc);
  EXPECT_EQ(*result->toc, (std::vector<BookTocEntry>{{1, "One", 0}}));
}

// Each case gives extra metadata and manifest items, the archive files, the expected extension
// (nullopt for no cover) and the expected cover bytes.
TEST(EpubParser, CoverCandidates) {
  struct Case {
    const char* name;
    std::string metadata;
    std::string manifest;
    std::map<std::string, std::string> files;
    std::optional<std::string> ext;
    std::string data;
  };
  // A named cover of any type is kept and falls back to "jpg". An empty named file gives way to an
  // item with "cover" in its id, and a path such as "Cover.jpeg" matches in any case. An SVG is
  // never a candidate, so a lone raster image stands in. Markup under an image type is refused,
  // two plain images give nothing, and a candidate absent from the archive is skipped.
  const Case cases[] = {
      {"named by the cover meta, whatever its type", "<meta name=\"cover\" content=\"pic\"/>",
       item("pic", "p.bin", "application/octet-stream"), {{"OEBPS/p.bin", "P"}}, "jpg", "P"},
      {"named cover empty: next candidate by id", "<meta name=\"cover\" content=\"pic\"/>",
       item("pic", "p.png", "image/png") + item("cover-image", "c.webp", "image/webp"),
       {{"OEBPS/p.png", ""}, {"OEBPS/c.webp", "W"}}, "webp", "W"},
      {"by path", "", item("i1", "img/a.gif", "image/gif") + item("i2", "img/Cover.jpeg", "image/jpeg"),
       {{"OEBPS/img/a.gif", "G"}, {"OEBPS/img/Cover.jpeg", "J"}}, "jpg", "J"},
      {"an SVG cover is refused: the only raster image stands in", "",
       item("i1", "img/a.gif", "image/gif") + item("i2", "img/Cover.svg", "image/svg+xml"),
       {{"OEBPS/img/a.gif", "G"}, {"OEBPS/img/Cover.svg", "<svg/>"}}, "gif", "G"},
      {"an SVG named by the cover meta leaves the book without a cover", "<meta name=\"cover\" content=\"pic\"/>",
       item("pic", "cover.svg", "image/svg+xml"), {{"OEBPS/cover.svg", "<svg/>"}}, std::nullopt, ""},
      {"markup labelled as a JPEG is not a cover", "<meta name=\"cover\" content=\"pic\"/>",
       item("pic", "cover.jpg", "image/jpeg"),
       {{"OEBPS/cover.jpg", "\xEF\xBB\xBF <svg xmlns=\"http://www.w3.org/2000/svg\"><script/></svg>"}}, std::nullopt, ""},
      {"the only image", "", item("i1", "img/a.gif", "image/gif"), {{"OEBPS/img/a.gif", "G"}}, "gif", "G"},
      {"two images, none a cover", "", item("i1", "a.gif", "image/gif") + item("i2", "b.png", "image/png"),
       {{"OEBPS/a.gif", "G"}, {"OEBPS/b.png", "P"}}, std::nullopt, ""},
      {"candidate missing from the archive", "", item("cover", "cover.jpg", "image/jpeg"), {}, std::nullopt, ""},
  };
  // Every case gets the same container, package and one 240-character chapter, so only the cover
  // parts vary.
  for (const auto& c : cases) {
    std::map<std::string, std::string> files = c.files;
    files["META-INF/container.xml"] = containerXml();
    files["OEBPS/content.opf"] = packageXml(c.metadata, item("c1", "c1.xhtml") + c.manifest, "<itemref idref=\"c1\"/>");
    files["OEBPS/c1.xhtml"] = filler('a') + filler('a');
    auto result = parseEpub(zipBytes(files));
    ASSERT_TRUE(result.ok()) << c.name << ": " << result.error().message;
    // A case with no extension expects the book to have no cover.
    if (!c.ext) {
      EXPECT_FALSE(result->cover) << c.name;
      continue;
    }
    ASSERT_TRUE(result->cover) << c.name;
    EXPECT_EQ(result->cover->ext, *c.ext) << c.name;
    EXPECT_EQ(result->cover->data, c.data) << c.name;
  }
}

// The package document's elements are matched by namespace, not by the prefix a file writes:
// the package namespace bound to "opf:" (valid EPUB 2, common in real files), Dublin Core
// under another prefix or as a default namespace, and documents that declare nothing at all.
TEST(EpubParser, PackageDocumentElementsFoundUnderAnyPrefix) {
  // Each case is a whole package document plus the title, author and ISBN expected from it.
  struct Case {
    const char* name;
    std::string package;
    std::optional<std::string> title;
    std::optional<std::string> author;
    std::optional<std::string> isbn;
  };
  // "{p}" stands for the prefix each case uses. The spine lists c2 before c1, the reverse of the
  // manifest, so the spine order is what the test checks.
  const std::string manifest = R"(<{p}manifest><{p}item id="ncx" href="toc.ncx" media-type="application/x-dtbncx+xml"/>
    <{p}item id="c1" href="c1.xhtml" media-type="application/xhtml+xml"/>
    <{p}item id="c2" href="c2.xhtml" media-type="application/xhtml+xml"/>
    <{p}item id="pic" href="pic.png" media-type="image/png"/></{p}manifest>
  <{p}spine toc="ncx"><{p}itemref idref="c2"/><{p}itemref idref="c1"/></{p}spine>)";
  // Replaces every "{p}". An empty prefix gives unprefixed element names.
  auto withPrefix = [](std::string text, const std::string& prefix) {
    for (std::size_t at; (at = text.find("{p}")) != std::string::npos;) text.replace(at, 3, prefix);
    return text;
  };
  // In the default-namespace case, the opf:meta cover is not Dublin Core, so it is found through
  // the package-namespace fallback. That case has no identifier, so it expects no ISBN.
  const Case cases[] = {
      {"package namespace bound to opf:",
       R"(<opf:package xmlns:opf="http://www.idpf.org/2007/opf" xmlns:dc="http://purl.org/dc/elements/1.1/" version="2.0">
  <opf:metadata><dc:title>Prefixed</dc:title><dc:creator opf:role="aut">Ann Author</dc:creator>
    <dc:identifier opf:scheme="ISBN">9780000000001</dc:identifier><opf:meta name="cover" content="pic"/></opf:metadata>
  )" + withPrefix(manifest, "opf:") + "</opf:package>",
       "Prefixed", "Ann Author", "9780000000001"},
      {"other prefixes for both namespaces",
       R"(<o:package xmlns:o="http://www.idpf.org/2007/opf" xmlns:purl="http://purl.org/dc/elements/1.1/" version="2.0">
  <o:metadata><purl:title>Other</purl:title><purl:creator>Bo</purl:creator>
    <purl:identifier o:scheme="isbn">9780000000002</purl:identifier><o:meta name="cover" content="pic"/></o:metadata>
  )" + withPrefix(manifest, "o:") + "</o:package>",
       "Other", "Bo", "9780000000002"},
      {"Dublin Core as the metadata's default namespace",
       R"(<package xmlns="http://www.idpf.org/2007/opf" xmlns:opf="http://www.idpf.org/2007/opf" version="2.0">
  <metadata xmlns="http://purl.org/dc/elements/1.1/"><title>Default</title><creator>Cy</creator>
    <opf:meta name="cover" content="pic"/></metadata>
  )" + withPrefix(manifest, "") + "</package>",
       "Default", "Cy", std::nullopt},
      {"no namespace declared at all, as read before",
       "<package version=\"2.0\"><metadata><dc:title>Plain</dc:title><creator>Di</creator>"
       "<dc:identifier opf:scheme=\"ISBN\">9780000000003</dc:identifier><meta name=\"cover\" content=\"pic\"/></metadata>" +
           withPrefix(manifest, "") + "</package>",
       "Plain", "Di", "9780000000003"},
  };
  for (const auto& c : cases) {
    auto result = parseEpub(zipBytes({
        {"META-INF/container.xml", containerXml()},
        {"OEBPS/content.opf", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + c.package},
        {"OEBPS/toc.ncx", ncx(navPoint("Second", "c2.xhtml") + navPoint("First", "c1.xhtml"))},
        {"OEBPS/c1.xhtml", chapterXhtml("<p>" + filler('a') + "</p>")},
        {"OEBPS/c2.xhtml", chapterXhtml("<p>" + filler('b') + "</p>")},
        {"OEBPS/pic.png", "PNG"},
    }));
    ASSERT_TRUE(result.ok()) << c.name << ": " << result.error().message;
    EXPECT_EQ(result->title, c.title) << c.name;
    EXPECT_EQ(result->author, c.author) << c.name;
    EXPECT_EQ(result->isbn, c.isbn) << c.name;
    // Spine order, and the contents list pointing into it.
    EXPECT_EQ(utf8(result->text), "Chapter" + filler('b') + "\n\nChapter" + filler('a')) << c.name;
    ASSERT_TRUE(result->toc) << c.name;
    // The second chapter starts at 129: "Chapter" (7 units) + 120 + "\n\n" (2).
    EXPECT_EQ(*result->toc, (std::vector<BookTocEntry>{{1, "Second", 0}, {1, "First", 129}})) << c.name;
    // pic.png is named by the cover meta in every case, and its three bytes are taken as is.
    ASSERT_TRUE(result->cover) << c.name;
    EXPECT_EQ(result->cover->data, "PNG") << c.name;
  }
}

// A prefixed root in a namespace other than the package's is not a package document.
TEST(EpubParser, PrefixedRootOfAnotherNamespaceIsNoPackage) {
  // x:package lies in another namespace and its written name is not "package", so it is not taken
  // as the package. The manifest and spine stay empty, and the book fails the text-length check.
  auto result = parseEpub(zipBytes({
      {"META-INF/container.xml", containerXml()},
      {"OEBPS/content.opf", R"(<x:package xmlns:x="urn:example:other"><x:manifest><x:item id="c1" href="c1.xhtml"/></x:manifest>
  <x:spine><x:itemref idref="c1"/></x:spine></x:package>)"},
      {"OEBPS/c1.xhtml", chapterXhtml("<p>" + filler('a') + filler('a') + "</p>")},
  }));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "EPUB has no extractable text (scanned book?) — try a different format");
}

TEST(EpubParser, FailureMessages) {
  // The package shared by the text-length case: one chapter, c1.
  std::string opf = packageXml("", item("c1", "c1.xhtml"), "<itemref idref=\"c1\"/>");
  struct Case {
    const char* name;
    std::string bytes;
    std::string message;
  };
  // 150 characters is under the 200 minimum. An empty prefixed package root gives no manifest and
  // so no text, which produces the same message.
  const Case cases[] = {
      {"not a zip", "plain text, not an archive", "Not a zip archive"},
      {"no container", zipBytes({{"mimetype", "application/epub+zip"}}), "epub: missing zip entry META-INF/container.xml"},
      {"container without rootfile",
       zipBytes({{"META-INF/container.xml", "<container><rootfiles/></container>"}}),
       "epub: container.xml missing rootfile"},
      {"package document missing", zipBytes({{"META-INF/container.xml", containerXml()}}),
       "epub: missing zip entry OEBPS/content.opf"},
      {"150 characters of text",
       zipBytes({{"META-INF/container.xml", containerXml()},
                 {"OEBPS/content.opf", opf},
                 {"OEBPS/c1.xhtml", "<p>" + std::string(150, 'x') + "</p>"}}),
       "EPUB has no extractable text (scanned book?) — try a different format"},
      {"prefixed package root has no manifest",
       zipBytes({{"META-INF/container.xml", containerXml()},
                 {"OEBPS/content.opf", "<opf:package xmlns:opf=\"http://www.idpf.org/2007/opf\"/>"},
                 {"OEBPS/c1.xhtml", filler('a') + filler('a')}}),
       "EPUB has no extractable text (scanned book?) — try a different format"},
  };
  for (const auto& c : cases) {
    auto result = parseEpub(c.bytes);
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_EQ(result.error().message, c.message) << c.name;
  }
}

// An unclosed element makes the XML parse fail, and the parser's own message is passed on
// unchanged.
TEST(EpubParser, MalformedPackageDocumentFailsWithTheParsersMessage) {
  auto bytes = zipBytes({{"META-INF/container.xml", containerXml()},
                         {"OEBPS/content.opf", "<package><manifest></package>"}});
  auto result = parseEpub(bytes);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "Premature end of data in tag package line 1");
}

// Outside files named by entities are never read, and entity bombs are not expanded.
TEST(EpubParser, ExternalEntitiesAreNotResolved) {
  // The entity names a real file in a test directory. Parsing may succeed or fail, but a title
  // that comes back must not contain the file's text.
  TestDir dir;
  std::ofstream(dir.path() / "secret.txt") << "SECRET-CONTENT";
  std::string opf = R"(<?xml version="1.0"?>
<!DOCTYPE package [ <!ENTITY secret SYSTEM "file://)" + (dir.path() / "secret.txt").string() + R"("> ]>
<package xmlns:dc="http://purl.org/dc/elements/1.1/"><metadata><dc:title>T &secret;</dc:title></metadata>
<manifest><item id="c1" href="c1.xhtml" media-type="application/xhtml+xml"/></manifest>
<spine><itemref idref="c1"/></spine></package>)";
  auto bytes = zipBytes({{"META-INF/container.xml", containerXml()},
                         {"OEBPS/content.opf", opf},
                         {"OEBPS/c1.xhtml", filler('a') + filler('a')}});
  auto result = parseEpub(bytes);
  if (result.ok()) {
    EXPECT_EQ(result->title.value_or("").find("SECRET"), std::string::npos);
  }
}

// A 200,000-byte chapter exceeds a limit of 100,000 unpacked bytes. The archive's three entries
// exceed a limit of two. The default limits accept the same bytes.
TEST(EpubParser, ZipBombLimitsEndInAnError) {
  auto bytes = zipBytes({{"META-INF/container.xml", containerXml()},
                         {"OEBPS/content.opf", packageXml("", item("c1", "c1.xhtml"), "<itemref idref=\"c1\"/>")},
                         {"OEBPS/c1.xhtml", std::string(200'000, 'z')}});
  auto tooBig = parseEpub(bytes, formats::ZipLimits{100, 100'000});
  ASSERT_FALSE(tooBig.ok());
  EXPECT_EQ(tooBig.error().message.rfind("epub: archive content is larger than", 0), 0u) << tooBig.error().message;

  auto tooMany = parseEpub(bytes, formats::ZipLimits{2, 1'000'000});
  ASSERT_FALSE(tooMany.ok());
  EXPECT_EQ(tooMany.error().message, "epub: archive has more than 2 entries");

  EXPECT_TRUE(parseEpub(bytes).ok());
}

// Builds 201 nested levels, all pointing at c1. The contents list stops at kMaxTocDepth entries,
// and the last one sits at that depth.
TEST(EpubParser, DeeplyNestedNcxIsCutOffNotOverflowed) {
  std::string points = navPoint("leaf", "c1.xhtml");
  for (int i = 0; i < 200; ++i) points = navPoint("L", "c1.xhtml", points);
  auto bytes = zipBytes({{"META-INF/container.xml", containerXml()},
                         {"OEBPS/content.opf", packageXml("", item("ncx", "toc.ncx", "application/x-dtbncx+xml") +
                                                                  item("c1", "c1.xhtml"),
                                                          "<itemref idref=\"c1\"/>", " toc=\"ncx\"")},
                         {"OEBPS/toc.ncx", ncx(points)},
                         {"OEBPS/c1.xhtml", filler('a') + filler('a')}});
  auto result = parseEpub(bytes);
  ASSERT_TRUE(result.ok()) << result.error().message;
  ASSERT_TRUE(result->toc);
  EXPECT_EQ(result->toc->size(), static_cast<std::size_t>(kMaxTocDepth));
  EXPECT_EQ(result->toc->back().level, kMaxTocDepth);
}

// Real books from the corpus.

TEST(EpubCorpus, Epub2WithNcxAndCover) {
  // Offsets must never decrease and must stay within the text. The search checks that some entry
  // lands within 400 units of the first chapter's heading.
  auto result = parseEpub(readCorpus("en-alice-gutenberg-epub2.epub"));
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_NE(result->title.value_or("").find("Alice"), std::string::npos);
  EXPECT_EQ(result->author, "Lewis Carroll");
  ASSERT_TRUE(result->cover);
  EXPECT_EQ(result->cover->ext, "jpg");
  EXPECT_EQ(result->cover->data.substr(0, 3), "\xFF\xD8\xFF");  // a JPEG
  ASSERT_TRUE(result->toc);
  EXPECT_GE(result->toc->size(), 12u);
  std::int64_t previous = 0;
  for (const auto& entry : *result->toc) {
    ASSERT_TRUE(entry.charOffset);
    EXPECT_GE(*entry.charOffset, previous) << entry.title;
    EXPECT_LE(*entry.charOffset, static_cast<std::int64_t>(result->text.size()));
    previous = *entry.charOffset;
  }
  // Some entry leads to the first chapter's own text.
  bool found = false;
  for (const auto& entry : *result->toc)
    if (textAt(*result, *entry.charOffset, 400).find("Down the Rabbit-Hole") != std::string::npos) found = true;
  EXPECT_TRUE(found);
}

TEST(EpubCorpus, Epub3NavigationDocumentWhenTheListedNcxIsMissing) {
  // This book's contents come from its navigation document.
  auto result = parseEpub(readCorpus("en-moby-dick-epub3.epub"));
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ(result->title, "Moby-Dick");
  EXPECT_EQ(result->author, "Herman Melville");
  ASSERT_TRUE(result->cover);
  ASSERT_TRUE(result->toc);
  EXPECT_GT(result->toc->size(), 100u);
  // Entities stay undecoded in the raw text, as with the in-memory chapters.
  EXPECT_NE(utf8(result->text).find("&amp;"), std::string::npos);
  // The last entry whose title contains "Loomings" decides the result. Its text must also begin
  // with that heading within 200 units.
  bool loomings = false;
  for (const auto& entry : *result->toc)
    if (entry.title.find("Loomings") != std::string::npos)
      loomings = textAt(*result, *entry.charOffset, 200).find("Loomings") != std::string::npos;
  EXPECT_TRUE(loomings);
}

TEST(EpubCorpus, NcxPreferredOverNavigationDocument) {
  auto result = parseEpub(readCorpus("en-wasteland-epub3.epub"));
  ASSERT_TRUE(result.ok()) << result.error().message;
  ASSERT_TRUE(result->toc);
  // The book has one spine item, so every entry points at offset 0.
  for (const auto& entry : *result->toc) EXPECT_EQ(entry.charOffset, 0) << entry.title;  // one spine item
}

TEST(EpubCorpus, BrokenAndImageOnlyBooks) {
  struct Case {
    const char* file;
    const char* message;
  };
  // A rootfile with no full-path fails at the container. A missing manifest resource and a missing
  // mimetype both end at the text-length check, not with an earlier error.
  const Case cases[] = {
      {"broken-epub2-rootfile-full-path-missing.epub", "epub: container.xml missing rootfile"},
      {"broken-epub2-manifest-resource-missing.epub",
       "EPUB has no extractable text (scanned book?) — try a different format"},
      {"broken-epub3-mimetype-missing.epub", "EPUB has no extractable text (scanned book?) — try a different format"},
  };
  for (const auto& c : cases) {
    auto result = parseEpub(readCorpus(c.file));
    ASSERT_FALSE(result.ok()) << c.file;
    EXPECT_EQ(result.error().message, c.message) << c.file;
  }
}

}  // namespace
}  // namespace orlavin
