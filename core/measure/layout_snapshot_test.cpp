/*
 * Checks the CSS value readers, the page snapshot, the font shorthand parser and the family-list
 * splitter against fixed cases at an 18 px font.
 */
#include "core/measure/layout_snapshot.h"

#include <gtest/gtest.h>

namespace orlavin::measure {
namespace {

TEST(LayoutSnapshot, LineHeightRules) {
  struct Row {
    const char* computed;
    double expected;
  };
  // At 18 px, "normal" is 1.2 × 18 = 21.6, unitless 1.8 is 32.4, and "2em" and empty text both
  // fall back to 1.5 × 18 = 27.
  for (const Row& r : {Row{"normal", 21.6}, Row{"32.4px", 32.4}, Row{"1.8", 32.4}, Row{"2em", 27}, Row{"", 27}}) {
    EXPECT_NEAR(lineHeightFromCss(r.computed, 18), r.expected, 1e-9) << r.computed;
  }
  EXPECT_EQ(fontSizeFromCss("20px"), 20);
  // A keyword size is unreadable and gives the 18 px default.
  EXPECT_EQ(fontSizeFromCss("large"), 18);
}

TEST(LayoutSnapshot, PageSnapshotKeepsPaddingAndSafetyLines) {
  const LayoutSnapshot s = makeLayoutSnapshot(18, "", 600, 800);
  EXPECT_EQ(s.font, std::string("normal 400 18px/32.4px ") + std::string(kDefaultSerifStack));
  EXPECT_EQ(s.maxWidth, 600);
  EXPECT_NEAR(s.lineHeight, 32.4, 1e-9);
  // 800 − 64 padding − 2 × 32.4 safety lines = 671.2.
  EXPECT_NEAR(s.availableHeight, 800 - 64 - 2 * 32.4, 1e-9);
  // A probe area shorter than its padding leaves nothing.
  EXPECT_EQ(makeLayoutSnapshot(18, "\"Inter Variable\", serif", 600, 50).availableHeight, 0);
}

TEST(LayoutSnapshot, FontShorthandParts) {
  auto f = parseFontShorthand(R"(normal 400 18px/32.4px "EB Garamond Variable", 'LXGW WenKai TC', Georgia, serif)");
  ASSERT_TRUE(f.ok()) << f.error().message;
  EXPECT_EQ(f->style, "normal");
  EXPECT_EQ(f->weight, 400);
  EXPECT_EQ(f->sizePx, 18);
  EXPECT_NEAR(f->lineHeightPx, 32.4, 1e-9);
  EXPECT_EQ(f->families, (std::vector<std::string>{"EB Garamond Variable", "LXGW WenKai TC", "Georgia", "serif"}));

  auto g = parseFontShorthand("italic 700 24px Inter Variable");
  ASSERT_TRUE(g.ok());
  EXPECT_EQ(g->style, "italic");
  EXPECT_EQ(g->weight, 700);
  // Without "/" the line height stays 0, and two unquoted words stay one family.
  EXPECT_EQ(g->lineHeightPx, 0);
  EXPECT_EQ(g->families, std::vector<std::string>{"Inter Variable"});
}

TEST(LayoutSnapshot, UnreadableShorthandsFail) {
  // The first two have no size, the third has no family, "big" is no px size, and 5000 exceeds the
  // weight range.
  for (const char* bad : {"", "normal 400", "normal 400 18px/32px", "400 big/2 serif", "normal 5000 18px serif"}) {
    EXPECT_FALSE(parseFontShorthand(bad).ok()) << bad;
  }
}

TEST(LayoutSnapshot, FamilyListQuotes) {
  // The quotes keep the comma of "A, B", entries are trimmed, and the empty entry between ",," is
  // dropped.
  EXPECT_EQ(splitFontFamilies(R"( "A, B" , 'C',D E,, serif )"), (std::vector<std::string>{"A, B", "C", "D E", "serif"}));
}

}  // namespace
}  // namespace orlavin::measure
