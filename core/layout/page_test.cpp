/*
 * Tests for building pages from cached sentences, converting display and raw offsets, page-index
 * lookups, sentence range queries and paragraph expansion, each over a small sentence list built
 * by the test helper cached.
 */
#include "core/layout/page.h"

#include <gtest/gtest.h>

#include "core/layout/layout_test_support.h"

namespace orlavin::layout {
namespace {

using testing::cached;
using testing::SentenceShape;
using testing::units;

TEST(Page, BuildPageJoinsDisplayTextsAndRefusesAnEmptyList) {
  // Sentence 0 is 5 display units but 6 raw ones with its trailing newline, so the page of
  // sentences 1 and 2 starts at raw 6 and display 5; adding 4 + 6 units gives raw end 16 and
  // display end 15.
  auto sentences = cached({{u"One. ", 0, false, u"\n"}, {u"Two.", 0}, {u"Three.", 1}}, {1, 2, 2});
  auto page = buildPage(2, {sentences[1], sentences[2]});
  ASSERT_TRUE(page.ok());
  EXPECT_EQ(page->displayText, u"Two.Three.");
  EXPECT_EQ(page->rawStart, 6);
  EXPECT_EQ(page->rawEnd, 16);
  EXPECT_EQ(page->displayStart, 5);
  EXPECT_EQ(page->displayEnd, 15);

  auto empty = buildPage(7, {});
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error().message, "buildPage: empty sentence list for page 7");
}

TEST(Page, DisplayAndRawOffsetsConvertAcrossHiddenCharacters) {
  // Raw "Hi. A\u00ADB." shows as "Hi. AB.": the soft hyphen is dropped by cleaning.
  auto sentences = cached({{u"Hi. ", 0}, {u"AB.", 0}}, {1, 1});
  // Replacing the raw text after cached() gives sentence 1 raw [4,8) against display [4,7); its
  // local displayToRaw {0,2,3} skips local raw 1, the soft hyphen.
  sentences[1].rawText = u"A\u00ADB.";
  sentences[1].displayToRaw = {0, 2, 3};
  auto page = buildPage(1, sentences).value();
  ASSERT_EQ(page.rawEnd, 8);

  // Display 5 is local 1 in sentence 1, which maps to local raw 2, so raw 6; offsets outside the
  // page clamp to 0 and to rawEnd 8.
  EXPECT_EQ(pageDisplayToRaw(page, 0), 0);
  EXPECT_EQ(pageDisplayToRaw(page, -3), 0);
  EXPECT_EQ(pageDisplayToRaw(page, 5), 6);  // "B"
  EXPECT_EQ(pageDisplayToRaw(page, 7), 8);
  EXPECT_EQ(pageDisplayToRaw(page, 99), 8);

  // Raw 6 is local 2, the "B", at display local 1, so display 5; raw 8, the end, maps to display
  // end 7.
  EXPECT_EQ(pageRawToDisplay(page, 0), 0);
  EXPECT_EQ(pageRawToDisplay(page, 5), 5);  // the soft hyphen → the next visible character
  EXPECT_EQ(pageRawToDisplay(page, 6), 5);
  EXPECT_EQ(pageRawToDisplay(page, 8), 7);
}

TEST(Page, PageIndexLookups) {
  // Each entry gives a page, its first sentence index and its first raw offset; a lookup takes the
  // last entry starting at or before the value, and page 1 below the first entry or with an empty
  // index.
  PageIndex index{{{1, 0, 0}, {2, 4, 100}, {3, 9, 250}}};
  struct Case {
    int value;
    int byRaw;
    int bySentence;
  };
  for (const Case& c : std::vector<Case>{{-5, 1, 1}, {0, 1, 1}, {4, 1, 2}, {99, 1, 3}, {100, 2, 3}, {250, 3, 3},
                                         {100000, 3, 3}}) {
    EXPECT_EQ(pageByRawOffset(index, c.value), c.byRaw) << c.value;
    EXPECT_EQ(pageBySentenceIdx(index, c.value), c.bySentence) << c.value;
  }
  EXPECT_EQ(pageByRawOffset(PageIndex{}, 50), 1);
  EXPECT_EQ(pageBySentenceIdx(PageIndex{}, 50), 1);
}

TEST(Page, SentenceRangeQueries) {
  // Raw: [0,5) [5,10) [10,15); display texts shorter than the raw texts leave display gaps.
  auto sentences = cached({{u"aaaa", 0, false, u" "}, {u"bbbb", 0, false, u" "}, {u"cccc", 0, false, u" "}}, {1, 1, 1});
  for (auto& s : sentences) s.displayStart = s.rawStart;  // display [0,4) [5,9) [10,14)

  // Overlap is half-open on raw offsets: [4,11) touches 4 of sentence 0 and 10 of sentence 2,
  // while [5,10) holds only sentence 1 and a zero-width range holds none.
  auto range = sentencesInRange(sentences, 4, 11);
  ASSERT_EQ(range.size(), 3u);
  EXPECT_EQ(range.front().sentenceIdx, 0);
  EXPECT_TRUE(sentencesInRange(sentences, 5, 5).empty());
  EXPECT_TRUE(sentencesInRange({}, 0, 10).empty());
  EXPECT_EQ(sentencesInRange(sentences, 5, 10).size(), 1u);

  EXPECT_EQ(sentenceContaining(sentences, 9)->sentenceIdx, 1);
  EXPECT_EQ(sentenceContaining(sentences, 15), nullptr);
  EXPECT_EQ(sentenceContainingDisplay(sentences, 6)->sentenceIdx, 1);
  EXPECT_EQ(sentenceContainingDisplay(sentences, 4), nullptr);  // in the gap
  EXPECT_EQ(sentenceContainingDisplay(sentences, 14), nullptr);
}

TEST(Page, ParagraphContainingStaysInsideItsParagraphAndBounds) {
  // Paragraph 0: "A. " "B.\n\n" — paragraph 1: many short sentences.
  std::vector<SentenceShape> shapes = {{u"A. ", 0}, {u"B.", 0, false, u"\n\n"}};
  for (int i = 0; i < 20; ++i) shapes.push_back({u"C. ", 1});
  auto sentences = cached(shapes, std::vector<int>(shapes.size(), 1));
  std::u16string raw;
  for (auto& s : sentences) raw += s.rawText;

  auto first = paragraphContaining(sentences, raw, 0);
  ASSERT_EQ(first.size(), 2u);  // never crosses the blank line
  EXPECT_EQ(first.back().sentenceIdx, 1);

  // Seeded at sentence 12, the result runs from 6 to 17, twelve sentences: six taken backwards and
  // five forwards.
  auto middle = paragraphContaining(sentences, raw, sentences[12].rawStart);
  ASSERT_EQ(middle.size(), static_cast<std::size_t>(kMaxParagraphSentences));
  EXPECT_EQ(middle.front().sentenceIdx, 6);  // grows backwards first, seed near the middle
  EXPECT_EQ(middle.back().sentenceIdx, 17);

  EXPECT_TRUE(paragraphContaining(sentences, raw, static_cast<int>(raw.size()) + 3).empty());

  // Long sentences: growth stops once 600 raw units are reached, overshooting by one.
  std::vector<SentenceShape> longSpecs(8, SentenceShape{units(250) + u" ", 0});
  auto longSentences = cached(longSpecs, std::vector<int>(8, 1));
  std::u16string longRaw;
  for (auto& s : longSentences) longRaw += s.rawText;
  // From sentence 4 the first step goes back to 3, so the front is 3 and only one forward step
  // follows.
  auto bounded = paragraphContaining(longSentences, longRaw, longSentences[4].rawStart);
  ASSERT_EQ(bounded.size(), 3u);  // 251 + 251 (back) + 251 (forward) ≥ 600
  EXPECT_EQ(bounded.front().sentenceIdx, 3);
}

}  // namespace
}  // namespace orlavin::layout
