/*
 * Checks the heading rule on a table of lines, and the grouping of sentences into paragraphs with
 * their offsets and heading flags.
 */
#include "core/text/paragraphs.h"

#include <gtest/gtest.h>

namespace orlavin::text {
namespace {

struct HeadingCase {
  std::u16string text;
  bool heading;
};

TEST(Paragraphs, HeadingRule) {
  // "Chapter 1. Loomings." fails the first rule at the space after "1." and passes the second.
  // "Volume the First" fails both.
  const HeadingCase cases[] = {
      {u"CHAPTER XII.", true},
      {u"Part 2", true},
      {u"Epilogue", true},
      {u"  PREFACE  ", true},
      {u"Appendix:", true},
      {u"Book IV\u2014", true},
      {u"Section 3.1", true},
      {u"Chapter 1. Loomings.", true},  // begins with "chapter", within 80
      {u"Partly cloudy", true},         // no word boundary is asked for
      {u"Volume the First", false},
      {u"Introduction to the second edition", false},
      {u"Chapter the Twelfth, in which a very long title runs on well past the eighty-character limit", false},
      {u"The chapter ends", false},
      {u"", false},
  };
  // The failure message narrows each UTF-16 unit to char.
  for (const auto& c : cases) EXPECT_EQ(isHeading(c.text), c.heading) << std::string(c.text.begin(), c.text.end());
}

TEST(Paragraphs, GroupsByParagraphAndMarksHeadings) {
  std::vector<SentenceForParagraphs> s = {
      {0, u"CHAPTER I."}, {1, u"   "}, {2, u"It was "}, {2, u"dark."}, {3, u"Then light."}, {4, u"Part 2"}, {5, u"End."}};
  auto out = buildClassifiedParagraphsFromSentences(s);
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[0].type, ParagraphType::Heading);
  EXPECT_FALSE(out[0].prevIsHeading);
  EXPECT_EQ(out[1].display, u"It was dark.");
  EXPECT_EQ(out[1].pageDisplayStart, 13);  // the blank group still counts
  EXPECT_TRUE(out[1].prevIsHeading);
  // "Then light." follows a normal paragraph, so its flag is false.
  EXPECT_FALSE(out[2].prevIsHeading);
  EXPECT_EQ(out[3].type, ParagraphType::Heading);
  EXPECT_TRUE(out[4].prevIsHeading);
  // 10 + 3 units for the heading and the blank group, 12 for "It was dark.", 11 for "Then light."
  // and 6 for "Part 2".
  EXPECT_EQ(out[4].pageDisplayStart, 13 + 12 + 11 + 6);
}

}  // namespace
}  // namespace orlavin::text
