/*
 * Tests parseEntry on entries of both FreeDict layouts, the ranking that puts everyday senses
 * ahead of the file's order, the penalties for labels and rare-use marks, and the gender articles.
 * A word with several entries is modelled as several parsed entries whose senses are numbered and
 * ranked together through sensesOf.
 */
#include "core/dict/freedict_entry.h"

#include <gtest/gtest.h>

namespace orlavin::dict {
namespace {

// Entries copied verbatim from the German-English FreeDict data (senses of "gehen" that the
// file lists in this order: a rare one first) and from the French-English one.
constexpr const char* kGehenTurnOut = R"(gehen /ɡˈeːən/ <v, intr>
turn out <v>
         Note: to end in a particular way
   Synonym: {ausgehen}

 see: {ausgehend}, {gehend}, {ausgegangen}, {gegangen}, {gut ausgehen}, {Das wird schon wieder!}, {Du wirst sehen, es wird sich alles zum Guten wenden.}

         Note: in bestimmter Weise enden
)";
// The leading "[regelmäßig]" becomes a sense label and both Note lines count, the second one after
// a blank line.
constexpr const char* kGehenResort = R"(gehen /ɡˈeːən/ <v, intr>
 [regelmäßig] resort <v>
         Note: to
 see: {gehend}, {gegangen}

         Note: in; nach; zu
)";
constexpr const char* kGehenGo = R"(gehen /ɡˈeːən/ <v, intr>
go <v>
      "Lass uns gehen!"  - Let's go!
      "aufs Ganze gehen"  - go all out, go (the) whole hog
      "zu weit gehen"  - go too far
      "Ich werde nach Hause gehen."  - I will go home.
 see: {gehend}, {gegangen}, {er/sie geht}, {ich/er/sie ging}, {wir/sie gingen}, {Gehen wir!}, {bis zum Äußersten treiben}, {es zu weit treiben}, {Ich gehe nach Hause.}, {Ich ging nach Hause}

)";
constexpr const char* kGehenLeave = R"(gehen /ɡˈeːən/ <v, intr>
leave <v>, go <v>
      "Es ist (an der) Zeit zu gehen."  - It's time to leave.
      "Ich muss gehen."  - Going to go. (chat jargon)
   Synonym: {weggehen}

 see: {weggehend}, {gehend}, {weggegangen}, {gegangen}, {Muss weg.}, {„Wo gehst du hin?“ – „Weg!“}

)";
constexpr const char* kKind = R"(Kind /kˈɪnt/ <neut, n, sg>
child <n>, bairn <n> [Sc.]  [Northern English]
      "Kinder im Alter von drei Jahren"  - children aged three
      "von Kind auf"  - from childhood
 see: {Kinder}, {Kleinstkind}, {adoptiertes Kind}, {schwanger sein}

)";
// Numbered senses: "1. " and "2. " are stripped and each line opens its own sense.
constexpr const char* kAller = R"(aller /ale/ <v>
1. fare
2. go, ride, travel
)";
constexpr const char* kFaire = R"(faire /fɛʀ/ <v>
1. achieve, act, do, make, perform
2. cause, get
)";
constexpr const char* kHaeuser = R"(Häuser /hˈɔøzɜ/ <pl>
houses
 see: {Haus}, {frei Haus}

)";

// The pointers point into the entries' sense vectors, so the entries must outlive the result and
// keep their size.
std::vector<const Sense*> sensesOf(const std::vector<DictEntry>& entries) {
  std::vector<const Sense*> out;
  for (const auto& entry : entries)
    for (const auto& sense : entry.senses) out.push_back(&sense);
  return out;
}

TEST(FreedictEntry, ReadsHeadwordTagsSensesAndCrossReferences) {
  const DictEntry go = parseEntry(kGehenGo);
  EXPECT_EQ(go.headword, "gehen");
  EXPECT_EQ(go.tags, (std::vector<std::string>{"v", "intr"}));
  EXPECT_EQ(partOfSpeechOf(go), "verb");
  ASSERT_EQ(go.senses.size(), 1u);
  EXPECT_EQ(go.senses[0].glosses, std::vector<std::string>{"go"});
  EXPECT_EQ(go.senses[0].examples, 4);
  // Ten {…} on the single "see:" line; the entry-wide list keeps their order.
  EXPECT_EQ(go.senses[0].crossReferences, 10);
  EXPECT_EQ(go.crossReferences.front(), "gehend");

  const DictEntry resort = parseEntry(kGehenResort);
  ASSERT_EQ(resort.senses.size(), 1u);
  EXPECT_EQ(resort.senses[0].labels, std::vector<std::string>{"regelmäßig"});
  EXPECT_EQ(resort.senses[0].notes, 2);

  // The plainest translation first; a regional one keeps its label to itself.
  const DictEntry kind = parseEntry(kKind);
  ASSERT_EQ(kind.senses.size(), 1u);
  EXPECT_EQ(kind.senses[0].glosses, (std::vector<std::string>{"child", "bairn"}));
  // "child" sorts before "bairn" and carries no labels, so the sense ends up with none; the two
  // regional labels stay with "bairn".
  EXPECT_TRUE(kind.senses[0].labels.empty());

  const DictEntry aller = parseEntry(kAller);
  ASSERT_EQ(aller.senses.size(), 2u);
  EXPECT_EQ(aller.senses[1].glosses, (std::vector<std::string>{"go", "ride", "travel"}));

  const DictEntry plural = parseEntry(kHaeuser);
  EXPECT_TRUE(isPluralForm(plural));
  // "pl" names no part of speech.
  EXPECT_EQ(partOfSpeechOf(plural), "");
  EXPECT_EQ(plural.crossReferences.front(), "Haus");

  // Shapes that are not entries at all still parse to something harmless.
  for (const char* odd : {"", "\n\n", "word", "<", "x /", "1. ", " see: {unclosed", "\"example without sense\""}) {
    const DictEntry entry = parseEntry(odd);
    EXPECT_LE(entry.senses.size(), 1u) << odd;
  }
}

TEST(FreedictEntry, CommonSensesOutrankTheFilesOrder) {
  // The file lists "turn out" and "resort" before "go"; the meaning starts with "go".
  std::vector<DictEntry> gehen = {parseEntry(kGehenTurnOut), parseEntry(kGehenResort), parseEntry(kGehenGo),
                                  parseEntry(kGehenLeave)};
  int order = 0;
  // Numbering senses across entries in file order gives rankSenses its tie-breaker.
  for (auto& entry : gehen)
    for (auto& sense : entry.senses) sense.order = order++;
  const auto ranked = rankSenses(sensesOf(gehen));
  ASSERT_EQ(ranked.size(), 4u);
  EXPECT_EQ(ranked[0]->glosses.front(), "go");
  EXPECT_EQ(ranked[1]->glosses.front(), "go");  // "leave, go" ordered plainest first
  EXPECT_EQ(ranked.back()->glosses.front(), "resort");
  // Scores work out to 15 for "go", 11 for "go, leave", 2 for "turn out" and -1 for "resort"; "go"
  // is not repeated from the second sense, so that sense adds "leave".
  EXPECT_EQ(shortMeaning(ranked), "go; leave; turn out");

  // Between numbered senses with no examples, the everyday short word wins over the order.
  std::vector<DictEntry> aller = {parseEntry(kAller)};
  // "go" scores 2.5 (one short word) against 2 for "fare", so sense 2 leads; the first sense gives
  // two glosses, "go, ride".
  EXPECT_EQ(shortMeaning(rankSenses(sensesOf(aller))), "go, ride; fare");
  std::vector<DictEntry> faire = {parseEntry(kFaire)};
  // Both senses score 2.5 and neither has its order set, so stable_sort keeps the parse order:
  // "do, act" then "get".
  EXPECT_EQ(shortMeaning(rankSenses(sensesOf(faire))), "do, act; get");
}

TEST(FreedictEntry, RareAndLabelledSensesSinkBelowPlainOnes) {
  // Scores: plain 2, labelled -4 (two non-rare labels and one note), archaic 0, rareInGloss -6
  // ('(' and the "rare" mark).
  Sense plain{{"house"}, {}, 0, 0, 0, 0};
  Sense labelled{{"volta bracket"}, {"ugs.", "mus."}, 0, 0, 1, 1};
  Sense archaic{{"abode"}, {"archaic"}, 3, 0, 0, 2};
  Sense rareInGloss{{"domicile (rare)"}, {}, 0, 0, 0, 3};
  const std::vector<const Sense*> all{&labelled, &archaic, &rareInGloss, &plain};
  const auto ranked = rankSenses(all);
  EXPECT_EQ(ranked.front(), &plain);
  EXPECT_GT(senseScore(plain, all), senseScore(archaic, all));
  EXPECT_GT(senseScore(plain, all), senseScore(rareInGloss, all));
  EXPECT_GT(senseScore(plain, all), senseScore(labelled, all));
}

TEST(FreedictEntry, ArticlesFollowGenderAndLanguage) {
  EXPECT_EQ(genderOf(parseEntry(kKind)), Gender::Neuter);
  EXPECT_EQ(genderOf(parseEntry("Zeit /tsˈaɪt/ <fem, n, sg>\ntime <n>\n")), Gender::Feminine);
  EXPECT_EQ(genderOf(parseEntry("cheval /ʃəval/ <n, masc>\nhorse\n")), Gender::Masculine);
  EXPECT_EQ(genderOf(parseEntry(kGehenGo)), Gender::None);
  struct Row {
    Gender gender;
    const char* language;
    const char* base;
    const char* article;
  } rows[] = {
      {Gender::Masculine, "de", "Tisch", "der"}, {Gender::Feminine, "de", "Zeit", "die"},
      {Gender::Neuter, "de", "Haus", "das"},     {Gender::Masculine, "fr", "cheval", "le"},
      {Gender::Feminine, "fr", "maison", "la"},  {Gender::Masculine, "fr", "arbre", "un"},
      {Gender::Feminine, "fr", "école", "une"},   {Gender::Feminine, "es", "casa", "f"},
      {Gender::None, "de", "gehen", ""},
  };
  // "arbre" and "école" start with a vowel, so they get the indefinite article; "es" has no
  // article rule and gets the letter.
  for (const auto& row : rows) EXPECT_EQ(genderArticle(row.gender, row.language, row.base), row.article) << row.base;
}

}  // namespace
}  // namespace orlavin::dict
