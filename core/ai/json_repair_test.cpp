#include "core/ai/json_repair.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace orlavin::ai {
namespace {

struct RepairCase {
  const char* name;
  std::string input;
  const char* expected;  // the value the repaired text parses to, as JSON
};

TEST(JsonRepair, MendsWhatModelsSendIntoTheValueTheyMeant) {
  const std::vector<RepairCase> cases = {
      {"valid JSON keeps its value", R"({"a": [1, 2.5, -3e2, true, null, "x\"y\u00e9"]})",
       R"({"a": [1, 2.5, -300.0, true, null, "x\"yé"]})"},
      {"fence around", "```json\n{\"a\": 1}\n```", R"({"a": 1})"},
      {"fence left inside", "{\"a\": ```json [1, 2] ```}", R"({"a": [1, 2]})"},
      {"single quotes", R"({'word': 'l\'eau', 'say': 'he said "hi"'})", R"({"word": "l'eau", "say": "he said \"hi\""})"},
      {"trailing commas", R"({"a": [1, 2, ], "b": {"c": 1,},})", R"({"a": [1, 2], "b": {"c": 1}})"},
      {"missing commas", R"({"a": 1 "b": [1 2]})", R"({"a": 1, "b": [1, 2]})"},
      {"line and block comments", "{\"a\": 1, // one\n /* two */ \"b\": 2}", R"({"a": 1, "b": 2})"},
      {"unquoted keys and words", "{word: Haus, pos: noun, ok: True, gone: None}",
       R"({"word": "Haus", "pos": "noun", "ok": true, "gone": null})"},
      {"cut inside a string", R"({"sentences": [{"originalText": "Der Hund)",
       R"({"sentences": [{"originalText": "Der Hund"}]})"},
      {"cut after a key", R"({"a": 1, "b":)", R"({"a": 1, "b": null})"},
      {"cut after a comma", R"([1, 2,)", R"([1, 2])"},
      {"cut inside an escape", R"({"a": "x\u00)", R"({"a": "x"})"},
      {"cut inside a number", R"({"a": 1.)", R"({"a": 1})"},
      {"raw line break in a string", "{\"a\": \"one\ntwo\"}", R"({"a": "one\ntwo"})"},
      {"unknown escape kept as text", R"({"a": "c:\dir"})", R"({"a": "c:\\dir"})"},
      {"lone surrogate escape", R"(["\ud800x"])", R"(["\ufffdx"])"},
      {"leading zeros and a plus", R"([007, +1, .5])", R"([7, 1, 0.5])"},
      {"text after the value", "[1] and that is all", "[1]"},
      {"a number beyond a double kept as text", "[1e999]", R"(["1e999"])"},
      {"invalid UTF-8 in a string", std::string("[\"a\xff\"]"), R"(["a\ufffd"])"},
  };
  for (const RepairCase& c : cases) {
    SCOPED_TRACE(c.name);
    Result<std::string> repaired = repairJson(c.input);
    ASSERT_TRUE(repaired.ok()) << repaired.error().message;
    EXPECT_EQ(nlohmann::json::parse(*repaired), nlohmann::json::parse(c.expected)) << *repaired;
  }
}

TEST(JsonRepair, FailsWhereNoValueCanBeRead) {
  const std::vector<std::string> inputs = {"", "   ", "```\n```", "}", "{\"a\": 1 ; }", "[1, ]]]", ":",
                                           std::string(kMaxRepairDepth + 10, '[')};
  for (const std::string& input : inputs) {
    SCOPED_TRACE(input.substr(0, 20));
    Result<std::string> repaired = repairJson(input);
    if (repaired.ok()) {
      // "[1, ]]]" reads as [1]; what it does return must still be JSON.
      EXPECT_TRUE(nlohmann::json::accept(*repaired)) << *repaired;
    } else {
      EXPECT_EQ(repaired.error().code, ErrorCode::InvalidArgument);
    }
  }
  EXPECT_FALSE(repairJson("").ok());
  EXPECT_FALSE(repairJson("}").ok());
  EXPECT_FALSE(repairJson(std::string(kMaxRepairDepth + 10, '[')).ok());
}

TEST(CleanLLMJson, CutsTheReplyToItsJsonPart) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"no json at all", "no json at all"},
      {"Sure! ```json\n{\"a\": [1]}\n``` Hope it helps.", "{\"a\": [1]}"},
      {"Here: [{\"a\": {}}] done", "[{\"a\": {}}]"},
      {"prefix {\"a\": [1, 2", "{\"a\": [1, 2"},  // no closer after the start: to the end
      {"x [1] {\"a\": 1}", "[1]"},  // the earlier opener decides the closer
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(cleanLLMJson(input), expected) << input;
}

}  // namespace
}  // namespace orlavin::ai
