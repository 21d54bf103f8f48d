#include "core/study/parts_of_speech.h"

#include <gtest/gtest.h>

namespace orlavin::study {
namespace {

TEST(PartsOfSpeech, StripArticleRemovesOnlyTheGendersOwnArticle) {
  struct Row {
    const char* word;
    const char* gender;
    const char* expected;
  } rows[] = {
      {"der Tisch", "der", "Tisch"},
      {"Der Tisch", "der", "Tisch"},
      {"  der   Tisch ", " DER ", "Tisch"},
      {"l'eau", "l'", "eau"},
      {"l' eau", "l'", "eau"},
      {"Tisch", "der", "Tisch"},
      {"die Katze", "der", "die Katze"},   // another article stays
      {"derTisch", "der", "derTisch"},     // no blank: not an article
      {"der Tisch", "", "der Tisch"},      // no gender: nothing to strip
      {"la mer", "la", "mer"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(stripArticle(row.word, row.gender), row.expected) << row.word << " / " << row.gender;
  }
}

}  // namespace
}  // namespace orlavin::study
