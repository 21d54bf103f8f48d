#include "core/text/toc_mapping.h"

#include <gtest/gtest.h>

namespace orlavin::text {
namespace {

// Sentences: 0 "Title.\n", 1 "\n", 2 "CHAPTER I\n", 3 "\n", 4 "It begins. ", 5 "It ends.\n", 6 "\n",
// 7 "CHAPTER II\n", 8 "\n", 9 "More."
const std::u16string kBook = u"Title.\n\nCHAPTER I\n\nIt begins. It ends.\n\nCHAPTER II\n\nMore.";

TEST(TocMapping, EntriesMapByOffsetTitleOrPosition) {
  std::vector<BookTocEntry> stored = {
      {1, "Chapter I", 8},           // exactly at the heading
      {1, "Chapter II", 45},         // inside sentence 7
      {2, "more.", std::nullopt},    // by title, case-insensitive
      {1, "Nowhere", std::nullopt},  // interpolated: 3 / 5 × 10
      {0, "Before", -7},
  };
  auto toc = extractToc(kBook, stored);
  ASSERT_EQ(toc.size(), 5u);
  EXPECT_EQ(toc[0], (TocEntry{"Chapter I", 1, 2}));
  EXPECT_EQ(toc[1].sentenceIndex, 7);
  EXPECT_EQ(toc[2], (TocEntry{"more.", 2, 9}));
  EXPECT_EQ(toc[3].sentenceIndex, 6);
  EXPECT_EQ(toc[4].sentenceIndex, 0);
  EXPECT_TRUE(extractToc(kBook, std::nullopt).empty());
  EXPECT_TRUE(extractToc(kBook, std::vector<BookTocEntry>{}).empty());
}

TEST(TocMapping, ActiveEntryIsTheLastOnOrBeforeThePage) {
  std::vector<TocEntry> toc = {{"A", 1, 0}, {"B", 1, 10}, {"C", 1, 20}};
  auto pageOf = [](int sentence) { return sentence / 10 + 1; };  // 10 sentences a page
  EXPECT_EQ(findActiveTocEntry(toc, pageOf, 1), 0);
  EXPECT_EQ(findActiveTocEntry(toc, pageOf, 2), 1);
  EXPECT_EQ(findActiveTocEntry(toc, pageOf, 9), 2);
  EXPECT_EQ(findActiveTocEntry(toc, pageOf, 0), -1);
  EXPECT_EQ(findActiveTocEntry({}, pageOf, 3), -1);
}

TEST(TocMapping, ChapterMarksFromBreaksAndHeadings) {
  auto sentences = classifySentences(kBook, sentencesFromRaw(kBook));
  const int breaks[] = {0, 5};
  auto marked = markChapterHeadings(sentences, breaks);
  std::vector<int> headings;
  for (std::size_t i = 0; i < marked.size(); ++i)
    if (marked[i].isChapterHeading) headings.push_back(static_cast<int>(i));
  EXPECT_EQ(headings, (std::vector<int>{2, 5, 7}));  // the first sentence never
  EXPECT_EQ(marked[7].displayText, u"CHAPTER II");
}

}  // namespace
}  // namespace orlavin::text
