/*
 * Tests the greedy line breaker and the hyphenation it uses, with real fonts, against widths and
 * breaks the web view produces. The LineBreaking fixture builds a font library from the installed
 * @fontsource packages. Its style() gives an 18 px line style of a chosen width, flow() lays out a
 * whole paragraph with a fresh breaker and reports the line count and last line, and width()
 * measures text in that style. The HyphenationPoints and PageHyphenation tests use no fonts.
 */
#include "core/measure/line_breaker.h"

#include <gtest/gtest.h>

#include "core/measure/page_hyphenation.h"
#include "core/measure/test_fonts.h"

namespace orlavin::measure {
namespace {

class LineBreaking : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without the font packages nothing can be measured, so every fixture test skips rather than
    // fails.
    if (!testing::haveFontPackages()) GTEST_SKIP() << "ui/node_modules has no @fontsource packages (run npm install in ui/)";
    library_ = testing::packageFontLibrary();
    auto manifest = library_->manifest();
    ASSERT_TRUE(manifest.ok()) << manifest.error().message;
    manifest_ = *manifest;
  }

  // Sets only the stack, size 18 and the width; indent, narrowing, spacing and hyphenator keep
  // their defaults, so each test adds what it needs.
  LineStyle style(double width, std::vector<std::string> families = {"EB Garamond Variable", "LXGW WenKai TC"}) {
    LineStyle s;
    s.stack = &library_->stack(stackFamilies(*manifest_, families), 400, false);
    s.sizePx = 18;
    s.maxWidth = width;
    return s;
  }

  // Lines, and the text of the last line.
  std::pair<int, std::u16string> flow(std::u16string_view text, const LineStyle& s, const char* language = "en") {
    LineBreaker breaker(language);
    const FlowEnd end = breaker.flow(text, LineBreaker::paragraphStart(s), s);
    // lastLine counts from 0, so a single line is reported as 1; the last line's text runs from
    // lastLineStart to the end.
    return {end.lastLine + 1, std::u16string(text.substr(end.lastLineStart))};
  }

  // The width given to style() plays no part in measuring, so 0 serves.
  double width(std::u16string_view text) { return LineBreaker::textWidth(text, style(0)); }

  std::unique_ptr<FontLibrary> library_;
  const FontManifest* manifest_ = nullptr;
};

// Widths the web view gives these words in EB Garamond (a span's client width): each glyph
// advances by its hinted, whole-pixel width at the size; kerning is added unrounded.
TEST_F(LineBreaking, WordWidthsAreTheWebViews) {
  struct Row {
    const char16_t* word;
    double sizePx;
    double webView;
  };
  for (const Row& r : {Row{u"pitched", 18, 50.82}, Row{u"wouldn't", 18, 62.55}, Row{u"on", 18, 19}, Row{u"pitched", 16, 45.84},
                       Row{u"wouldn't", 27, 92.325}, Row{u"wedding;", 27, 96.055}, Row{u"Whale", 22, 54}}) {
    LineStyle s = style(0);
    s.sizePx = r.sizePx;
    // Each word must come within 0.01 px of the web view's width at its size.
    EXPECT_NEAR(LineBreaker::textWidth(r.word, s), r.webView, 0.01) << r.sizePx;
  }
}

TEST_F(LineBreaking, OneMoreWordWraps) {
  const std::u16string text = u"Call me Ishmael. Some years ago";
  // A line exactly as wide as the whole text holds it on one line.
  EXPECT_EQ(flow(text, style(width(text))).first, 1);
  // Half a pixel narrower, the last word moves to a second line.
  EXPECT_EQ(flow(text, style(width(text) - 0.5)), std::make_pair(2, std::u16string(u"ago")));
  // The space after "years" hangs past the edge: it needs no room of its own.
  EXPECT_EQ(flow(text, style(width(u"Call me Ishmael. Some years"))), std::make_pair(2, std::u16string(u"ago")));
}

TEST_F(LineBreaking, IndentAndDropCapNarrowTheirLines) {
  const std::u16string text = u"Call me Ishmael. Some years ago";
  LineStyle indented = style(width(text));
  indented.firstLineIndentPx = 36;
  // The 36 px indent takes room from the first line, so the last word wraps.
  EXPECT_EQ(flow(text, indented).first, 2);
  LineStyle narrowed = style(width(text));
  narrowed.narrowLines = 1;
  narrowed.narrowByPx = 10;
  // Shortening the first line by 10 px has the same effect as the indent.
  EXPECT_EQ(flow(text, narrowed).first, 2);
}

TEST_F(LineBreaking, EnglishWordsHyphenateAtDictionaryPoints) {
  auto hyphenator = Hyphenator::forLanguage("en");
  ASSERT_NE(hyphenator, nullptr);
  const std::u16string text = u"an extraordinary";
  LineStyle s = style(std::max(width(u"an extraor") + width(u"-"), width(u"extraordinary")) + 0.5);
  EXPECT_EQ(flow(text, s), std::make_pair(2, std::u16string(u"extraordinary")));
  s.hyphenator = hyphenator.get();
  const auto [lines, last] = flow(text, s);
  EXPECT_EQ(lines, 2);
  EXPECT_TRUE(last.size() < std::u16string(u"extraordinary").size() && last.ends_with(u"nary")) << last.size();
}

TEST_F(LineBreaking, GermanHyphenationUsesTheLatin1Dictionary) {
  auto hyphenator = Hyphenator::forLanguage("de-DE");
  ASSERT_NE(hyphenator, nullptr);
  const auto& points = hyphenator->points(u"außergewöhnlich");
  EXPECT_NE(std::find(points.begin(), points.end(), 5), points.end());  // außer|gewöhnlich
  EXPECT_FALSE(hyphenator->points(u"Donaudampfschiff").empty());  // looked up lower-cased
  // Four letters are under the five-letter minimum, so no points.
  EXPECT_TRUE(hyphenator->points(u"kurz").empty());

  const std::u16string text = u"sie waren außergewöhnlich";
  LineStyle s = style(width(u"sie waren außer") + width(u"-") + 0.5);
  s.hyphenator = hyphenator.get();
  EXPECT_EQ(flow(text, s, "de"), std::make_pair(2, std::u16string(u"gewöhnlich")));
  // The test expects no dictionary for "zh", so forLanguage returns null.
  EXPECT_EQ(Hyphenator::forLanguage("zh"), nullptr);
}

TEST_F(LineBreaking, ALongWordBreaksOnlyAtThePointsThePageDraws) {
  auto hyphenator = Hyphenator::forLanguage("de");
  ASSERT_NE(hyphenator, nullptr);
  const std::u16string text = u"Die Donaudampfschifffahrtsgesellschaftskapitänsmütze";
  // The points of the whole text, as the page draws them, to check the breaker's last line start
  // against.
  const auto points = hyphenationPoints(text, *hyphenator);
  // The line fits about "Donaudampfschiff", so the compound needs several cuts; at least three
  // lines are required below.
  LineStyle s = style(width(u"Donaudampfschiff") + 0.5);
  s.hyphenator = hyphenator.get();
  LineBreaker breaker("de");
  const FlowEnd end = breaker.flow(text, LineBreaker::paragraphStart(s), s);
  ASSERT_GE(end.lastLine, 2);
  // The last piece starts right after a soft hyphen of the page: the pieces of the word are
  // not hyphenated again as words of their own.
  EXPECT_NE(std::find(points.begin(), points.end(), static_cast<int>(end.lastLineStart)), points.end())
      << "last line starts at " << end.lastLineStart;
}

TEST(HyphenationPoints, WordsAreLetterRunsNotJoinedByApostrophesOrDigits) {
  auto hyphenator = Hyphenator::forLanguage("en");
  ASSERT_NE(hyphenator, nullptr);
  const auto& word = hyphenator->points(u"extraordinary");
  ASSERT_FALSE(word.empty());
  // The word's own points moved by the offset at which the word starts in a text.
  auto shifted = [&](int by) {
    std::vector<int> out;
    for (int p : word) out.push_back(p + by);
    return out;
  };
  struct Row {
    const char16_t* text;
    std::vector<int> expected;
  };
  // The word starts at offset 3 in the first text and at 1 after "(", hence the shifts; the
  // capital is looked up lower-cased.
  const Row rows[] = {
      {u"an extraordinary day", shifted(3)},
      {u"(Extraordinary!)", shifted(1)},  // punctuation around, capitals
      {u"extraordinary's", {}},          // joined by an apostrophe: left whole
      {u"l\u2019extraordinary", {}},
      {u"extraordinary1", {}},           // touching a digit
      {u"a cat", {}},                    // words under five letters
  };
  for (const auto& row : rows) {
    EXPECT_EQ(hyphenationPoints(row.text, *hyphenator), row.expected) << std::u16string_view(row.text).size();
  }
  // Resumed in the middle of a word, the whole word's points come back.
  std::vector<int> resumed;
  const std::u16string text = u"an extraordinary day";
  // Offsets 9 to 12 lie inside "extraordinary" (3 to 16), yet all of the word's points come back,
  // at their offsets in the text.
  appendHyphenationPoints(text, 9, 12, *hyphenator, resumed);
  EXPECT_EQ(resumed, shifted(3));
}

TEST(PageHyphenation, MarksNormalParagraphsOfHyphenatingTypographiesOnly) {
  PageHyphenation hyphenation;
  auto page = [] {
    std::vector<text::ClassifiedParagraph> p(2);
    p[0].type = text::ParagraphType::Heading;
    p[0].display = u"Außergewöhnliches Kapitel";
    p[1].display = u"Sie waren außergewöhnlich müde.";
    return p;
  };
  auto book = page();
  hyphenation.mark(book, "de", "book");
  EXPECT_TRUE(book[0].hyphens.empty());
  // "Sie waren " is 10 code units, so the point after "außer" sits at 10 + 5 = 15; the heading
  // gets none.
  EXPECT_NE(std::find(book[1].hyphens.begin(), book[1].hyphens.end(), 10 + 5), book[1].hyphens.end());  // außer|gewöhnlich
  for (const auto& [language, typography] : {std::pair{"de", "plain"}, std::pair{"zh", "book"}}) {
    auto p = page();
    // A point set beforehand must be cleared for the "plain" typography and for "zh".
    p[1].hyphens = {1};
    hyphenation.mark(p, language, typography);
    EXPECT_TRUE(p[1].hyphens.empty()) << language << " " << typography;
  }
}

TEST_F(LineBreaking, ChineseBreaksBetweenAnyTwoCharacters) {
  const std::u16string text = u"我们在北京的时候天气很好每天都去公园散步";
  const double perChar = width(u"我");
  EXPECT_NEAR(perChar, 18, 2);  // drawn by LXGW WenKai TC, about 1 em wide
  // Room for ten ideographs plus half a pixel, so the 20 characters split 10 and 10.
  const auto [lines, last] = flow(text, style(10 * perChar + 0.5), "zh");
  EXPECT_EQ(lines, 2);
  EXPECT_EQ(last, text.substr(10));
  auto& stack = *style(0).stack;
  const auto used = stack.familiesUsed();  // EB Garamond has no ideographs: they fall through
  EXPECT_NE(std::find(used.begin(), used.end(), "LXGW WenKai TC"), used.end());
}

TEST_F(LineBreaking, OverLongWordBreaksBetweenCharacters) {
  const std::u16string word = u"Pneumonoultramicroscopicsilicovolcanoconiosis";
  const auto [lines, last] = flow(word, style(100));
  // With no hyphenator the word is cut between characters, over at least its width divided by 100
  // lines, and the last line is a proper tail of it.
  EXPECT_GE(lines, static_cast<int>(width(word) / 100));
  EXPECT_LT(last.size(), word.size());
  EXPECT_TRUE(word.ends_with(last));
}

}  // namespace
}  // namespace orlavin::measure
