#include "core/dict/known_words.h"

#include <gtest/gtest.h>

#include <map>

namespace orlavin::dict {
namespace {

api::ReviewEntry saved(std::string id, std::string book, std::string word, std::optional<std::string> base) {
  api::ReviewEntry e;
  e.id = std::move(id);
  e.bookId = std::move(book);
  e.word = std::move(word);
  e.baseForm = std::move(base);
  e.language = "de";
  return e;
}

TEST(KnownWords, BaseKeysDropTheArticleAndTheCase) {
  const std::pair<const char*, const char*> rows[] = {
      {"das Haus", "haus"}, {"Die Zeit", "zeit"}, {"l'eau", "eau"}, {"l\xE2\x80\x99" "arbre", "arbre"},
      {"gehen", "gehen"},   {"le temps", "temps"}, {"derart", "derart"}, {"", ""},
  };
  for (const auto& [base, key] : rows) EXPECT_EQ(savedWordKey(base), key) << base;
}

TEST(KnownWords, APageWordRecallsAWordSavedInAnotherBookBySpellingOrLemma) {
  KnownWords known({
      saved("e1", "other", "Häuser", "das Haus"),
      saved("e2", "this", "ging", "gehen"),    // saved in the book being read: its own marks show it
      saved("e3", "other", "Baum", "der Baum"),
      saved("e4", "third", "gehen", "gehen"),  // the same lemma saved again elsewhere, later
  });
  const std::map<std::string, std::string> lemmas = {{"Hauses", "Haus"}, {"gingen", "gehen"}, {"ging", "gehen"}, {"Bäume", "Baum"}};
  int asked = 0;
  const KnownWords::Lemmatizer lemmaOf = [&](std::string_view word) -> std::optional<std::string> {
    ++asked;
    auto found = lemmas.find(std::string(word));
    return found == lemmas.end() ? std::nullopt : std::optional<std::string>(found->second);
  };
  const std::vector<std::string> page = {"Das", "Haus", "des", "Hauses", "gingen", "unter", "Bäume", "Haus", "ging"};
  auto marks = known.match(page, "this", lemmaOf);
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& [word, entry] : marks) got.emplace_back(word, entry->id);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                     {"Haus", "e1"}, {"Hauses", "e1"}, {"gingen", "e4"}, {"Bäume", "e3"}, {"ging", "e4"}}));

  // Lemmas are remembered: the same page again asks the dictionary nothing.
  const int first = asked;
  EXPECT_EQ(known.match(page, "this", lemmaOf).size(), marks.size());
  EXPECT_EQ(asked, first);
  // From the third book, its own entry is left out and the oldest other one recalled.
  auto fromThird = known.match(std::vector<std::string>{"gehen"}, "third", lemmaOf);
  ASSERT_EQ(fromThird.size(), 1u);
  EXPECT_EQ(fromThird[0].second->id, "e2");
  // Without a dictionary only spellings match ("ging" is saved only in this book).
  KnownWords plain({saved("e1", "other", "Häuser", "das Haus"), saved("e2", "this", "ging", "gehen")});
  auto spelled = plain.match(page, "this", {});
  ASSERT_EQ(spelled.size(), 1u);
  EXPECT_EQ(spelled[0].first, "Haus");
}

}  // namespace
}  // namespace orlavin::dict
