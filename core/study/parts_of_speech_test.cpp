/*
 * Table-driven tests of the three grammar rules; each loop tags a failure with the row's inputs.
 * They fix how stripArticle handles trimming, letter case and its required blank, and the exact
 * colour of each article, including grey for "l'", empty and unknown genders. They also check that
 * only German verbs split, on the first prefix of the list taken purely as text.
 */
#include "core/study/parts_of_speech.h"

#include <gtest/gtest.h>

namespace orlavin::study {
namespace {

// The "derTisch" row depends on the blank required after the gender, and the padded row on the
// trim applied after the article is cut.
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

TEST(PartsOfSpeech, GenderColoursFollowTheArticleInAnyCase) {
  struct Row {
    const char* gender;
    const char* color;
  } rows[] = {
      {"der", "#1581BF"}, {"Le", "#1581BF"}, {"el", "#1581BF"}, {"il", "#1581BF"}, {"lo", "#1581BF"}, {"m", "#1581BF"},
      {"die", "#E8548B"}, {"LA", "#E8548B"}, {"f", "#E8548B"},
      {"das", "#36AE7C"}, {"n", "#36AE7C"},
      {"l'", "#8B8B8B"},  // elided: the gender is not told
      {"", "#8B8B8B"},    {"het", "#8B8B8B"},
  };
  for (const auto& row : rows) EXPECT_EQ(genderColor(row.gender), row.color) << row.gender;
}

TEST(PartsOfSpeech, SeparableVerbSplitsTheFirstMatchingPrefixOfGermanVerbsOnly) {
  struct Row {
    const char* category;
    const char* base;
    const char* language;
    const char* prefix;  // nullptr: no split
    const char* stem;
  } rows[] = {
      {"verb", "aufstehen", "de", "auf", "stehen"},
      {"verb", "Ausgehen", "de", "aus", "gehen"},      // the base's case is kept in the stem
      {"verb", "antworten", "de", "an", "tworten"},    // textual, as the interface splits it
      {"verb", "abändern", "German", "ab", "ändern"},
      {"verb", "an", "de", nullptr, nullptr},          // the prefix alone
      {"verb", "gehen", "de", nullptr, nullptr},
      {"noun", "Aufstand", "de", nullptr, nullptr},
      {"verb", "apprendre", "fr", nullptr, nullptr},
      {"verb", "", "de", nullptr, nullptr},
  };
  for (const auto& row : rows) {
    const auto split = detectSeparableVerb(row.category, row.base, row.language);
    // Rows with a null prefix expect no split. For the others, ASSERT ends the test before `split`
    // is dereferenced if nothing came back.
    if (row.prefix == nullptr) {
      EXPECT_FALSE(split.has_value()) << row.base;
      continue;
    }
    ASSERT_TRUE(split.has_value()) << row.base;
    EXPECT_EQ(split->prefix, row.prefix);
    EXPECT_EQ(split->stem, row.stem);
  }
}

}  // namespace
}  // namespace orlavin::study
