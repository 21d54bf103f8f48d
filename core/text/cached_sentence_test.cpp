/*
 * Checks the sentence offset helpers on sentences built from the sanitizer's own output and map,
 * and checks that stage reporters fold into the expected percentages, including the clamped and
 * zero-total cases.
 */
#include "core/text/cached_sentence.h"

#include <gtest/gtest.h>

#include "core/text/compile_progress.h"
#include "core/text/sanitizer.h"

namespace orlavin::text {
namespace {

// Only the raw text, display text, map and rawStart are set; every other field keeps its default.
ParagraphedSentence sentenceAt(int rawStart, std::u16string raw) {
  SanitizedText clean = sanitizeSentenceWithMap(raw);
  ParagraphedSentence s;
  s.rawText = std::move(raw);
  s.displayText = std::move(clean.displayText);
  s.displayToRaw = std::move(clean.displayToRaw);
  s.rawStart = rawStart;
  return s;
}

// Raw is 10 units and display 6; the expectations require map entry 2 to be 2 and entry 3 to be 7,
// so raw 103 to 106 inside the entity reach entry 3 by lower_bound, and 110 is past the exclusive
// end.
TEST(CachedSentence, OffsetsAcrossAnEntity) {
  // Raw "A &amp; B." at book offset 100: display "A & B.".
  ParagraphedSentence s = sentenceAt(100, u"A &amp; B.");
  EXPECT_EQ(rawEnd(s), 110);
  EXPECT_EQ(sentenceBookRawToDisplay(s, 102), 2);  // the "&" gives the decoded character
  for (int inside = 103; inside <= 106; ++inside) EXPECT_EQ(sentenceBookRawToDisplay(s, inside), 3);
  EXPECT_EQ(sentenceBookRawToDisplay(s, 107), 3);
  EXPECT_EQ(sentenceBookRawToDisplay(s, 99), -1);
  EXPECT_EQ(sentenceBookRawToDisplay(s, 110), -1);
  EXPECT_EQ(sentenceDisplayToBookRaw(s, -3), 100);
  EXPECT_EQ(sentenceDisplayToBookRaw(s, 2), 102);
  EXPECT_EQ(sentenceDisplayToBookRaw(s, 3), 107);
  EXPECT_EQ(sentenceDisplayToBookRaw(s, 6), 110);
}

TEST(CachedSentence, TrailingWhiteSpaceWithoutDisplayMapsToTheEnd) {
  ParagraphedSentence s = sentenceAt(0, u"Hi.\n");
  // Display text and map are shortened together, so the newline at raw 3 has no entry at or above
  // it and maps to the display length.
  s.displayText = u"Hi.";  // after the paragraph collapse
  s.displayToRaw.pop_back();
  EXPECT_EQ(sentenceBookRawToDisplay(s, 3), 3);
  EXPECT_EQ(displayEnd(s), 3);
}

TEST(CompileProgress, StageWeightsFoldIntoOnePercentage) {
  std::vector<CompileProgress> seen;
  auto sink = [&](const CompileProgress& p) { seen.push_back(p); };
  makeStageProgress(CompileStage::Sanitize, sink)(1, 1);
  makeStageProgress(CompileStage::Classify, sink)(250, 1000);
  makeStageProgress(CompileStage::Classify, sink)(5, 0);
  makeStageProgress(CompileStage::Mark, sink)(3, 1);
  makeStageProgress(CompileStage::Paginate, sink)(999, 1000);
  std::vector<int> percents;
  for (const auto& p : seen) percents.push_back(p.percent);
  // Sanitize 1/1 gives 2; classify 250/1000 gives 2 + 0.25 × 48 = 14; a zero total counts as done,
  // 50; mark 3/1 clamps to 52; paginate 999/1000 gives 99.95, rounded down to 99.
  EXPECT_EQ(percents, (std::vector<int>{2, 14, 50, 52, 99}));
  EXPECT_EQ(pipelineComplete(), (CompileProgress{CompileStage::Paginate, 1, 1, 100}));
}

}  // namespace
}  // namespace orlavin::text
