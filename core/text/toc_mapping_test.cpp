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

std::vector<int> markedIndices(std::u16string_view text, const std::vector<int>& breaks) {
  auto marked = markChapterHeadings(classifySentences(text, sentencesFromRaw(text)), breaks);
  std::vector<int> out;
  for (std::size_t i = 0; i < marked.size(); ++i)
    if (marked[i].isChapterHeading) out.push_back(static_cast<int>(i));
  return out;
}

// Paragraphs of one sentence each: paragraph k is sentence 2k, the blank line 2k + 1.
std::u16string paragraphs(std::initializer_list<std::u16string_view> lines) {
  std::u16string out;
  for (auto line : lines) out += std::u16string(line) + u"\n\n";
  return out;
}

TEST(TocMapping, ChapterMarksFromBreaksAndSpacedHeadings) {
  const std::u16string contentsThenChapters =
      paragraphs({u"Moby Dick.", u"By Herman Melville.", u"Contents.",                         // 0 2 4
                  u"CHAPTER 1 Loomings", u"CHAPTER 2 The Carpet-Bag", u"CHAPTER 3 The Inn",  // 6 8 10
                  u"Call me Ishmael.", u"Some years ago.", u"Never mind how long.",               // 12 14 16
                  u"CHAPTER 1 Loomings", u"It was cold.", u"And wet.",                           // 18 20 22
                  u"CHAPTER 2 The Carpet-Bag", u"I stuffed a shirt or two."});                   // 24 26
  struct Case {
    const char* name;
    std::u16string text;
    std::vector<int> breaks;
    std::vector<int> marked;
  };
  const std::vector<Case> cases = {
      // A printed contents list opens one page; the chapters themselves each open one.
      {"contents list, then chapters", contentsThenChapters, {}, {6, 18, 24}},
      // Breaks always count; a heading line within the gap after one adds nothing, and
      // the gap is measured from the last heading line seen, marked or not.
      {"break inside the list", contentsThenChapters, {8}, {6, 8, 18, 24}},
      {"break just before a heading", contentsThenChapters, {16}, {6, 16, 24}},
      // Sentences: 0 "Title.\n", 1 "\n", 2 "CHAPTER I\n", 3 "\n", 4 "It begins. ", 5 "It ends.\n",
      // 6 "\n", 7 "CHAPTER II\n", 8 "\n", 9 "More."; a heading this close to the start or to
      // a break opens no page, and sentence 0 never does.
      {"short book", std::u16string(kBook), {0, 5}, {5}},
      {"short book without breaks", std::u16string(kBook), {}, {7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(markedIndices(c.text, c.breaks), c.marked);
  }
}

}  // namespace
}  // namespace orlavin::text
