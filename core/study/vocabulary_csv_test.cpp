/*
 * Checks the export byte for byte: the mark and header, doubled inner quotes, empty quotes for
 * absent fields and no trailing line feed. It also checks that a leading =, +, -, @ or tab gets an
 * apostrophe, while a later one does not.
 */
#include "core/study/vocabulary_csv.h"

#include <gtest/gtest.h>

namespace orlavin::study {
namespace {

TEST(VocabularyCsv, QuotesEveryFieldAndEndsWithoutALineFeed) {
  const std::string csv = buildVocabularyCsv({
      {"Kopf", "der Kopf", "head, \"noggin\"", "Kapitel 1"},
      {"laufen", std::nullopt, "to run", std::nullopt},  // no base form, no chapter
  });
  EXPECT_EQ(csv,
            "\xEF\xBB\xBF"
            "Word,Base Form,Meaning,Chapter\n"
            "\"Kopf\",\"der Kopf\",\"head, \"\"noggin\"\"\",\"Kapitel 1\"\n"
            "\"laufen\",\"\",\"to run\",\"\"");
  // An empty list still gives the mark and header.
  EXPECT_EQ(buildVocabularyCsv({}), "\xEF\xBB\xBF" "Word,Base Form,Meaning,Chapter");
}

TEST(VocabularyCsv, AFieldASpreadsheetWouldRunAsAFormulaIsWrittenAsText) {
  struct Row {
    const char* meaning;
    const char* field;
  } rows[] = {
      {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
      {"+1", "\"'+1\""},
      {"-minus", "\"'-minus\""},
      {"@SUM(A1)", "\"'@SUM(A1)\""},
      {"\tTab", "\"'\tTab\""},
      {"a = b", "\"a = b\""},  // only the first character counts
  };
  for (const auto& row : rows) {
    const std::string csv = buildVocabularyCsv({{"w", std::nullopt, row.meaning, std::nullopt}});
    // Everything after the first line feed is the single data row, since the header holds none.
    const auto lineStart = csv.find('\n') + 1;
    EXPECT_EQ(csv.substr(lineStart), std::string("\"w\",\"\",") + row.field + ",\"\"") << row.meaning;
  }
}

}  // namespace
}  // namespace orlavin::study
