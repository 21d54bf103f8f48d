#include "core/dict/irregular_forms.h"

#include <gtest/gtest.h>

namespace orlavin::dict {
namespace {

TEST(IrregularForms, FormsLeadToTheirBaseAndNothingElseDoes) {
  struct Row {
    const char* language;
    const char* form;
    const char* base;  // null: no base
  } rows[] = {
      {"de", "war", "sein"},     {"de", "möchtest", "mögen"}, {"de", "nahm", "nehmen"},
      {"en", "went", "go"},      {"en", "children", "child"}, {"fr", "yeux", "oeil"},
      {"es", "fue", "ser"},      // listed under ser and ir: the first base wins
      {"pt", "vimos", "ver"},    {"pt-BR", "foi", "ser"},     {"it", "occhi", "occhio"},
      {"nl", "was", "zijn"},     {"de", "sein", nullptr},     // a base is no form of itself
      {"de", "haus", nullptr},   {"fr", "été", nullptr},      // left out on purpose: summer
      {"ja", "war", nullptr},    {"xx", "war", nullptr},      {"de", "", nullptr},
      {"de", "War", nullptr},    // lower case only: the caller lowers the word
  };
  for (const auto& row : rows) {
    const auto base = irregularBase(row.language, row.form);
    if (row.base) {
      ASSERT_TRUE(base.has_value()) << row.language << " " << row.form;
      EXPECT_EQ(*base, row.base) << row.language << " " << row.form;
    } else {
      EXPECT_FALSE(base.has_value()) << row.language << " " << row.form;
    }
  }
}

}  // namespace
}  // namespace orlavin::dict
