/*
 * Checks the segmenter: pieces concatenate back to the text and close at every line end, "\n" and
 * "\r\n" paragraph breaks collapse in the display, raw and display offsets add up, paragraph
 * numbers and break ends come out right, and classify progress starts at 500 sentences.
 */
#include "core/text/segmenter.h"

#include <gtest/gtest.h>

#include <numeric>

namespace orlavin::text {
namespace {

// Pulls out just the display texts, to compare against expected lists.
std::vector<std::u16string> displays(const std::vector<SanitizedSentence>& s) {
  std::vector<std::u16string> out;
  for (const auto& x : s) out.push_back(x.displayText);
  return out;
}

TEST(Segmenter, PiecesConcatenateAndEveryLineEndClosesAPiece) {
  std::u16string text = u"Mr. Smith came. He left!\r\nA line\nWhy? Yes.\n\n\u201CQuoted.\u201D End";
  std::vector<std::u16string> pieces = segmentSentences(text);
  EXPECT_EQ(std::accumulate(pieces.begin(), pieces.end(), std::u16string()), text);
  // "Mr. " is a piece of its own, since the root locale has no abbreviation list.
  EXPECT_EQ(pieces[0], u"Mr. ");  // no abbreviation list
  for (const auto& p : pieces) {
    auto lf = p.find(u'\n');
    if (lf != std::u16string::npos) {
      // A "\n" may only be the last unit of a piece.
      EXPECT_EQ(lf, p.size() - 1) << "line end inside a piece";
    }
  }
  EXPECT_EQ(sentenceStarts(text).size(), pieces.size());
  EXPECT_TRUE(segmentSentences(u"").empty());
}

TEST(Segmenter, HelloWorldParagraphs) {
  std::u16string raw = u"Hello.\n\nWorld";
  auto sanitized = sentencesFromRaw(raw);
  ASSERT_EQ(sanitized.size(), 3u);
  EXPECT_EQ(sanitized[0].rawText, u"Hello.\n");
  EXPECT_EQ(sanitized[1].rawText, u"\n");
  EXPECT_EQ(displays(sanitized), (std::vector<std::u16string>{u"Hello.", u"", u"World"}));
  auto classified = classifySentences(raw, sanitized);
  EXPECT_EQ(classified[0].paragraphIdx, 0);
  EXPECT_EQ(classified[1].paragraphIdx, 0);
  // The only break end here is 8, so only the sentence starting at raw 8 opens paragraph 1.
  EXPECT_EQ(classified[2].paragraphIdx, 1);
  // After the collapse sentence 1 has an empty display, so sentence 2 shares display start 6,
  // while raw offsets still add 7 + 1 = 8.
  EXPECT_EQ(classified[1].displayStart, 6);
  EXPECT_EQ(classified[2].displayStart, 6);
  EXPECT_EQ(classified[2].rawStart, 8);
  EXPECT_EQ(classified[0].displayToRaw.size(), classified[0].displayText.size());
}

TEST(Segmenter, SingleLineBreakStaysInDisplay) {
  auto s = sentencesFromRaw(u"Hello.\nWorld");
  EXPECT_EQ(displays(s), (std::vector<std::u16string>{u"Hello.\n", u"World"}));
  EXPECT_EQ(classifySentences(u"Hello.\nWorld", s)[1].paragraphIdx, 0);
}

// Windows line ends separate paragraphs exactly as "\n" ones do, in the display texts and
// in the paragraph numbers, while the raw texts keep their "\r\n".
TEST(Segmenter, WindowsLineEndsSeparateParagraphs) {
  std::u16string raw = u"Hello.\r\n\r\nWorld. Again.\r\nNext line.\r\n\r\n\r\nLast";
  auto sanitized = sentencesFromRaw(raw);
  std::u16string rawJoined;
  for (const auto& s : sanitized) rawJoined += s.rawText;
  EXPECT_EQ(rawJoined, raw);
  // Only runs of two or more line ends vanish; "Again.\r\n" keeps its single Windows line end.
  EXPECT_EQ(displays(sanitized),
            (std::vector<std::u16string>{u"Hello.", u"", u"World. ", u"Again.\r\n", u"Next line.", u"", u"", u"Last"}));
  auto classified = classifySentences(raw, sanitized);
  std::vector<int> paragraphs;
  for (const auto& s : classified) paragraphs.push_back(s.paragraphIdx);
  // The break ends are 10 and 41; the "\r\n" pieces at raw 8 and 39 start before them, so they
  // stay in the earlier paragraph.
  EXPECT_EQ(paragraphs, (std::vector<int>{0, 0, 1, 1, 1, 1, 1, 2}));
}

TEST(Segmenter, MixedRunsDoNotCollapse) {
  // The space between the line ends breaks the run, so neither the display nor the break ends see
  // a paragraph break.
  auto s = sentencesFromRaw(u"A.\n \nB");
  EXPECT_EQ(s.front().displayText, u"A.\n");
  EXPECT_EQ(paragraphBreakEnds(u"A.\n \nB"), std::vector<int>{});
}

TEST(Segmenter, BreakEndsAndSeparators) {
  EXPECT_EQ(paragraphBreakEnds(u"a\n\nb\n\n\nc\r\n\r\nd\ne"), (std::vector<int>{3, 7, 12}));
  EXPECT_TRUE(isParagraphSeparator(u"\n\n"));
  EXPECT_TRUE(isParagraphSeparator(u" \r\n\r\n "));
  EXPECT_TRUE(isParagraphSeparator(u"\r\n\n"));
  EXPECT_FALSE(isParagraphSeparator(u"\n \n"));
  EXPECT_FALSE(isParagraphSeparator(u"\r\n"));
  EXPECT_FALSE(isParagraphSeparator(u"\r\r"));
}

TEST(Segmenter, ClassificationProgressFrom500Sentences) {
  for (int n : {499, 500, 1234}) {
    // Empty raw content gives no break ends, so this exercises only counting and progress.
    std::vector<SanitizedSentence> sentences(static_cast<std::size_t>(n), SanitizedSentence{u"A. ", u"A. ", {0, 1, 2}});
    std::vector<std::pair<int, int>> calls;
    classifySentences(u"", sentences, [&](int done, int total) { calls.emplace_back(done, total); });
    if (n < 500) {
      EXPECT_TRUE(calls.empty());
      continue;
    }
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), std::make_pair(0, n));
    // One call per percent, from 0 through 99.
    EXPECT_EQ(calls.size(), 100u);
    for (std::size_t i = 1; i < calls.size(); ++i) EXPECT_GT(calls[i].first * 100 / n, calls[i - 1].first * 100 / n);
  }
}

TEST(Segmenter, InvariantsHoldOnAMixedText) {
  // Mixes a byte-order mark, Windows and "\n" breaks, indentation, an entity, an ellipsis and
  // full-width CJK sentence ends.
  std::u16string raw = u"\uFEFFTitle\r\n\r\n  CHAPTER I.\n\n\u201CWell,\u201D said he &amp; she\u2026 \u4E2D\u6587\u3002\u4E2D\u6587\uFF01\n";
  auto classified = classifySentences(raw, sentencesFromRaw(raw));
  int rawSum = 0;
  int displaySum = 0;
  int lastParagraph = 0;
  for (const auto& s : classified) {
    EXPECT_EQ(s.rawStart, rawSum);
    EXPECT_EQ(s.displayStart, displaySum);
    EXPECT_GE(s.paragraphIdx, lastParagraph);
    EXPECT_EQ(raw.substr(static_cast<std::size_t>(s.rawStart), s.rawText.size()), s.rawText);
    ASSERT_EQ(s.displayToRaw.size(), s.displayText.size());
    // Every map entry must point inside its own sentence's raw text.
    for (auto m : s.displayToRaw) EXPECT_LT(m, static_cast<int>(s.rawText.size()));
    rawSum += static_cast<int>(s.rawText.size());
    displaySum += static_cast<int>(s.displayText.size());
    lastParagraph = s.paragraphIdx;
  }
  EXPECT_EQ(rawSum, static_cast<int>(raw.size()));
}

}  // namespace
}  // namespace orlavin::text
