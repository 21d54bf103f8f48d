/*
 * Tests the vocabulary operations against a small laid-out book built in memory. They cover which
 * entries a page shows, how text splits into word tokens, and the three tiers that place an old
 * entry. They also cover the repair, which writes the offsets it finds through a recording patch
 * function, chapter and jump-page resolution with and without a current layout, grouping by part
 * of speech, and seeding a SQLite dictionary cache. Several tests are tables of rows checked in
 * one loop, with each row's name or input streamed into the failure message.
 */
#include "core/study/vocabulary_ops.h"

#include <gtest/gtest.h>

#include <map>

#include "core/store/dict_cache.h"
#include "core/store/store_test_support.h"
#include "core/text/text_chars.h"

namespace orlavin::study {
namespace {

using orlavin::testing::await;

// A small laid-out book whose raw text differs from what the page shows: each sentence's raw
// text carries a two-unit marker ("* ") that the display drops, so a display position used as
// a raw offset is off by two (plus the markers of the sentences before).
struct Book {
  std::vector<text::CachedSentence> sentences;
  // The last value of each entry is the sentence index its chapter starts at, as the chapter rows
  // bear out: "Chapter Two" starts at sentence 4, its own heading.
  std::vector<text::TocEntry> toc = {{"Chapter One", 1, 0}, {"Chapter Two", 1, 4}};

  Book() {
    const std::pair<std::u16string, int> lines[] = {
        {u"Chapter One ", 1},
        {u"The old man walked to the harbour at dawn. ", 1},
        {u"He\u2019d never seen the sea so calm before. ", 2},
        {u"A gull cried over the water. ", 3},
        {u"Chapter Two ", 5},
        {u"Later the gull returned with its friends. ", 6},
        {u"The harbour was quiet again. ", 9},
        {u"Nobody saw the lighthouse keeper that night.", 10},
    };
    // Raw and display positions advance separately: raw by the marker-lengthened text, display by
    // the shown text. Sentence 0's raw text "* Chapter One " is 14 units, so sentence 1 starts at
    // raw 14 but display 12.
    int raw = 0;
    int display = 0;
    int idx = 0;
    for (const auto& [shown, page] : lines) {
      text::CachedSentence s;
      s.sentenceIdx = idx++;
      s.paragraphIdx = s.sentenceIdx;
      s.pageNumber = page;
      s.rawStart = raw;
      s.displayStart = display;
      s.rawText = u"* " + shown;
      s.displayText = shown;
      // Each display unit k maps to raw k + 2, just past the sentence's marker.
      for (int k = 0; k < static_cast<int>(shown.size()); ++k) s.displayToRaw.push_back(k + 2);
      raw += static_cast<int>(s.rawText.size());
      display += static_cast<int>(shown.size());
      sentences.push_back(std::move(s));
    }
  }

  // The raw offset of `needle` as shown in sentence `idx`.
  int rawOf(int idx, std::u16string_view needle) const {
    const auto& s = sentences.at(static_cast<std::size_t>(idx));
    const auto at = s.displayText.find(needle);
    EXPECT_NE(at, std::u16string::npos);
    // A sentence's first display unit maps to the start of its raw text, marker included.
    if (at == 0) return s.rawStart;
    // Past the first unit the marker's two units are added: "old" at display position 4 of
    // sentence 1 gives 14 + 2 + 4 = 20.
    return s.rawStart + 2 + static_cast<int>(at);
  }
};

// Builds an entry on page 1 by default. Leaving rawStart empty makes it an old entry that the
// locate tiers and the repair must place.
VocabularyEntry entry(std::string id, std::string word, int page = 1, std::optional<std::string> context = {},
                      std::optional<int> rawStart = {}) {
  VocabularyEntry e;
  e.id = std::move(id);
  e.word = std::move(word);
  e.page = page;
  e.context = std::move(context);
  e.rawStart = rawStart;
  e.language = "en";
  return e;
}

// The ids in list order, so a comparison checks both which entries came back and their order.
std::vector<std::string> idsOf(const std::vector<VocabularyEntry>& entries) {
  std::vector<std::string> ids;
  for (const auto& e : entries) ids.push_back(e.id);
  return ids;
}

TEST(VocabularyOps, PageEntriesAreThoseWhoseWordOccursOnThePageLetterCaseAside) {
  // Entry 4's empty word would match any page as a substring, so it checks that an empty word is
  // never on a page. "ÜBER" against "über" checks lower-casing beyond ASCII. Results follow the
  // list order, not the order on the page.
  const std::vector<VocabularyEntry> entries = {entry("1", "an"), entry("2", "Hund"), entry("3", "Katze"),
                                                entry("4", ""), entry("5", "ÜBER")};
  struct Row {
    std::u16string page;
    std::vector<std::string> expected;
  } rows[] = {
      {u"Der hund will nicht.", {"2"}},
      {u"I want an apple.", {"1"}},              // a word inside another word counts as on the page
      {u"Wanted: über alles. HUND", {"1", "2", "5"}},
      {u"Nichts davon.", {}},
      {u"", {}},                                // an empty page shows no entries
  };
  for (const auto& row : rows) {
    EXPECT_EQ(idsOf(filterPageEntries(entries, row.page)), row.expected) << text::toUtf8(row.page);
  }
}

TEST(VocabularyOps, WordTokensJoinAcrossInnerApostrophesAndKeepTheirPositions) {
  // Offsets count UTF-16 units, and each combining accent is one unit inside its token, so the
  // second token spans 6 to 12 and "42" starts at 15. The quote before "quoted" and the one after
  // "don't" are not inner, so they are dropped: "quoted" starts at 31, one past its quote. The ’
  // of the first token comes back as '.
  const std::u16string line = u"L\u2019eau d'e\u0301te\u0301, 42 rock'n'roll 'quoted' don't'";
  std::vector<std::pair<std::u16string, int>> got;
  for (const auto& t : wordTokens(line)) got.emplace_back(t.text, t.start);
  const std::vector<std::pair<std::u16string, int>> expected = {
      {u"l'eau", 0}, {u"d'e\u0301te\u0301", 6}, {u"42", 15}, {u"rock'n'roll", 18}, {u"quoted", 31}, {u"don't", 39}};
  EXPECT_EQ(got, expected);
}

TEST(VocabularyOps, AnOldEntryIsLocatedByContextThenTokenRunThenItsWordNearItsPage) {
  const Book book;
  // Row c: the context's tokens share never–seen–the–sea, a run of 4, with sentence 2, so the
  // entry lands on "never". Row d fails verbatim (capital H and ’), but its three tokens are
  // exactly the minimum run. Row e: "gull" first appears in sentence 3 on page 3, which is 3 from
  // the stored page 6, so sentence 5 on page 6 wins. Row f: "harbour" first appears on page 1, but
  // sentence 6 on page 9 is within 2.
  struct Row {
    const char* name;
    VocabularyEntry entry;
    std::optional<int> expected;
  } rows[] = {
      {"the context verbatim", entry("a", "gull", 1, "A gull cried over the water."), book.rawOf(3, u"A gull")},
      {"a context inside one sentence", entry("b", "gull", 1, "cried over"), book.rawOf(3, u"cried")},
      // Punctuation, letter case and the other apostrophe differ; four tokens in a row match.
      {"the longest token run", entry("c", "sea", 1, "Yesterday - NEVER seen the sea!! Wow."), book.rawOf(2, u"never")},
      {"a typographic apostrophe read as a plain one", entry("d", "sea", 1, "he'd never seen"), book.rawOf(2, u"He")},
      // Two shared tokens are not enough; the word then wins on the page nearest its own.
      {"a short run falls back to the word", entry("e", "gull", 6, "the water, said nobody"), book.rawOf(5, u"gull")},
      {"the word near its page before an earlier one", entry("f", "HARBOUR", 9), book.rawOf(6, u"harbour")},
      {"the word only far from its page", entry("g", "lighthouse", 1), book.rawOf(7, u"lighthouse")},
      {"a word that is nowhere", entry("h", "whale", 1, "no such words here at all"), std::nullopt},
      {"neither word nor context", entry("i", "", 1), std::nullopt},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(locateLegacyEntry(row.entry, book.sentences), row.expected) << row.name;
  }
}

TEST(VocabularyOps, TheRepairPatchesOnlyEntriesWithoutOffsetAndKeepsThoseThatFailWithout) {
  const Book book;
  auto sentences = std::make_shared<const std::vector<text::CachedSentence>>(book.sentences);
  // "kept" already has offset 7 and must never reach the patch. "nowhere" is not found, so it is
  // not patched. "refused" is found, but its patch fails.
  std::vector<VocabularyEntry> entries = {entry("kept", "gull", 3, {}, 7), entry("found", "gull", 3),
                                          entry("nowhere", "whale", 1), entry("refused", "harbour", 9)};
  std::vector<std::pair<std::string, int>> patched;
  // Records each call in order and fails only for "refused", so the test can check both the order
  // of patches and that a failed patch leaves no offset.
  PatchRawStart patch = [&](std::string id, int rawStart) -> asio::awaitable<Result<void>> {
    patched.emplace_back(id, rawStart);
    if (id == "refused") co_return Error::http(500, "", "refused");
    co_return success();
  };
  // The list is passed as a copy, so the shouldBackfillVocab checks below still see the entries
  // without offset.
  const auto repaired = runBlocking(backfillLegacyVocabEntries(entries, sentences, patch));

  const std::vector<std::pair<std::string, int>> expectedPatches = {{"found", book.rawOf(3, u"gull")},
                                                                    {"refused", book.rawOf(6, u"harbour")}};
  EXPECT_EQ(patched, expectedPatches);
  ASSERT_EQ(idsOf(repaired), (std::vector<std::string>{"kept", "found", "nowhere", "refused"}));
  EXPECT_EQ(repaired[0].rawStart, 7);
  EXPECT_EQ(repaired[1].rawStart, book.rawOf(3, u"gull"));
  EXPECT_EQ(repaired[2].rawStart, std::nullopt);
  EXPECT_EQ(repaired[3].rawStart, std::nullopt) << "an offset the store refused is not shown as repaired";

  // The fields are, in order: not yet run, pagination ready, sentences readable.
  const BackfillState ready{false, true, true};
  EXPECT_TRUE(shouldBackfillVocab(ready, entries));
  EXPECT_FALSE(shouldBackfillVocab({true, true, true}, entries)) << "once per reader";
  EXPECT_FALSE(shouldBackfillVocab({false, false, true}, entries)) << "only on a finished layout";
  // A list whose only entry already has an offset needs no repair.
  EXPECT_FALSE(shouldBackfillVocab(ready, std::vector<VocabularyEntry>{entry("kept", "gull", 3, {}, 7)}));
  EXPECT_FALSE(shouldBackfillVocab(ready, std::vector<VocabularyEntry>{}));
}

TEST(VocabularyOps, ChapterAndJumpPageFollowTheSentenceHoldingTheOffset) {
  // Every entry stores page 7, which no sentence has, so a 7 in the results shows that the stored
  // page was used.
  const Book book;
  const std::vector<text::TocEntry> noToc;
  // Its only chapter starts at sentence 4, so an entry in sentence 2 has no chapter before it.
  const std::vector<text::TocEntry> lateToc = {{"Chapter Two", 1, 4}};
  // The current layout puts sentences 0–2 on page 1 and 3–7 on page 2.
  const layout::PageIndex relaid{{{1, 0, 0}, {2, 3, book.sentences[3].rawStart}}};
  struct Row {
    const char* name;
    VocabularyEntry entry;
    const std::vector<text::TocEntry>* toc;
    std::optional<std::string> chapter;
    int jumpPage;
    int jumpPageRelaid;
  } rows[] = {
      {"in the first chapter", entry("a", "sea", 7, {}, book.rawOf(2, u"sea")), &book.toc, "Chapter One", 2, 1},
      {"in the second chapter", entry("b", "harbour", 7, {}, book.rawOf(6, u"harbour")), &book.toc, "Chapter Two", 9, 2},
      {"on the heading itself", entry("c", "Two", 7, {}, book.rawOf(4, u"Two")), &book.toc, "Chapter Two", 5, 2},
      {"without offset", entry("d", "sea", 7), &book.toc, std::nullopt, 7, 7},
      {"with an offset past the text", entry("e", "sea", 7, {}, 100000), &book.toc, std::nullopt, 7, 7},
      {"without table of contents", entry("f", "sea", 7, {}, book.rawOf(2, u"sea")), &noToc, std::nullopt, 2, 1},
      {"before the first chapter", entry("g", "sea", 7, {}, book.rawOf(2, u"sea")), &lateToc, std::nullopt, 2, 1},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(resolveVocabChapter(row.entry, book.sentences, *row.toc), row.chapter) << row.name;
    EXPECT_EQ(resolveVocabJumpPage(row.entry, book.sentences), row.jumpPage) << row.name;
    EXPECT_EQ(resolveVocabJumpPage(row.entry, book.sentences, &relaid), row.jumpPageRelaid) << row.name;
  }
  // With no sentences, nothing can be derived from the offset: there is no chapter, and the stored
  // page 7 is returned.
  EXPECT_EQ(resolveVocabChapter(entry("h", "sea", 7, {}, book.rawOf(2, u"sea")), {}, book.toc), std::nullopt);
  EXPECT_EQ(resolveVocabJumpPage(entry("h", "sea", 7, {}, book.rawOf(2, u"sea")), {}), 7);
}

TEST(VocabularyOps, GroupsFollowTheDisplayOrderAndOtherCategoriesJoinOther) {
  auto withCategory = [](std::string id, std::optional<std::string> category) {
    VocabularyEntry e = entry(std::move(id), "w");
    e.posCategory = std::move(category);
    return e;
  };
  // "particle", "xyz" and a missing category join "other" in list order alongside "o1". "Proper
  // Noun" is read as noun, so n2 follows n1.
  const std::vector<VocabularyEntry> entries = {
      withCategory("n1", "noun"),     withCategory("p1", "particle"), withCategory("v1", "verb"),
      withCategory("x1", "xyz"),      withCategory("m1", std::nullopt), withCategory("n2", "Proper Noun"),
      withCategory("o1", "other"),    withCategory("a1", "adjective"), withCategory("v2", "verb"),
  };
  std::vector<std::pair<std::string, std::vector<std::string>>> got;
  std::size_t shown = 0;
  for (const auto& group : groupByPOS(entries)) {
    got.emplace_back(group.category, idsOf(group.entries));
    shown += group.entries.size();
  }
  const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
      {"verb", {"v1", "v2"}},
      {"noun", {"n1", "n2"}},
      {"adjective", {"a1"}},
      {"other", {"p1", "x1", "m1", "o1"}},
  };
  EXPECT_EQ(got, expected);
  EXPECT_EQ(shown, entries.size()) << "every counted entry is shown in some section";
  EXPECT_TRUE(groupByPOS(std::vector<VocabularyEntry>{}).empty());
}

TEST(VocabularyOps, SeedingWritesBaseFormsWithoutArticleAndKeepsCachedEntries) {
  TestDir dir;
  auto cache = std::make_shared<SqliteDictCache>(std::make_shared<SqliteHost>(dir.path() / "orlavin.db"));
  const nlohmann::json lookedUp = {{"word", "Hund"}, {"base", "Hund"}, {"pos", "noun"}, {"posCategory", "noun"},
                                   {"meaning", "hound, as looked up"}};
  // Stored under lower-case "hund", yet the later get for "Hund" finds it. Seeding "Hund"
  // therefore hits a key the cache already holds and must leave this look-up in place.
  await(cache->set("hund", "de", "en", lookedUp));

  auto noun = [](std::string word, std::string base, std::string gender, std::string meaning, std::string language) {
    VocabularyEntry e = entry(word, word);
    e.baseForm = std::move(base);
    e.meaning = std::move(meaning);
    e.language = std::move(language);
    e.pos = "noun";
    e.posCategory = "noun";
    e.nounInfo = {{"gender", gender}, {"plural", ""}};
    return e;
  };
  VocabularyEntry plain = entry("laufen", "laufen");
  plain.language = "de";
  plain.meaning = "to run";
  VocabularyEntry noMeaning = entry("gehen", "gehen");
  noMeaning.language = "de";
  // The base forms carry articles: "der Hund" and "die Katze" with a space, "l'eau" with an
  // apostrophe and no space. "plain" has no category, and "noMeaning" has no meaning.
  std::vector<VocabularyEntry> entries = {noun("Hund", "der Hund", "der", "dog", "de"),
                                          noun("Katzen", "die Katze", "die", "cat", "de"),
                                          noun("eau", "l'eau", "l'", "water", "fr"), plain, noMeaning};
  // The void seeding awaitable is awaited inside a coroutine that returns 0, and runBlocking runs
  // that coroutine.
  runBlocking([](auto seeding) -> asio::awaitable<int> {
    co_await std::move(seeding);
    co_return 0;
  }(seedLookupCache(cache, entries, "en")));

  auto cached = [&](const std::string& word, const std::string& language) {
    return await(cache->get(word, language, "en"));
  };
  EXPECT_EQ(cached("Hund", "de"), lookedUp) << "a key the cache holds keeps its entry";
  // The cached word is the entry's word, not its base: "Katzen" is stored with base "Katze", and
  // "laufen", which has no category, gets "other".
  struct Row {
    const char* word;
    const char* language;
    const char* base;
    const char* posCategory;
  } rows[] = {{"Katzen", "de", "Katze", "noun"}, {"eau", "fr", "eau", "noun"}, {"laufen", "de", "laufen", "other"}};
  for (const auto& row : rows) {
    auto got = cached(row.word, row.language);
    ASSERT_TRUE(got) << row.word;
    const auto annotation = got->get<bridge::WordAnnotation>();
    EXPECT_EQ(annotation.base, row.base) << row.word;
    EXPECT_EQ(annotation.posCategory, row.posCategory) << row.word;
    EXPECT_EQ(annotation.word, row.word);
  }
  EXPECT_EQ(cached("gehen", "de"), std::nullopt) << "an entry without meaning is not a look-up";
  EXPECT_EQ(cached("Katzen", "de")->at("nounInfo").at("gender"), "die");
}

}  // namespace
}  // namespace orlavin::study
