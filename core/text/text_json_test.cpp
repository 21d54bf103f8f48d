/*
 * Checks the JSON wire shapes: exact dumps in nlohmann's alphabetical key order, a round trip and
 * a null offset for BookTocEntry, a missing-field throw, and UTF-8 output of a cached sentence's
 * text.
 */
#include "core/text/text_json.h"

#include <gtest/gtest.h>

namespace orlavin::text {
namespace {

TEST(TextJson, RecordsKeepTheirWireShape) {
  BookTocEntry entry{0, "Part One", 1234};
  nlohmann::json j = entry;
  EXPECT_EQ(j.dump(), R"({"charOffset":1234,"level":0,"title":"Part One"})");
  EXPECT_EQ(j.get<BookTocEntry>(), entry);
  BookTocEntry noOffset = nlohmann::json::parse(R"({"level":2,"title":"Notes","charOffset":null})").get<BookTocEntry>();
  EXPECT_FALSE(noOffset.charOffset);
  // Without "level", at() throws.
  EXPECT_THROW(nlohmann::json::parse(R"({"title":"x"})").get<BookTocEntry>(), nlohmann::json::exception);

  EXPECT_EQ(nlohmann::json(CompileProgress{CompileStage::Classify, 3, 9, 18}).dump(),
            R"({"done":3,"percent":18,"stage":"classify","total":9})");

  CachedSentence s;
  s.rawText = u"\u00C9t\u00E9 &amp;";
  s.displayText = u"\u00C9t\u00E9 &";
  s.displayToRaw = {0, 1, 2, 3, 4};
  s.pageNumber = 3;
  nlohmann::json sj = s;
  // The UTF-16 display text reads back as the same characters in UTF-8.
  EXPECT_EQ(sj["displayText"], "Été &");
  EXPECT_EQ(sj["displayToRaw"], nlohmann::json::array({0, 1, 2, 3, 4}));
  EXPECT_EQ(sj["pageNumber"], 3);
}

}  // namespace
}  // namespace orlavin::text
