/*
 * Tests the measuring probe end to end against real fonts from the UI's font packages, skipping
 * when those packages are absent. The fixture runs each coroutine to completion with runAwait and
 * sets backoff to zero, so no retry waits on a timer. Expected heights rest on 18 px text laid out
 * at 32.4 px per line, 24 px between paragraphs, and heading margins that collapse with the
 * paragraph spacing.
 */
#include "core/measure/measuring_probe.h"

#include <gtest/gtest.h>

#include "core/measure/test_fonts.h"

namespace orlavin::measure {
namespace {

using layout::ProbeSentence;

// A Latin family, a CJK family and a generic keyword that the manifest does not ship.
constexpr std::string_view kStack = R"("EB Garamond Variable", "LXGW WenKai TC", serif)";

class MeasuringProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::haveFontPackages()) GTEST_SKIP() << "ui/node_modules has no @fontsource packages (run npm install in ui/)";
    library_ = testing::packageFontLibrary();
  }

  Result<std::unique_ptr<MeasuringProbe>> build(LayoutSnapshot snapshot, std::string_view theme = "dark") {
    MeasuringProbeOptions options;
    options.snapshot = std::move(snapshot);
    options.typography = &typographyOfTheme(theme);
    options.language = "en";
    options.fontLoad.backoff = std::chrono::milliseconds(0);
    return testing::runAwait(buildMeasuringProbe(*library_, std::move(options)));
  }

  std::unique_ptr<MeasuringProbe> probe(LayoutSnapshot snapshot, std::string_view theme = "dark") {
    auto p = build(std::move(snapshot), theme);
    EXPECT_TRUE(p.ok()) << p.error().message;
    // Returns null on failure, so each test guards with ASSERT_TRUE before dereferencing.
    return p.ok() ? std::move(p).value() : nullptr;
  }

  static bool append(MeasuringProbe& p, int paragraph, std::u16string text) {
    auto r = testing::runAwait(p.appendAndCheck(ProbeSentence{paragraph, std::move(text)}));
    EXPECT_TRUE(r.ok());
    // A failed append is treated as overflow.
    return r.valueOr(true);
  }

  std::unique_ptr<FontLibrary> library_;
};

// Pins the boundary: a page exactly as tall as its content fits, and one pixel less overflows. The
// first probe only measures the text, which must take more than one line.
TEST_F(MeasuringProbeTest, EqualHeightFitsOnePixelMoreOverflows) {
  auto first = probe(makeLayoutSnapshot(18, kStack, 600, 800));
  ASSERT_TRUE(first);
  const std::u16string text = u"Call me Ishmael. Some years ago—never mind how long precisely—having little or no money "
                              u"in my purse, and nothing particular to interest me on shore.";
  append(*first, 0, text);
  const double height = first->measured().height;
  ASSERT_GT(height, 32.4);

  LayoutSnapshot exact = makeLayoutSnapshot(18, kStack, 600, 800);
  exact.availableHeight = height;
  auto fits = probe(exact);
  EXPECT_FALSE(append(*fits, 0, text));
  exact.availableHeight = height - 1;
  auto over = probe(exact);
  EXPECT_TRUE(append(*over, 0, text));
}

TEST_F(MeasuringProbeTest, SentencesOfAParagraphJoinWithOneSpaceParagraphsAre24Apart) {
  auto p = probe(makeLayoutSnapshot(18, kStack, 600, 800));
  ASSERT_TRUE(p);
  EXPECT_FALSE(append(*p, 0, u"Call me Ishmael."));
  EXPECT_FALSE(append(*p, 0, u"  Some years ago. "));
  EXPECT_FALSE(append(*p, 1, u"It is a way I have."));
  EXPECT_EQ(p->lineCounts(), (std::vector<int>{1, 1}));
  // Leading and trailing spaces collapse, so each paragraph is one line: 32.4 + 24 spacing + 32.4.
  EXPECT_NEAR(p->measured().height, 32.4 + 24 + 32.4, 1e-9);

  // At a width where it matters, two sentences measure as their text joined by one space.
  LayoutSnapshot narrow = makeLayoutSnapshot(18, kStack, 140, 800);
  auto joined = probe(narrow);
  auto whole = probe(narrow);
  append(*joined, 3, u"Call me Ishmael.");
  append(*joined, 3, u"Some years ago, never mind how long.");
  append(*whole, 3, u"Call me Ishmael. Some years ago, never mind how long.");
  // At 140 px the text needs more than two lines, so a join at the wrong place would change the
  // counts.
  EXPECT_GT(whole->lineCounts().at(0), 2);
  EXPECT_EQ(joined->lineCounts(), whole->lineCounts());

  // Blank paragraphs are not drawn and add no spacing.
  append(*joined, 4, u"   ");
  // lineCounts skips blank paragraphs, so the whitespace-only paragraph leaves the counts
  // unchanged.
  EXPECT_EQ(joined->lineCounts(), whole->lineCounts());
}

TEST_F(MeasuringProbeTest, GrowingParagraphBreaksAsIfMeasuredWhole) {
  // Sentences appended one by one resume the line breaking where it stopped; the result must
  // equal breaking the finished paragraph at once, hyphenation and indent included.
  const std::vector<std::u16string> sentences = {
      u"Whenever I find myself growing grim about the mouth;",
      u"whenever it is a damp, drizzly November in my soul;",
      u"whenever I find myself involuntarily pausing before coffin warehouses (and bringing up the rear of every funeral I meet);",
      u"and especially whenever my hypos get such an upper hand of me, that it requires a strong moral principle to prevent me",
      u"from deliberately stepping into the street, and methodically knocking people's hats off-then, I account it high time",
      u"to get to sea as soon as I can.", u"—This is my substitute for pistol and ball.", u"(With a philosophical flourish.)"};
  std::u16string whole;
  for (const auto& s : sentences) whole += (whole.empty() ? u"" : u" ") + s;
  // Sweeps 23 widths from 90 to 596 px in 23 px steps, using the light theme's typography for both
  // probes.
  for (double width = 90; width <= 600; width += 23) {
    auto grown = probe(makeLayoutSnapshot(18, kStack, width, 800), "light");
    auto once = probe(makeLayoutSnapshot(18, kStack, width, 800), "light");
    ASSERT_TRUE(grown && once);
    for (const auto& s : sentences) append(*grown, 5, s);
    append(*once, 5, whole);
    EXPECT_EQ(grown->lineCounts(), once->lineCounts()) << width;
  }
}

TEST_F(MeasuringProbeTest, ResetSeedsAndClearEmpties) {
  auto p = probe(makeLayoutSnapshot(18, kStack, 600, 800));
  ASSERT_TRUE(p);
  append(*p, 0, u"One.");
  append(*p, 1, u"Two.");
  // Reset discards both paragraphs; the seed alone is one line of 32.4 px.
  p->reset({ProbeSentence{7, u"Seed."}});
  EXPECT_NEAR(p->measured().height, 32.4, 1e-9);
  p->clear();
  EXPECT_EQ(p->measured().height, 0);
}

TEST_F(MeasuringProbeTest, FamilyMatchesQuotedOrUnquotedIgnoringCase) {
  // Double-quoted, unquoted, and single-quoted in lowercase must all resolve to the same family.
  for (const char* family : {R"("EB Garamond Variable", serif)", "EB Garamond Variable, serif", "'eb garamond variable'"}) {
    auto p = build(makeLayoutSnapshot(18, family, 600, 800));
    ASSERT_TRUE(p.ok()) << family << ": " << p.error().message;
    EXPECT_EQ((*p)->fontLoadReport().loaded, std::vector<std::string>{"EB Garamond Variable"}) << family;
  }
}

TEST_F(MeasuringProbeTest, OnlyRegularFacesMatch) {
  // "Bold Only" declares weight 700 alone; Georgia and serif are not shipped.
  auto p = build(makeLayoutSnapshot(18, R"("Bold Only", Georgia, serif)", 600, 800));
  ASSERT_FALSE(p.ok());
  // The message quotes each non-generic name and leaves serif bare.
  EXPECT_EQ(p.error().message,
            R"([measuringProbe] no font face rule matched the font-family list: "Bold Only", "Georgia", serif)");
}

TEST_F(MeasuringProbeTest, MissingFaceStillLetsInitialisationFinish) {
  auto p = build(makeLayoutSnapshot(18, R"("Missing Serif", "EB Garamond Variable")", 600, 800));
  ASSERT_TRUE(p.ok()) << p.error().message;
  const FontLoadReport& report = (*p)->fontLoadReport();
  EXPECT_EQ(report.loaded, std::vector<std::string>{"EB Garamond Variable"});
  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_EQ(report.failures[0].first, "Missing Serif");
  // Four attempts is the default 3 retries + 1; a zero backoff keeps the failed retries fast.
  EXPECT_NE(report.failures[0].second.find("font face failed after 4 attempts: Missing Serif: font source: cannot open"),
            std::string::npos)
      << report.failures[0].second;
  EXPECT_FALSE(append(**p, 0, u"Call me Ishmael."));
  EXPECT_NEAR((*p)->measured().height, 32.4, 1e-9);
}

TEST_F(MeasuringProbeTest, BoxShorterThanItsPaddingOverflowsEverySentence) {
  // With this box height even a one-line sentence overflows, both before and after reset.
  auto p = probe(makeLayoutSnapshot(18, kStack, 600, 50));
  ASSERT_TRUE(p);
  EXPECT_TRUE(append(*p, 0, u"A."));
  p->reset();
  EXPECT_TRUE(append(*p, 1, u"B."));
}

TEST_F(MeasuringProbeTest, HeadingsAreMeasuredAtTheLineHeightThePageDrawsThem) {
  auto plain = probe(makeLayoutSnapshot(18, kStack, 600, 800), "dark");
  auto book = probe(makeLayoutSnapshot(18, kStack, 600, 800), "light");
  ASSERT_TRUE(plain && book);
  for (MeasuringProbe* p : {plain.get(), book.get()}) {
    append(*p, 0, u"CHAPTER 1. Loomings.");
    append(*p, 1, u"Call me Ishmael.");
  }
  // Plain: a 24 px heading at line height 1.3 (not the body's 1.8), its 24 px bottom margin,
  // one body line.
  EXPECT_NEAR(plain->measured().height, 31.2 + 24 + 32.4, 1e-9);
  // Book: the heading is 1.5em of 18 px.
  EXPECT_NEAR(book->measured().height, 35.1 + 24 + 32.4, 1e-9);
  // A paragraph after a body paragraph: the collapsed margin before a heading is 32 px.
  append(*book, 2, u"CHAPTER 2. The Carpet-Bag.");
  // A heading after body text is spaced by max(24 paragraph spacing, 32 heading top margin) = 32.
  EXPECT_NEAR(book->measured().height, 35.1 + 24 + 32.4 + 32 + 35.1, 1e-9);

}

// Theme names map to typographies; an empty or unlisted theme gets plain, and the lookups return
// shared objects rather than copies.
TEST(PageTypography, ThemesDrawWithTheirTypography) {
  const std::pair<const char*, const char*> cases[] = {
      {"light", "book"}, {"washi", "book"}, {"dark", "plain"}, {"kanagawa", "plain"}, {"", "plain"}, {"neon", "plain"}};
  for (const auto& [theme, typography] : cases) EXPECT_EQ(typographyOfTheme(theme).name, typography) << theme;
  EXPECT_EQ(&typographyNamed("book"), &typographyOfTheme("light"));
  EXPECT_EQ(&typographyNamed(""), &typographyOfTheme("dark"));
}

}  // namespace
}  // namespace orlavin::measure
