/*
 * Tests that dumpJson and validUtf8 turn bytes that are not valid UTF-8 into U+FFFD instead of
 * throwing, and that displayFileName keeps only the last path component.
 */
#include "core/base/json_text.h"

#include <gtest/gtest.h>

namespace orlavin {
namespace {

TEST(JsonText, DumpOfInvalidUtf8WritesReplacementInsteadOfThrowing) {
  // \xe9 is a lone Latin-1 byte, and \xEF\xBF\xBD is the UTF-8 form of U+FFFD; nested array
  // strings are repaired too.
  const nlohmann::json value{{"name", std::string("Caf\xe9.epub")}, {"nested", {std::string("\xff\xfe ok")}}};
  EXPECT_EQ(dumpJson(value), "{\"name\":\"Caf\xEF\xBF\xBD.epub\",\"nested\":[\"\xEF\xBF\xBD\xEF\xBF\xBD ok\"]}");
  EXPECT_EQ(dumpJson(nlohmann::json{{"a", 1}}, 2), "{\n  \"a\": 1\n}");
}

TEST(JsonText, ValidTextIsKeptAndEachBadByteBecomesOneReplacement) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"Café.epub", "Café.epub"},
      {"Caf\xe9.epub", "Caf\xEF\xBF\xBD.epub"},
      {"\xe6\x97\xa5\xe6\x9c", "\xe6\x97\xa5\xEF\xBF\xBD"},  // a sequence cut short at the end
      {"", ""},
  };
  // The empty string passes through as empty.
  for (const auto& c : cases) EXPECT_EQ(validUtf8(c.in), c.out) << c.in;
}

TEST(JsonText, DisplayFileNameIsTheLastComponentAsValidText) {
  // The bad byte in the directory part never appears, because only the file name is converted.
  EXPECT_EQ(displayFileName(std::filesystem::path("/tmp/x\xff/Caf\xe9.epub")), "Caf\xEF\xBF\xBD.epub");
}

}  // namespace
}  // namespace orlavin
