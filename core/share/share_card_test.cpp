/*
 * Checks the share card from note to pixels: the texts buildShareCardTexts derives (page clamping,
 * local dates, cutting and trimming by characters), the layout helpers fitCover and shadeRadii,
 * and the PNGs renderCardPng draws, which are decoded back through Cairo and sampled pixel by
 * pixel. The drawing tests share one CardFonts loaded from defaultCardFontFiles for the whole
 * suite, so they need those font files installed. The last tests cover font and cover failures and
 * the CardRenderer, whose result is waited for with runBlocking.
 */
#include "core/share/share_card.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/store/run_blocking.h"
#include "core/share/card_renderer.h"

namespace orlavin::share {
namespace {

// A note with fixed identity, colour and a late-evening UTC creation time, so tests vary only the
// passage, text, title and page; the page defaults to 12.
api::Note noteWith(std::string passage, std::string text, std::string title = "", int page = 12) {
  api::Note note;
  note.id = "0f8e2c71-aaaa-bbbb";
  note.bookId = "b1";
  note.page = page;
  note.highlightedText = std::move(passage);
  note.note = std::move(text);
  note.title = std::move(title);
  note.color = "yellow";
  note.createdAt = "2026-03-04T22:30:00Z";
  note.updatedAt = note.createdAt;
  return note;
}

// Counts code points by skipping UTF-8 continuation bytes (10xxxxxx): two CJK characters take 6
// bytes and count as 2.
std::size_t chars(std::string_view utf8) {
  std::size_t n = 0;
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
  return n;
}

TEST(ShareCardTexts, IssueLineAndFolioNameTheClampedPageAndTheLocalDay) {
  struct Row {
    int page;
    std::string numeral;
    std::string folioPage;
  };
  // 0 and -7 both clamp up to page 1 ("I"), and 4000 clamps down to 3999, written MMMCMXCIX.
  for (const Row& row : {Row{12, "XII", "12"}, Row{0, "I", "1"}, Row{-7, "I", "1"}, Row{4000, "MMMCMXCIX", "3999"}}) {
    SCOPED_TRACE(row.page);
    api::Note note = noteWith("a", "", "", row.page);
    const ShareCardTexts t = buildShareCardTexts(note, "Book", "", "Asia/Tokyo");
    // 22:30 UTC is already the next day in Tokyo.
    EXPECT_EQ(t.issueLine, "\u2116\u2009" + row.numeral + " \u00b7 2026.03.05");
    EXPECT_EQ(t.folio, "Folio " + row.folioPage + " \u00b7 2026.03.05");
  }
}

TEST(ShareCardTexts, QuoteIsCutAndQuotedAndNamesAreBounded) {
  // 17 characters of words plus 283 x's make a 300-character passage, well past the 240-character
  // cut.
  const std::string passage = "once upon a time " + std::string(283, 'x');
  // The note text and title are only spaces, the book title is 80 characters and the author is
  // padded, so each trim and bound is exercised in one call.
  const ShareCardTexts t = buildShareCardTexts(noteWith(passage, "  ", "   "), std::string(80, 'T'),
                                               "  An Author  ", "UTC");
  // The quote is upper-cased: the passage starts "once", the quote starts with the opening mark
  // and "ONCE".
  EXPECT_EQ(t.quote.substr(0, 7), "\u201cONCE");  // the opening quote is 3 bytes
  EXPECT_EQ(chars(t.quote), 1 + 240 + 1 + 1);       // quotes, 240 characters and the ellipsis
  // The last 6 bytes are the 3-byte ellipsis followed by the 3-byte closing quote.
  EXPECT_EQ(t.quote.substr(t.quote.size() - 6), "\u2026\u201d");
  // A blank title and text give the reflection label alone.
  EXPECT_EQ(t.reflectionTitle, "");
  EXPECT_EQ(t.reflectionText, "");
  EXPECT_EQ(t.bookTitle, std::string(60, 'T'));
  EXPECT_EQ(t.author, "An Author");

  // The text and title are ASCII, so byte sizes equal character counts: 2 500 characters are cut
  // to 2 000 and 70 to 60.
  const ShareCardTexts long_ = buildShareCardTexts(noteWith("q", std::string(2500, 'n') , std::string(70, 'h')), "B", "", "UTC");
  EXPECT_EQ(long_.reflectionText.size(), 2000u);
  EXPECT_EQ(long_.reflectionTitle.size(), 60u);
}

TEST(ShareCardTexts, ClipCountsCharactersNotBytes) {
  // Four 3-byte CJK characters cut to 2 keep 6 bytes; a cut by bytes would have split a character.
  EXPECT_EQ(clipText("\u6f22\u5b57\u306e\u672c", 2), "\u6f22\u5b57");
  // The first three characters are "ab ", and the trailing space is trimmed after the cut.
  EXPECT_EQ(clipText("ab  cd", 3), "ab");
  EXPECT_EQ(clipText("", 5), "");
}

TEST(ShareCardLayout, CoverFitsItsColumnWholeAndShadesReachTheFarthestCorner) {
  struct Row {
    int w, h;
    double bw, bh;
  };
  // For 400×600, filling the column width would give 200×300, too high, so the height limit wins:
  // 296 high and 296·400/600 ≈ 197.3 wide. 400×200 fills the width at 200×100, and 100×148 is
  // scaled up to exactly 200×296.
  for (const Row& row : {Row{400, 600, 296.0 * 400 / 600, 296}, Row{400, 200, 200, 100}, Row{100, 148, 200, 296}}) {
    SCOPED_TRACE(std::to_string(row.w) + "x" + std::to_string(row.h));
    const auto box = fitCover(row.w, row.h);
    ASSERT_TRUE(box);
    EXPECT_NEAR(box->width, row.bw, 1e-9);
    EXPECT_NEAR(box->height, row.bh, 1e-9);
  }
  // A zero or negative side is an empty picture and gives no box.
  EXPECT_FALSE(fitCover(0, 10));
  EXPECT_FALSE(fitCover(10, -1));

  // From (108, 80) on a 900×1000 card the farthest sides are 900−108 = 792 and 1000−80 = 920, each
  // multiplied by √2.
  const ShadeRadii r = shadeRadii(900, 1000, 108, 80);
  EXPECT_NEAR(r.rx, 792 * std::sqrt(2.0), 1e-9);
  EXPECT_NEAR(r.ry, 920 * std::sqrt(2.0), 1e-9);
}

// ---- drawing -------------------------------------------------------------------------------

struct Decoded {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  // Masks off the alpha byte, leaving 0xRRGGBB as Cairo's ARGB32 holds it in a native 32-bit word.
  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x] & 0xffffff; }
  // Pixels darker than the paper by far: ink.
  std::size_t inkIn(int y0, int y1) const {
    std::size_t n = 0;
    for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
      for (int x = 0; x < width; ++x) {
        const std::uint32_t p = at(x, y);
        // All three channels must be below 120 to count as ink; the paper colour 0xf4f1e8 is far
        // above that.
        if (((p >> 16) & 0xff) < 120 && ((p >> 8) & 0xff) < 120 && (p & 0xff) < 120) ++n;
      }
    return n;
  }
};

// Decodes an in-memory PNG through Cairo's stream reader; on any error the result keeps width and
// height 0 and no pixels, so the callers' size checks fail.
Decoded decodePng(const std::string& png) {
  struct Reader {
    const std::string* bytes;
    std::size_t at = 0;
  } reader{&png};
  cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(
      [](void* closure, unsigned char* data, unsigned int length) {
        auto* r = static_cast<Reader*>(closure);
        // A request for bytes past the end of the string is a read error, so a short PNG fails
        // instead of reading beyond the buffer.
        if (r->at + length > r->bytes->size()) return CAIRO_STATUS_READ_ERROR;
        std::memcpy(data, r->bytes->data() + r->at, length);
        r->at += length;
        return CAIRO_STATUS_SUCCESS;
      },
      &reader);
  Decoded out;
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
    out.width = cairo_image_surface_get_width(surface);
    out.height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // Rows are stepped by the stride, which can be wider than width × 4 bytes.
    for (int y = 0; y < out.height; ++y)
      for (int x = 0; x < out.width; ++x)
        out.pixels.push_back(reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride)[x]);
  }
  // Cairo returns an error surface rather than null when decoding fails, so the surface is
  // destroyed in both cases.
  cairo_surface_destroy(surface);
  return out;
}

// Reads a whole file as binary bytes, used for the fixtures under fuzz_seeds.
std::string fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Compares red, green and blue separately, each within `tolerance`; alpha is ignored.
void expectNear(std::uint32_t pixel, std::uint32_t want, int tolerance) {
  for (int shift : {16, 8, 0}) {
    const int got = static_cast<int>((pixel >> shift) & 0xff);
    const int expected = static_cast<int>((want >> shift) & 0xff);
    EXPECT_NEAR(got, expected, tolerance) << "channel at shift " << shift;
  }
}

class ShareCardDrawing : public ::testing::Test {
 protected:
  // The fonts load once per suite; the unique_ptr is released into a static raw pointer that
  // outlives each test, and TearDownTestSuite deletes it.
  static void SetUpTestSuite() {
    auto loaded = CardFonts::load(defaultCardFontFiles());
    ASSERT_TRUE(loaded.ok()) << loaded.error().message;
    fonts_ = std::move(loaded).value().release();
  }
  static void TearDownTestSuite() {
    delete fonts_;
    fonts_ = nullptr;
  }

  // Book title, author, labels and a UTC time zone are fixed, so a test varies only the note and
  // the variant; the variant defaults to Text.
  CardRequest request(const api::Note& note, CardVariant variant = CardVariant::Text) {
    CardRequest r;
    r.texts = buildShareCardTexts(note, "The Quiet Harbour", "Mara Ellings", "UTC");
    r.labels = CardLabels{"From the book", "A Reflection"};
    r.variant = variant;
    return r;
  }

  static CardFonts* fonts_;
};
CardFonts* ShareCardDrawing::fonts_ = nullptr;

TEST_F(ShareCardDrawing, TheCardIs1800PxWideOnPaperWithInkInIt) {
  const auto note = noteWith("the tide came in twice that morning, and nobody on the pier said a word about it.",
                             "Repetition as a way of making the ordinary strange.", "On tides");
  auto png = renderCardPng(*fonts_, request(note));
  ASSERT_TRUE(png.ok()) << png.error().message;
  const Decoded image = decodePng(*png);
  // 900 px of layout drawn at scale 2.
  ASSERT_EQ(image.width, 1800);
  EXPECT_GT(image.height, 600);
  EXPECT_EQ(image.height % 2, 0);
  // The margins are paper under its faint shades.
  expectNear(image.at(6, image.height / 2), 0xf4f1e8, 10);
  expectNear(image.at(image.width - 6, 40), 0xf4f1e8, 10);
  expectNear(image.at(10, 10), 0xf4f1e8, 14);
  // The margins carry no ink; the content does.
  for (int y = 0; y < image.height; y += 7) {
    // Every 7th row at x = 40 (20 layout px) must keep red above 200, far from ink's below 120.
    ASSERT_GT((image.at(40, y) >> 16) & 0xff, 200u) << "ink in the left margin at y " << y;
  }
  // More than 2 000 ink pixels shows text was drawn, not only paper.
  EXPECT_GT(image.inkIn(0, image.height), 2000u);
}

TEST_F(ShareCardDrawing, TheSameCardGivesTheSamePixels) {
  const auto note = noteWith("It was the best of times.", "A text.", "A title");
  auto first = renderCardPng(*fonts_, request(note));
  auto second = renderCardPng(*fonts_, request(note));
  ASSERT_TRUE(first.ok() && second.ok());
  // The whole PNG byte strings are compared, so any difference between two runs in layout, fonts
  // or encoding fails here.
  EXPECT_EQ(*first, *second);
}

TEST_F(ShareCardDrawing, AnEmptyNoteTextLeavesTheReflectionLabelWithoutABody) {
  const auto withText = noteWith("A passage.", "Some thoughts of mine that run to a few words.", "");
  const auto empty = noteWith("A passage.", "", "");
  auto a = renderCardPng(*fonts_, request(withText));
  auto b = renderCardPng(*fonts_, request(empty));
  ASSERT_TRUE(a.ok() && b.ok());
  const Decoded full = decodePng(*a), bare = decodePng(*b);
  ASSERT_EQ(bare.width, 1800);
  // One line of 17 px body text at scale 2 and its space: the card without it is shorter by that.
  EXPECT_GT(full.height - bare.height, 2 * 17);
  EXPECT_LT(full.height - bare.height, 2 * 80);
}

TEST_F(ShareCardDrawing, ACjkPassageIsDrawnWithRealGlyphs) {
  const std::string passage = "\u541b\u304c\u4ee3\u306f\u5343\u4ee3\u306b\u516b\u5343\u4ee3\u306b\u3001"
                              "\u6625\u306f\u3042\u3051\u307c\u306e\u3002";
  // Both family lists must draw every character of the passage with a real glyph; any count above
  // 0 means boxes.
  EXPECT_EQ(missingGlyphs(*fonts_, passage, kDisplayFamilies), 0);
  EXPECT_EQ(missingGlyphs(*fonts_, passage, kBodyFamilies), 0);
  // The numero sign, thin space, middle dot, curly quotes and ellipsis the issue line and quote
  // use must also be in the display fonts.
  EXPECT_EQ(missingGlyphs(*fonts_, "\u2116\u2009XII \u00b7 \u201cQuote\u2026\u201d", kDisplayFamilies), 0);
  // The CJK passage serves as both quote and note text, with a one-character CJK title.
  auto png = renderCardPng(*fonts_, request(noteWith(passage, passage, "\u6625")));
  ASSERT_TRUE(png.ok()) << png.error().message;
  const Decoded image = decodePng(*png);
  EXPECT_EQ(image.width, 1800);
  EXPECT_GT(image.inkIn(0, image.height), 2000u);
}

TEST_F(ShareCardDrawing, TheCoverVariantDrawsTheCoverAndFallsBackToTextWithoutOne) {
  // The fixture cover is 24 × 36 pixels, a 2:3 picture.
  auto cover = decodeCover(fileBytes(std::filesystem::path(ORLAVIN_SOURCE_DIR) / "core/share/fuzz_seeds" / "cover.png"));
  ASSERT_TRUE(cover.ok()) << cover.error().message;
  EXPECT_EQ(cover->width, 24);
  EXPECT_EQ(cover->height, 36);
  const auto note = noteWith("Short.", "", "");
  CardRequest withCover = request(note, CardVariant::Cover);
  withCover.cover = *cover;
  CardRequest noCover = request(note, CardVariant::Cover);
  auto a = renderCardPng(*fonts_, withCover);
  auto b = renderCardPng(*fonts_, noCover);
  auto c = renderCardPng(*fonts_, request(note, CardVariant::Text));
  ASSERT_TRUE(a.ok() && b.ok() && c.ok());
  // The Cover variant without a cover must produce the same bytes as the Text variant.
  EXPECT_EQ(*b, *c);
  const Decoded image = decodePng(*a);
  ASSERT_EQ(image.width, 1800);
  // The cover column starts at the left margin: a 197 × 296 px box, drawn at scale 2.
  bool coverSeen = false;
  for (int y = 0; y < image.height && !coverSeen; y += 4) {
    // x = 400 image px is 200 layout px: the 100 px left margin plus half of the 200 px column.
    const std::uint32_t p = image.at(2 * 100 + 2 * 100, y);  // the middle of the column
    // A pixel counts as cover when blue exceeds red by over 40 or red exceeds blue by over 60; the
    // paper 0xf4f1e8 has red only 12 above blue, so it matches neither.
    coverSeen = (p & 0xff) > ((p >> 16) & 0xff) + 40 || ((p >> 16) & 0xff) > (p & 0xff) + 60;
  }
  EXPECT_TRUE(coverSeen);
  // The cover column may make the card taller, but the card must not come out shorter than the
  // Text one.
  EXPECT_GE(image.height, decodePng(*c).height);
}

TEST(ShareCardFonts, AMissingFontFileIsAClearError) {
  const std::vector<std::filesystem::path> files = {"/nonexistent/EBGaramond12-Regular.otf"};
  auto loaded = CardFonts::load(files);
  ASSERT_FALSE(loaded.ok());
  // The error must name the missing path, so the file to install can be seen from the message.
  EXPECT_NE(loaded.error().message.find("/nonexistent/EBGaramond12-Regular.otf"), std::string::npos);

  // Fonts without the display family are refused too, rather than drawn in whatever is there.
  const std::vector<std::filesystem::path> onlyCjk = {"/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc"};
  auto partial = CardFonts::load(onlyCjk);
  ASSERT_FALSE(partial.ok());
  EXPECT_NE(partial.error().message.find("EB Garamond"), std::string::npos);

  // A renderer built from the same failing list reports the load failure through its rendering
  // result, with "missing" in the message.
  CardRenderer renderer(files);
  CardRequest request;
  auto rendering = renderer.render(request);
  auto failed = runBlocking(std::move(rendering));
  ASSERT_FALSE(failed.ok());
  EXPECT_NE(failed.error().message.find("missing"), std::string::npos);
}

TEST(ShareCardCover, AnythingButAPictureIsRefused) {
  const auto dir = std::filesystem::path(ORLAVIN_SOURCE_DIR) / "core/share/fuzz_seeds";
  // Empty bytes, a truncated PNG and plain text must all fail to decode.
  EXPECT_FALSE(decodeCover("").ok());
  EXPECT_FALSE(decodeCover(fileBytes(dir / "truncated.png")).ok());
  EXPECT_FALSE(decodeCover(fileBytes(dir / "not-an-image.txt")).ok());
}

TEST(ShareCardRenderer, AnswersTheCardFromItsOwnThread) {
  // The renderer is default-constructed and renders away from the calling thread; runBlocking
  // waits for the PNG it returns.
  CardRenderer renderer;
  CardRequest request;
  request.texts = buildShareCardTexts(noteWith("Some passage.", "A text.", "A title"), "Book", "Author", "UTC");
  request.labels = CardLabels{"From the book", "A Reflection"};
  auto rendering = renderer.render(std::move(request));
  auto png = runBlocking(std::move(rendering));
  ASSERT_TRUE(png.ok()) << png.error().message;
  EXPECT_EQ(decodePng(*png).width, 1800);
}

}  // namespace
}  // namespace orlavin::share
