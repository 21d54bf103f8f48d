/*
 * Checks sentence cleaning through a table of raw inputs, each with its expected display text and
 * display-to-raw map. A further test asserts the map's invariants on a mixed sentence. The
 * remaining tests pin the size of the HTML named-reference table and how single references are
 * matched and decoded.
 */
#include "core/text/sanitizer.h"

#include <gtest/gtest.h>

#include "core/text/html_entities.h"

namespace orlavin::text {
namespace {

struct CleanCase {
  const char* name;
  std::u16string raw;
  std::u16string display;
  std::vector<std::int32_t> map;
  // Lets the test framework print a failing case by its name.
  friend void PrintTo(const CleanCase& c, std::ostream* os) { *os << c.name; }
};

class SanitizerCases : public testing::TestWithParam<CleanCase> {};

// Every unit produced from one raw unit maps to that unit's start. In "A &amp; B." the ampersand
// maps to 2 and the following space to 7. The ellipsis gives three dots mapped to 3, and e plus
// U+0301 composes to é at 0, so t maps to 2.
TEST_P(SanitizerCases, DisplayTextAndMap) {
  const CleanCase& c = GetParam();
  SanitizedText out = sanitizeSentenceWithMap(c.raw);
  EXPECT_EQ(out.displayText, c.display);
  EXPECT_EQ(out.displayToRaw, c.map);
}

// "a&ampb" is decoded together with its trailing b, so both display units map to 1. Edge white
// space is copied as is, so the outer U+00A0 stay while an inner one becomes a space. The name
// generator uses each case's name, so names must be unique identifiers.
INSTANTIATE_TEST_SUITE_P(
    Sanitizer, SanitizerCases,
    testing::Values(
        CleanCase{"Empty", u"", u"", {}},
        CleanCase{"EntityMapsToAmpersand", u"A &amp; B.", u"A & B.", {0, 1, 2, 7, 8, 9}},
        CleanCase{"UnknownEntityStays", u"&unknown;", u"&unknown;", {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        CleanCase{"LegacyNameWithoutSemicolon", u"a&ampb", u"a&b", {0, 1, 1}},
        CleanCase{"NumericReferences", u"&#65;&#x42;", u"AB", {0, 5}},
        CleanCase{"C1NumericUsesWindows1252", u"&#150;", u"-", {0}},  // en dash, then folded
        CleanCase{"NonBreakingEntityBecomesSpace", u"a&nbsp;b", u"a b", {0, 1, 7}},
        CleanCase{"TypographicQuotesFolded", u"\u201CHi\u201D", u"\"Hi\"", {0, 1, 2, 3}},
        CleanCase{"DashesAndEllipsis", u"a\u2014b\u2026", u"a-b...", {0, 1, 2, 3, 3, 3}},
        CleanCase{"CombiningAccentComposes", u"e\u0301t\u00E9", u"\u00E9t\u00E9", {0, 2, 3}},
        CleanCase{"FullWidthCommaAndLigature", u"\uFF0C\uFB01", u",fi", {0, 1, 1}},
        CleanCase{"SoftHyphenOnly", u"\u00AD", u"", {}},
        CleanCase{"InvisibleDroppedInside", u"a\u200Bb", u"ab", {0, 2}},
        CleanCase{"EdgesCopiedUnchanged", u"\u00A0 x\u00A0\r\n", u"\u00A0 x\u00A0\r\n", {0, 1, 2, 3, 4, 5}},
        CleanCase{"NbspInsideBecomesSpace", u"a\u00A0b", u"a b", {0, 1, 2}},
        CleanCase{"SurrogatePairIsOneUnit", u"\U0001F600x", u"\U0001F600x", {0, 0, 2}},
        CleanCase{"MathFrakturEntity", u"&Afr;", u"A", {0}}),  // NFKC folds the decoded letter too
    [](const testing::TestParamInfo<CleanCase>& info) { return std::string(info.param.name); });

// The map must hold one entry per display unit, each inside the raw text and never decreasing. The
// input mixes edges, quotes, references, an astral character, a full-width mark and a soft hyphen.
TEST(Sanitizer, MapNeverDecreasesAndStaysInsideRaw) {
  std::u16string raw = u"  \u201CL\u2019\u00E9t\u00E9 &eacute;tait &#x1F600; fini\u2026\u201D \uFF01\u00AD\n";
  SanitizedText out = sanitizeSentenceWithMap(raw);
  ASSERT_EQ(out.displayText.size(), out.displayToRaw.size());
  for (std::size_t i = 0; i < out.displayToRaw.size(); ++i) {
    EXPECT_GE(out.displayToRaw[i], 0);
    EXPECT_LT(out.displayToRaw[i], static_cast<std::int32_t>(raw.size()));
    if (i > 0) {
      EXPECT_GE(out.displayToRaw[i], out.displayToRaw[i - 1]);
    }
  }
}

// The expected count of named references is fixed at 2,231.
TEST(HtmlEntities, TableHoldsTheStandardsFullList) { EXPECT_EQ(namedReferenceCount(), 2231u); }

// "&notit;" decodes the legacy "&not" prefix and keeps "it;". Zero, a surrogate and an
// out-of-range number give U+FFFD, while an unknown name or a non-digit number gives nothing.
TEST(HtmlEntities, DecodesLikeAnHtmlParser) {
  EXPECT_EQ(decodeCharacterReference(u"&notin;"), std::u16string(u"\u2209"));
  EXPECT_EQ(decodeCharacterReference(u"&notit;"), std::u16string(u"\u00ACit;"));
  EXPECT_EQ(decodeCharacterReference(u"&#0;"), std::u16string(u"\uFFFD"));
  EXPECT_EQ(decodeCharacterReference(u"&#xD800;"), std::u16string(u"\uFFFD"));
  EXPECT_EQ(decodeCharacterReference(u"&#99999999999;"), std::u16string(u"\uFFFD"));
  EXPECT_EQ(decodeCharacterReference(u"&bogus;"), std::nullopt);
  EXPECT_EQ(decodeCharacterReference(u"&#ab;"), std::nullopt);
  // "&amp;amp" matches only the first reference, 5 units long.
  EXPECT_EQ(matchCharacterReference(u"&#X41;"), 0u);
  EXPECT_EQ(matchCharacterReference(u"& b"), 0u);
  EXPECT_EQ(matchCharacterReference(u"&amp;amp"), 5u);
}

}  // namespace
}  // namespace orlavin::text
