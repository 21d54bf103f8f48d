/*
 * Tests parsePdf on PDFs built in memory and on corpus files. buildPdf assembles a minimal file
 * from object bodies, with a cross-reference table whose offsets are exact, and pageContent wraps
 * one text string as a page content stream. The tests cover page joining, outline levels and
 * offsets, trimming of the information dictionary, errors for empty text, encryption and input
 * that is not a PDF, and outlines in real books.
 */
#include "core/formats/pdf_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/formats/utf.h"

namespace orlavin {
namespace {

std::string readCorpus(const std::string& name) {
  std::ifstream in(std::string(ORLAVIN_CORPUS_DIR) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string utf8(const std::u16string& text) { return formats::encodeUtf8(text); }

// A small PDF with a correct cross-reference table; objects are numbered from 1 in order.
std::string buildPdf(const std::vector<std::string>& objects, const std::string& trailerExtra) {
  std::string out = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // Each object's byte offset is recorded before the object is written, for its line in the
    // cross-reference table.
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  std::size_t xref = out.size();
  // The subsection starts at object 0, the head of the free list, so it has objects.size() + 1
  // entries. Each in-use line is formatted to the fixed 20 bytes the PDF format requires.
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (auto offset : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    out += line;
  }
  // The catalog must be the first object, since the trailer always names object 1 as /Root;
  // trailerExtra adds keys such as /Info or /Encrypt.
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R " + trailerExtra +
         " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

std::string pageContent(const std::string& text) {
  std::string stream = "BT /F1 12 Tf 20 100 Td (" + text + ") Tj ET";
  // /Length counts the bytes of the stream between "stream\n" and "\nendstream".
  return "<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream";
}

// Two pages ("A" and "Second page"), an information dictionary, and an outline whose second
// item names a destination the document does not have.
std::string twoPagePdfWithOutline() {
  // Objects 1 to 12 in order: catalog, page tree, the two pages, their two content streams, the
  // font, and the outline root. Items 9 and 10 are top-level siblings, 11 is the information
  // dictionary, and 12 is the child of item 9.
  return buildPdf(
      {
          "<< /Type /Catalog /Pages 2 0 R /Outlines 8 0 R >>",
          "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 5 0 R /Resources << /Font << /F1 7 0 R >> >> >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 6 0 R /Resources << /Font << /F1 7 0 R >> >> >>",
          pageContent("A"),
          pageContent("Second page"),
          "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
          "<< /Type /Outlines /First 9 0 R /Last 10 0 R /Count 3 >>",
          "<< /Title (  Part One ) /Parent 8 0 R /Next 10 0 R /First 12 0 R /Last 12 0 R /Dest [4 0 R /Fit] >>",
          "<< /Title (Lost) /Parent 8 0 R /Prev 9 0 R /Dest (nowhere) >>",
          "<< /Title ( Doc Title ) /Author (  ) >>",
          "<< /Title (Child) /Parent 9 0 R /Dest [3 0 R /XYZ 0 200 0] >>",
      },
      "/Info 11 0 R");
}

TEST(PdfParser, PagesOutlineAndInformationDictionary) {
  auto result = parsePdf(twoPagePdfWithOutline());
  ASSERT_TRUE(result.ok()) << result.error().message;
  std::string text = utf8(result->text);
  auto second = text.find("Second page");
  ASSERT_NE(second, std::string::npos) << text;
  EXPECT_EQ(text.rfind("A", 0), 0u) << text;
  // The two characters before the second page's text are the separator between pages.
  EXPECT_EQ(text.substr(second - 2, 2), "\n\n");
  EXPECT_EQ(result->title, "Doc Title");
  EXPECT_FALSE(result->author);  // blank
  ASSERT_TRUE(result->toc);
  // Part One points at the second page, so its offset is where "Second page" begins, and its title
  // is trimmed. Its child points at the first page, offset 0. The walk visits the child before
  // Lost, Part One's next sibling.
  std::vector<BookTocEntry> expected{
      {1, "Part One", static_cast<std::int64_t>(second)},
      {2, "Child", 0},
      {1, "Lost", std::nullopt},  // unresolvable destination: title and level kept, no offset
  };
  EXPECT_EQ(*result->toc, expected);
}

TEST(PdfParser, OneCharacterIsEnoughText) {
  auto pdf = buildPdf(
      {
          "<< /Type /Catalog /Pages 2 0 R >>",
          "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
          pageContent("x"),
          "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      },
      "");
  auto result = parsePdf(pdf);
  ASSERT_TRUE(result.ok()) << result.error().message;
  // Compared after trimming, so only the page's single visible character is checked.
  EXPECT_EQ(utf8(std::u16string(formats::trim(result->text))), "x");
  // With no /Outlines and no /Info, both toc and title stay absent.
  EXPECT_FALSE(result->toc);
  EXPECT_FALSE(result->title);
}

TEST(PdfParser, EncryptedDocumentGetsAClearMessage) {
  std::string key32(32, 'k');
  auto pdf = buildPdf(
      {
          "<< /Type /Catalog /Pages 2 0 R >>",
          "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
          "<< /Filter /Standard /V 1 /R 2 /O (" + key32 + ") /U (" + key32 + ") /P -4 >>",
      },
      "/Encrypt 4 0 R /ID [<00112233445566778899aabbccddeeff> <00112233445566778899aabbccddeeff>]");
  // Opening fails with poppler's encrypted error, which parsePdf replaces with its own message.
  auto result = parsePdf(pdf);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "PDF is password-protected — remove the password or try a different file");
}

TEST(PdfParser, NotAPdfFailsWithTheExtractorsMessage) {
  auto result = parsePdf("this is not a PDF at all");
  ASSERT_FALSE(result.ok());
  // Only checked for being non-empty, because the text comes from poppler.
  EXPECT_FALSE(result.error().message.empty());
}

TEST(PdfCorpus, BookWithOutline) {
  auto result = parsePdf(readCorpus("de-geotopo-outline.pdf"));
  ASSERT_TRUE(result.ok()) << result.error().message;
  ASSERT_TRUE(result->toc);
  EXPECT_EQ(result->toc->size(), 35u);
  EXPECT_EQ(result->toc->front().title, "1 Topologische Grundbegriffe");
  EXPECT_EQ(result->toc->front().level, 1);
  int deepest = 0;
  for (const auto& entry : *result->toc) deepest = std::max(deepest, entry.level);
  EXPECT_EQ(deepest, 3);  // chapters, sections, subsections
  // Offsets must never decrease, since this file's outline follows page order and each entry maps
  // to a page start.
  std::int64_t previous = 0;
  for (const auto& entry : *result->toc) {
    ASSERT_TRUE(entry.charOffset) << entry.title;
    EXPECT_GE(*entry.charOffset, previous) << entry.title;
    previous = *entry.charOffset;
  }
  // "1.1 Topologische Räume" opens a page whose text holds that heading.
  for (const auto& entry : *result->toc) {
    if (entry.title != "1.1 Topologische Räume") continue;
    // substr stops at the end of the text if fewer than 3000 units remain after the offset.
    auto page = utf8(result->text.substr(static_cast<std::size_t>(*entry.charOffset), 3000));
    EXPECT_NE(page.find("Topologische Räume"), std::string::npos) << page.substr(0, 300);
  }
}

TEST(PdfCorpus, NestedOutlineAndNoOutline) {
  auto outlined = parsePdf(readCorpus("en-pdflatex-outline.pdf"));
  ASSERT_TRUE(outlined.ok()) << outlined.error().message;
  ASSERT_TRUE(outlined->toc);
  ASSERT_EQ(outlined->toc->size(), 9u);  // Foo, Bar, Baz three times, one level (the file's outline is flat)
  EXPECT_EQ(outlined->toc->front().title, "Foo");
  EXPECT_EQ(outlined->toc->back().title, "Baz");
  // The first entry's offset must lie before the last entry's.
  EXPECT_LT(*outlined->toc->front().charOffset, *outlined->toc->back().charOffset);

  auto plain = parsePdf(readCorpus("en-pdflatex-4pages-no-outline.pdf"));
  ASSERT_TRUE(plain.ok()) << plain.error().message;
  // A file without an outline leaves toc absent, not set to an empty list.
  EXPECT_FALSE(plain->toc);
  EXPECT_GT(formats::trim(plain->text).size(), 1000u);
}

TEST(PdfCorpus, ImageOnlyAndDamagedDocumentsFail) {
  auto image = parsePdf(readCorpus("image-only-imagemagick.pdf"));
  ASSERT_FALSE(image.ok());
  // The image-only file opens, but no text can be extracted from it.
  EXPECT_EQ(image.error().message, "PDF has no extractable text (scanned book?) — try a different file");

  auto damaged = parsePdf(readCorpus("broken-xref-unreadable.pdf"));
  ASSERT_FALSE(damaged.ok());
  // poppler's own message for the damaged file is passed through; only its presence is checked.
  EXPECT_FALSE(damaged.error().message.empty());
}

}  // namespace
}  // namespace orlavin
