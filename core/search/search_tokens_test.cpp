/*
 * Checks several things: that like forms of a word give the same token, that Chinese and Japanese
 * are cut into dictionary words, that tokens carry their positions in the input, and that typo
 * variants follow the swap and drop rules.
 */
#include "core/search/search_tokens.h"

#include <gtest/gtest.h>

#include "core/text/text_chars.h"

namespace orlavin::search {
namespace {

// Tokenises UTF-8 text and returns UTF-8 tokens, so expectations can be written as plain string
// literals.
std::vector<std::string> utf8Tokens(std::string_view text, std::string_view language = "en") {
  std::vector<std::string> out;
  for (const auto& t : searchTokens(text::fromUtf8(text), language)) out.push_back(text::toUtf8(t));
  return out;
}

using Tokens = std::vector<std::string>;

TEST(SearchTokens, NormalisesLikeForLike) {
  struct Row {
    const char* text;
    Tokens expected;
  };
  // 'ß' is kept as it is, and the ellipsis, comma and em dash are not word-like, so that
  // punctuation row yields no tokens.
  const Row rows[] = {
      {"Café CAFE cafe\u0301", {"cafe", "cafe", "cafe"}},
      {"don\u2019t don't", {"don't", "don't"}},
      {"\uFF37\uFF41\uFF4C\uFF4B walk", {"walk", "walk"}},  // full-width letters
      {"Straße", {"straße"}},
      {"... , ; \u2014 !?", {}},                            // punctuation and spaces only
      {"1851 chapter 42.", {"1851", "chapter", "42"}},
      {"Ñandú ÅNGSTRÖM", {"nandu", "angstrom"}},
  };
  for (const Row& row : rows) EXPECT_EQ(utf8Tokens(row.text), row.expected) << row.text;
}

TEST(SearchTokens, ChineseAndJapaneseAreCutByDictionary) {
  const Tokens zh = utf8Tokens("我们学习中文。", "zh");
  // Only a lower bound: the exact cut depends on ICU's dictionary, so the test looks for expected
  // words rather than the whole list.
  EXPECT_GE(zh.size(), 2u);
  EXPECT_NE(std::find(zh.begin(), zh.end(), "中文"), zh.end());
  const Tokens ja = utf8Tokens("吾輩は猫である。名前はまだ無い。", "ja");
  EXPECT_NE(std::find(ja.begin(), ja.end(), "猫"), ja.end());
  EXPECT_NE(std::find(ja.begin(), ja.end(), "名前"), ja.end());
}

TEST(SearchTokens, TokenizerReportsSegmentPositions) {
  SearchTokenizer tokenizer("en");
  const std::u16string text = u"  Call me Ishmael.";
  auto tokens = tokenizer.tokens(text);
  // The leading spaces and the full stop are not word-like, which leaves three tokens; Ishmael
  // starts at offset 10.
  ASSERT_EQ(tokens.size(), 3u);
  EXPECT_EQ(text.substr(tokens[2].start, tokens[2].end - tokens[2].start), u"Ishmael");
  EXPECT_EQ(tokens[2].text, u"ishmael");
}

TEST(SearchTokens, TypoVariantsSwapDropInnerAndDropLast) {
  const auto variants = typoVariants(u"walk");
  auto has = [&](const std::u16string& v) { return std::find(variants.begin(), variants.end(), v) != variants.end(); };
  for (const char16_t* v : {u"awlk", u"wlak", u"wakl", u"wlk", u"wak", u"wal"}) EXPECT_TRUE(has(v)) << text::toUtf8(v);
  EXPECT_FALSE(has(u"alk"));  // the first character is never dropped
  EXPECT_FALSE(has(u"walk"));
  // Three swaps, two inner drops and one last drop, with no two alike.
  EXPECT_EQ(variants.size(), 6u);
  EXPECT_TRUE(typoVariants(u"to").empty());
  // A character outside the BMP moves as one.
  for (const auto& v : typoVariants(u"a\U0001F600bc")) {
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (v[i] >= 0xD800 && v[i] <= 0xDBFF) {
        ASSERT_LT(i + 1, v.size());
        EXPECT_TRUE(v[i + 1] >= 0xDC00 && v[i + 1] <= 0xDFFF);
      }
    }
  }
}

}  // namespace
}  // namespace orlavin::search
