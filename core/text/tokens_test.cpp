/*
 * Table-driven checks of the tokenizer and its predicates, plus the sentence look-up helpers from
 * sentence_lookup.h. Each case pairs an input with the exact token list, flag or string expected,
 * so a change in character classes or elision merging shows up as a named mismatch.
 */
#include "core/text/tokens.h"

#include <gtest/gtest.h>

#include "core/text/sentence_lookup.h"

namespace orlavin::text {
namespace {

using Tokens = std::vector<std::u16string>;

TEST(Tokens, SplitsAndMergesElisions) {
  const std::pair<std::u16string, Tokens> cases[] = {
      {u"qu'il", {u"qu\u2019il"}},
      {u"l'eau", {u"l\u2019eau"}},
      {u"L\u2019\u00C9t\u00E9", {u"L\u2019\u00C9t\u00E9"}},
      {u"I'm", {u"I", u"'", u"m"}},
      {u"l' eau", {u"l", u"' ", u"eau"}},
      {u"d'1", {u"d", u"'", u"1"}},
      {u"\u4E2D\u6587", {u"\u4E2D", u"\u6587"}},
      {u"Hi, there!", {u"Hi", u", ", u"there", u"!"}},
      {u"\u3072\u3089\u30AB\u30BF\u6F22\u3002", {u"\u3072\u3089", u"\u30AB\u30BF", u"\u6F22", u"\u3002"}},
      {u"\uD55C\uAD6D\uC5B4 ok", {u"\uD55C\uAD6D\uC5B4", u" ", u"ok"}},
      {u"\u041F\u0440\u0438\u0432\u0435\u0442 mir", {u"\u041F\u0440\u0438\u0432\u0435\u0442", u" ", u"mir"}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(tokenize(text), expected);
}

// Cyrillic is not a word because only Latin ranges are checked, and mixed hiragana and katakana
// fails because each kana test needs one script throughout.
TEST(Tokens, WordTokenPredicate) {
  const std::pair<std::u16string, bool> cases[] = {
      {u"Stra\u00DFe", true}, {u"l\u2019eau", true}, {u"don't", true}, {u"a''b", false}, {u"abc'", false},
      {u"\u4E2D", true},      {u"\u4E2D\u6587", false}, {u"\u3072\u3089", true}, {u"\u3072\u30AB", false},
      {u"\uD55C\uAD6D", true}, {u"\u041F\u0440\u0438", false}, {u"42", false}, {u"", false}};
  for (const auto& [token, word] : cases) EXPECT_EQ(isWordToken(token), word);
}

TEST(Tokens, SmallPredicates) {
  EXPECT_TRUE(isPunctuation(u"\u2014, "));
  EXPECT_FALSE(isPunctuation(u"\u2019"));
  EXPECT_FALSE(isPunctuation(u""));
  EXPECT_EQ(resolveTokenType(u"...", false), TokenType::Punctuation);
  EXPECT_EQ(resolveTokenType(u"word", false), TokenType::Disabled);
  EXPECT_EQ(resolveTokenType(u"word", true), TokenType::Active);
  EXPECT_TRUE(isCJK(u"\u3000x"));
  EXPECT_TRUE(isCJK(u"\uAC00"));
  EXPECT_FALSE(isCJK(u"x\u4E2D"));
  EXPECT_TRUE(isCJKLanguage("ko"));
  EXPECT_FALSE(isCJKLanguage("ru"));
}

// findSentenceContaining matches case-insensitively and caps its result at 500 units; the 499-unit
// case puts a surrogate pair near that cap. expandToSentence expands only the exact-case "watched"
// and returns its input unchanged when there is no match or the content is empty.
TEST(SentenceLookup, FindsAndExpands) {
  std::u16string content = u"The Whale surfaced. Ishmael watched the WHALE dive.";
  EXPECT_EQ(findSentenceContaining(content, u"ishmael"), std::u16string(u"Ishmael watched the WHALE dive."));
  EXPECT_EQ(findSentenceContaining(content, u"squid"), std::nullopt);
  EXPECT_EQ(findSentenceContaining(std::u16string(700, u'a'), u"a")->size(), 500u);
  EXPECT_EQ(findSentenceContaining(std::u16string(499, u'a') + u"\U0001F600b", u"b")->size(), 499u);
  EXPECT_EQ(expandToSentence(u"watched", content), u"Ishmael watched the WHALE dive.");
  EXPECT_EQ(expandToSentence(u"Watched", content), u"Watched");
  EXPECT_EQ(expandToSentence(u"x", u""), u"x");
}

}  // namespace
}  // namespace orlavin::text
