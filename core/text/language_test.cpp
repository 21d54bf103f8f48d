/*
 * Tests the book-language table, the language detector and the font language directory against
 * fixed texts. Detector cases build long bodies by repeating sample paragraphs past the sampling
 * and header-search limits. They check which part of the text is sampled, where Gutenberg markers
 * are honoured, the Chinese–Japanese refinement and how ISO 639-3 codes fall back to a book
 * language.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/text/language.h"
#include "core/text/language_detector.h"
#include "core/text/language_directory.h"

namespace orlavin::text {
namespace {

const std::u16string kEnglish =
    u"It was a bright cold day in April, and the clocks were striking thirteen. The hallway smelt of boiled cabbage "
    u"and old rag mats. At one end of it a coloured poster, too large for indoor display, had been tacked to the wall. ";
const std::u16string kGerman =
    u"Alice fing an sich zu langweilen; sie saß schon lange bei ihrer Schwester am Ufer und hatte nichts zu thun. Das "
    u"Buch, das ihre Schwester las, gefiel ihr nicht; denn es waren weder Bilder noch Gespräche darin. ";
const std::u16string kSwedish =
    u"Det var en gång en liten flicka som bodde i en stuga vid skogens rand tillsammans med sin mormor. Varje morgon "
    u"gick hon ner till sjön för att hämta vatten, och på vägen hem plockade hon blommor som hon satte i ett glas på "
    u"köksbordet. Hennes mormor berättade sagor om troll och älvor som levde djupt inne i skogen. ";

// Appends whole copies, so the length is the smallest multiple of s's length that is not below
// minChars.
std::u16string repeat(const std::u16string& s, std::size_t minChars) {
  std::u16string out;
  while (out.size() < minChars) out += s;
  return out;
}

TEST(Language, BookLanguageTable) {
  EXPECT_EQ(getLanguageDisplayName("de"), "German");
  EXPECT_EQ(getLanguageDisplayName("ko"), "Korean");
  // A code with no display name is expected to come back unchanged as its own name.
  EXPECT_EQ(getLanguageDisplayName("sv"), "sv");
  EXPECT_EQ(getFeatureLevel("fr"), FeatureLevel::Full);
  EXPECT_EQ(getFeatureLevel("ru"), FeatureLevel::Basic);
  EXPECT_EQ(getFeatureLevel("ja"), FeatureLevel::Reading);
  // An unknown code is expected to get the Reading level.
  EXPECT_EQ(getFeatureLevel("xx"), FeatureLevel::Reading);
  EXPECT_EQ(SUPPORTED_LANGUAGES.front().code, "de");
}

// The 10-unit minimum means nine units give no code, and detectLanguage then falls back to "en".
TEST(LanguageDetector, ShortTextHasNoCode) {
  EXPECT_EQ(detectIso639_3(u"Hello you"), std::nullopt);  // 9 characters
  EXPECT_EQ(detectLanguage(u"Hello you"), "en");
  EXPECT_EQ(detectLanguage(u""), "en");
  // 25 units clear the minimum, but digits and punctuation alone cannot be classified, so there is
  // still no code.
  EXPECT_EQ(detectIso639_3(u"1234567890 1234567890 !!!"), std::nullopt);
}

TEST(LanguageDetector, GutenbergHeaderIsSkippedOnlyNearTheStart) {
  // The start marker ends after at least 2,900 English units, inside the 5,000-unit search limit,
  // so the body begins after it. The end marker cuts off the English back matter, leaving both
  // sample windows German.
  std::u16string header = repeat(kEnglish, 2900) + u"\n*** START OF THE PROJECT GUTENBERG EBOOK ALICE ***\n";
  std::u16string german = repeat(kGerman, 6000) + u"\n*** END OF THE PROJECT GUTENBERG EBOOK ***\n" + repeat(kEnglish, 3000);
  EXPECT_EQ(detectIso639_3(header + german), "deu");
  EXPECT_EQ(detectLanguage(header + german), "de");
  // At least 6,000 English units push the marker past the search limit, so nothing is skipped. 30
  // % of the roughly 8,000-unit body still lies inside the English part, so both windows read
  // English.
  std::u16string lateHeader = repeat(kEnglish, 6000) + u"\n*** START OF THE PROJECT GUTENBERG EBOOK ALICE ***\n";
  EXPECT_EQ(detectIso639_3(lateHeader + repeat(kGerman, 2000)), "eng");
}

TEST(LanguageDetector, SampleTakesTheStartAndThirtyPercent) {
  // A 10,000-unit body: the first 2,000 units are 'a', then a space, then 2,000 units from offset
  // 3,000, where the 'b' run begins. That gives 4,001 units in all.
  std::u16string body = std::u16string(3000, u'a') + std::u16string(7000, u'b');
  std::u16string sample = detectionSample(body);
  EXPECT_EQ(sample.size(), 4001u);
  EXPECT_EQ(sample[1999], u'a');
  EXPECT_EQ(sample[2000], u' ');
  EXPECT_EQ(sample[2001], u'b');
}

TEST(LanguageDetector, KanaRatioSeparatesChineseAndJapanese) {
  std::u16string han(100, u'\u6F22');
  // Against 100 Han characters, six hiragana turn "cmn" into "jpn" and five do not.
  EXPECT_EQ(refineChineseJapanese("cmn", han + std::u16string(6, u'\u3042')), "jpn");
  EXPECT_EQ(refineChineseJapanese("cmn", han + std::u16string(5, u'\u3042')), "cmn");
  // "jpn" with no kana becomes "cmn" and one katakana keeps it. With only 49 Han characters the
  // answer is left alone, and other codes such as "kor" pass through.
  EXPECT_EQ(refineChineseJapanese("jpn", han), "cmn");
  EXPECT_EQ(refineChineseJapanese("jpn", han + u"\u30AB"), "jpn");
  EXPECT_EQ(refineChineseJapanese("jpn", std::u16string(49, u'\u6F22')), "jpn");
  EXPECT_EQ(refineChineseJapanese("kor", han), "kor");
}

TEST(LanguageDetector, OtherLanguagesKeepTheirCodeButReadAsEnglish) {
  std::u16string swedish = repeat(kSwedish, 1500);
  // Swedish is identified, but with no matching book language it reads as English.
  EXPECT_EQ(detectIso639_3(swedish), "swe");
  EXPECT_EQ(detectLanguage(swedish), "en");
  EXPECT_EQ(bookLanguageForIso639_3("zho"), "zh");
  EXPECT_EQ(bookLanguageForIso639_3(std::nullopt), "en");
}

TEST(LanguageDirectory, EntriesAndPinnedOnes) {
  auto all = ALL_LANGS();
  // The pinned entries occupy indices 0 to 9, ending at "nl". The loop below names any id that
  // occurs twice.
  ASSERT_EQ(all.size(), 78u);
  EXPECT_EQ(kPinnedCount, 10u);
  EXPECT_EQ(all[0].id, "en");
  EXPECT_EQ(all[9].id, "nl");
  EXPECT_EQ(all[10].id, "ig");
  EXPECT_EQ(all[77].id, "my");
  std::set<std::string_view> ids;
  for (const auto& item : all) EXPECT_TRUE(ids.insert(item.id).second) << item.id;
  EXPECT_EQ(all[0].previewText, kFallbackPreviewText);
  auto hk = findLanguage("zh-HK");
  ASSERT_TRUE(hk);
  EXPECT_EQ(hk->displayName, "繁體中文");
  EXPECT_EQ(hk->subsets, (std::vector<std::string_view>{"chinese-simplified", "chinese-traditional"}));
  auto ru = findLanguage("ru");
  ASSERT_TRUE(ru);
  EXPECT_EQ(ru->subsets, std::vector<std::string_view>{"cyrillic"});
  EXPECT_EQ(ru->previewText, kFallbackPreviewText);
  EXPECT_FALSE(findLanguage("xx"));
}

}  // namespace
}  // namespace orlavin::text
