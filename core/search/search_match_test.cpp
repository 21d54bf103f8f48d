/*
 * Checks aggregateConsecutive on small hand-made matches: how runs form, which sentence is chosen
 * as best, the range and page fields, and the ordering by effective score.
 */
#include "core/search/search_match.h"

#include <gtest/gtest.h>

namespace orlavin::search {
namespace {

// Raw offsets are 100 per index and the display text is "s" plus the index's last digit, so rawEnd
// and context follow from the index alone.
SearchMatch match(int idx, long long score, int page = 1) {
  SearchMatch m;
  m.sentenceIdx = idx;
  m.rawStart = idx * 100;
  m.page = page;
  m.displayText = u"s" + std::u16string(1, static_cast<char16_t>(u'0' + idx % 10));
  m.score = score;
  return m;
}

TEST(AggregateConsecutive, ConsecutiveSentencesBecomeOneResultWithTheirBestSentence) {
  // Three neighbours with lenient scores, one strict hit far away.
  auto out = aggregateConsecutive({match(7, 1'000'002, 3), match(5, 1'000'001, 2), match(6, 1'000'003, 3),
                                   match(40, 0, 9)});
  ASSERT_EQ(out.size(), 2u);
  // Score 0 beats the run's 1'000'001 - 2 * 5 = 999'991, so the lone far hit comes first.
  EXPECT_EQ(out[0].firstSentenceIdx, 40);
  const AggregatedMatch& run = out[1];
  EXPECT_EQ(run.hitCount, 3);
  // Sentence 5 has the run's lowest score, 1'000'001, so it is both the run's start and its best.
  EXPECT_EQ(run.firstSentenceIdx, 5);
  EXPECT_EQ(run.runStartIdx, 5);
  EXPECT_EQ(run.firstPage, 2);
  EXPECT_EQ(run.rawStart, 500);
  EXPECT_EQ(run.rawEnd, 700 + 2);  // last sentence's start plus its display length
  EXPECT_EQ(run.pages, (std::vector<int>{2, 3}));
  EXPECT_EQ(run.context, u"s5 s6 s7");
}

TEST(AggregateConsecutive, LongerRunsGainFivePerExtraSentenceAndTiesKeepBookOrder) {
  // {10,11} effective 20 - 5 = 15 beats {3} at 16; {30} and {50} tie at 17 and keep book order.
  auto out = aggregateConsecutive({match(50, 17), match(3, 16), match(11, 20), match(10, 25), match(30, 17)});
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0].firstSentenceIdx, 11);
  EXPECT_EQ(out[1].firstSentenceIdx, 3);
  EXPECT_EQ(out[2].firstSentenceIdx, 30);
  EXPECT_EQ(out[3].firstSentenceIdx, 50);
  EXPECT_TRUE(aggregateConsecutive({}).empty());
}

}  // namespace
}  // namespace orlavin::search
