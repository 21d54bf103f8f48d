/*
 * Tests the two-index search engine through small books built with sentencesOf. They cover prefix
 * and typo matching, case and accent folding, and the order of strict hits before lenient ones
 * with their scores. They also check that a smaller maxHits gives the first results of a larger
 * one, that Chinese and Japanese queries find their words, that exported sections can be imported
 * back, and that damaged sections are refused. Each test builds its own engine, so no state is
 * shared between tests.
 */
#include "core/search/dual_search_engine.h"

#include <gtest/gtest.h>

#include "core/search/search_test_support.h"

namespace orlavin::search {
namespace {

using testing::sentencesOf;

// Builds an engine the way a book build does: create, add every sentence, then finishBuild to
// commit and merge. A failed step is reported through EXPECT, yet the engine is still returned.
std::unique_ptr<DualSearchEngine> engineWith(const std::vector<text::CachedSentence>& sentences,
                                             std::string language = "en") {
  auto engine = DualSearchEngine::create(std::move(language));
  EXPECT_TRUE(engine.ok()) << engine.error().message;
  for (const auto& s : sentences) EXPECT_TRUE((*engine)->add(s).ok());
  EXPECT_TRUE((*engine)->finishBuild().ok());
  return std::move(engine).value();
}

std::vector<int> indices(const std::vector<SearchMatch>& matches) {
  std::vector<int> out;
  for (const auto& m : matches) out.push_back(m.sentenceIdx);
  return out;
}

// Returns an empty list when the search fails, so the caller's checks fail with the error message
// instead of reading an error result.
std::vector<int> found(DualSearchEngine& engine, std::u16string_view query) {
  auto matches = engine.search(query);
  EXPECT_TRUE(matches.ok()) << matches.error().message;
  return matches.ok() ? indices(*matches) : std::vector<int>{};
}

bool contains(const std::vector<int>& v, int x) { return std::find(v.begin(), v.end(), x) != v.end(); }

const std::vector<std::string> kBook = {
    "They went walking along the shore.",     // 0
    "The whale rose near the ship.",          // 1
    "I like to walk in the morning.",         // 2
    "Nothing happened that day.",             // 3
    "Call me Ishmael.",                       // 4
    "Le café était fermé.",                   // 5
};

TEST(DualSearchEngine, PrefixAndTolerantIndexesFindNearForms) {
  auto engine = engineWith(sentencesOf(kBook));
  struct Row {
    const char16_t* query;
    int expected;
  };
  // Each row asks only that the expected sentence be among the hits, not that it be the only one
  // or the first, because both indexes add lenient hits.
  const Row rows[] = {
      {u"walk", 0},     // prefix: walking
      {u"walk", 2},
      {u"wlak", 2},     // two letters swapped
      {u"wale", 1},     // one inner letter missing (whale)
      {u"ishmal", 4},   // one inner letter missing
      {u"CAFE", 5},     // case and accents folded
      {u"ferme", 5},
  };
  for (const Row& row : rows) {
    EXPECT_TRUE(contains(found(*engine, row.query), row.expected)) << text::toUtf8(row.query);
  }
  // Sentence 3 holds no word that begins with "walk" or is near it, so neither index may return
  // it.
  EXPECT_FALSE(contains(found(*engine, u"walk"), 3));
  // A query made only of spaces yields no words, so the search returns nothing.
  EXPECT_TRUE(found(*engine, u"   ").empty());
  EXPECT_TRUE(found(*engine, u"zzzz").empty());
  // Words of the query language are searched as words.
  EXPECT_TRUE(found(*engine, u"NOT AND \"OR\" NEAR( walk*").size() >= 2);
}

TEST(DualSearchEngine, SentenceWithAllWordsRanksFirstAndScoresStrictBelowLenient) {
  // Three consecutive sentences each hold one of the words; sentence 5 holds both.
  auto engine = engineWith(sentencesOf({"The harpoon was sharp.", "A whale appeared.", "The harpoon flew.",
                                        "The sea was calm.", "Nothing at all.", "The whale took the harpoon."}));
  SearchStats stats;
  auto matches = engine->search(u"whale harpoon", kDefaultMaxHits, &stats);
  ASSERT_TRUE(matches.ok());
  ASSERT_FALSE(matches->empty());
  EXPECT_EQ(matches->front().sentenceIdx, 5);
  // The single strict hit sits at position 0, so its score is 0. Each lenient hit after it scores
  // kLenientScoreBase plus its position in the merged list, for example 1,000,001 at position 1.
  EXPECT_EQ(matches->front().score, 0);
  EXPECT_EQ(stats.tokenCount, 2);
  EXPECT_EQ(stats.strictHits, 1);
  for (std::size_t r = 1; r < matches->size(); ++r) EXPECT_EQ((*matches)[r].score, kLenientScoreBase + long(r));
  // Grouped, the run of three partial hits still comes after the sentence with both words.
  auto grouped = aggregateConsecutive(*matches);
  ASSERT_EQ(grouped.size(), 2u);
  EXPECT_EQ(grouped[0].firstSentenceIdx, 5);
  EXPECT_EQ(grouped[1].hitCount, 3);
  EXPECT_EQ(grouped[1].context, u"The harpoon was sharp. A whale appeared. The harpoon flew.");
}

TEST(DualSearchEngine, WordsCloseTogetherRankBeforeWordsFarApart) {
  // Both sentences hold both words, so both are strict hits. In sentence 1, "old" and "sea" are
  // within kProximityWindow tokens of each other, while in sentence 0 they are about a dozen
  // tokens apart, so sentence 1 comes first.
  auto engine = engineWith(sentencesOf({
      "Old man with a boat and many other things to list before the sea ends here.",
      "The old man sat by the sea.",
  }));
  auto matches = engine->search(u"old sea");
  ASSERT_TRUE(matches.ok());
  ASSERT_EQ(matches->size(), 2u);
  EXPECT_EQ(matches->front().sentenceIdx, 1);
}

TEST(DualSearchEngine, ResultsCarryTheKeptSentenceAndRespectMaxHits) {
  std::vector<std::string> many;
  for (int i = 0; i < 30; ++i) many.push_back("The sea number " + std::to_string(i) + ".");
  auto engine = engineWith(sentencesOf(many, 4));
  // Thirty sentences all hold "sea", so a limit of 10 must cut the list to exactly 10.
  auto matches = engine->search(u"sea", 10);
  ASSERT_TRUE(matches.ok());
  ASSERT_EQ(matches->size(), 10u);
  const SearchMatch& m = matches->front();
  const auto all = sentencesOf(many, 4);
  // A result's text, raw start and page come from the sentence kept by add, looked up by its
  // index.
  EXPECT_EQ(m.displayText, all[m.sentenceIdx].displayText);
  EXPECT_EQ(m.rawStart, all[m.sentenceIdx].rawStart);
  EXPECT_EQ(m.page, all[m.sentenceIdx].pageNumber);
  EXPECT_EQ(m.length, 0);
}

// A search with a small limit answers the first results of a search with a large one, with
// the same scores: the steps left out once the limit is reached could only have added hits
// that the merge drops.
TEST(DualSearchEngine, ASmallerLimitAnswersTheFirstResultsOfALargerOne) {
  std::vector<std::string> book;
  const char* words[] = {"sea", "ship", "whale", "shore", "seaman", "wahle"};
  for (int i = 0; i < 60; ++i) {
    // Because 7i+3 ≡ i+3 (mod 6), sentences with i % 6 == 2 hold "whale" then "wahle", and those
    // with i % 6 == 5 hold "wahle" then "whale". That makes 20 of the 60 sentences that hold the
    // near forms of "whael".
    book.push_back(std::string("The ") + words[i % 6] + " and the " + words[(i * 7 + 3) % 6] + " met at noon " +
                   std::to_string(i) + ".");
  }
  auto engine = engineWith(sentencesOf(book));
  // Near forms alone (no word begins with "whael") come in book order.
  auto nearForms = engine->search(u"whael", 200);
  ASSERT_TRUE(nearForms.ok()) << nearForms.error().message;
  // No word begins with "whael", so every hit comes from the lenient step, and the test expects
  // them in sentence order.
  EXPECT_EQ(nearForms->size(), 20u);
  EXPECT_TRUE(std::is_sorted(nearForms->begin(), nearForms->end(),
                             [](const SearchMatch& a, const SearchMatch& b) { return a.sentenceIdx < b.sentenceIdx; }));
  for (const char16_t* query : {u"sea", u"whale", u"sea ship", u"whale shore", u"the sea", u"wale", u"whael", u"sea noon"}) {
    auto all = engine->search(query, 200);
    ASSERT_TRUE(all.ok()) << all.error().message;
    ASSERT_FALSE(all->empty()) << text::toUtf8(query);
    // For each limit, the results must equal the first n results of the limit-200 search, index by
    // index and score by score, where n is the smaller of the limit and the full count.
    for (int limit : {1, 3, 10, 25, 40}) {
      auto few = engine->search(query, limit);
      ASSERT_TRUE(few.ok()) << few.error().message;
      const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(limit), all->size());
      ASSERT_EQ(few->size(), n) << text::toUtf8(query) << " limit " << limit;
      for (std::size_t i = 0; i < n; ++i) {
        EXPECT_EQ((*few)[i].sentenceIdx, (*all)[i].sentenceIdx) << text::toUtf8(query) << " limit " << limit;
        EXPECT_EQ((*few)[i].score, (*all)[i].score) << text::toUtf8(query) << " limit " << limit;
      }
    }
  }
}

TEST(DualSearchEngine, ChineseAndJapaneseQueriesFindTheirWords) {
  auto zh = engineWith(sentencesOf({"今天天气很好。", "我们学习中文。", "他喜欢喝茶。"}), "zh");
  EXPECT_EQ(found(*zh, u"中文"), std::vector<int>{1});
  EXPECT_TRUE(contains(found(*zh, u"喝茶"), 2));
  auto ja = engineWith(sentencesOf({"吾輩は猫である。", "名前はまだ無い。", "どこで生れたかとんと見当がつかぬ。"}), "ja");
  EXPECT_EQ(found(*ja, u"猫"), std::vector<int>{0});
  EXPECT_TRUE(contains(found(*ja, u"名前"), 1));
}

TEST(DualSearchEngine, ExportedSectionsRestoreTheSameIndex) {
  const auto sentences = sentencesOf(kBook);
  auto built = engineWith(sentences);
  auto sections = built->exportSections();
  ASSERT_TRUE(sections.ok()) << sections.error().message;
  // Every exported key must carry one of the two index prefixes; import relies on these prefixes
  // to pick its sections.
  for (const auto& [key, value] : *sections) {
    EXPECT_TRUE(key.starts_with("forward:") || key.starts_with("tolerant:")) << key;
  }
  auto restored = DualSearchEngine::create("en");
  ASSERT_TRUE(restored.ok());
  // An extra key without either prefix must be ignored rather than refused.
  SearchSections withForeignKey = *sections;
  withForeignKey["other:thing"] = "ignored";
  ASSERT_TRUE((*restored)->importSections(withForeignKey).ok());
  // Import restores only index rows, so the sentences must be hydrated before results can carry
  // their texts.
  for (const auto& s : sentences) (*restored)->hydrateSentence(s);
  for (const char16_t* q : {u"walk", u"wlak", u"whale ship", u"cafe", u"ishmal"}) {
    auto a = built->search(q);
    auto b = (*restored)->search(q);
    ASSERT_TRUE(a.ok() && b.ok());
    // The restored engine must give the same matches as the built one, in the same order and with
    // the same scores.
    EXPECT_EQ(*a, *b) << text::toUtf8(q);
  }
}

TEST(DualSearchEngine, DamagedSectionsAreRefusedAndTheEngineKeepsWorking) {
  auto built = engineWith(sentencesOf(kBook));
  auto good = built->exportSections();
  ASSERT_TRUE(good.ok());
  struct Row {
    const char* what;
    std::function<void(SearchSections&)> damage;
  };
  // Each row damages one copy of a good export in one way, and every one must make the import
  // fail.
  const Row rows[] = {
      {"missing section", [](SearchSections& s) { s.erase("tolerant:data"); }},
      {"unknown section", [](SearchSections& s) { s["forward:content"] = ""; }},
      {"malformed field", [](SearchSections& s) { s["forward:data"] += "x12\tb!!\n"; }},
      {"wrong field count", [](SearchSections& s) { s["forward:docsize"] += "i99\n"; }},
      {"garbage segment page",
       [](SearchSections& s) {
         // The last row holds a segment page: its bytes become 0xFF.
         std::string& data = s["forward:data"];
         // The export ends with a newline, so the search starts one character before it to find
         // where the last row begins.
         const auto lineStart = data.rfind('\n', data.size() - 2) + 1;
         // The field after the "\tb" marker holds the segment page; the offset skips the two
         // marker characters.
         const auto blob = data.find("\tb", lineStart) + 2;
         for (std::size_t i = blob; i + 1 < data.size(); ++i) data[i] = '/';
         // Drops the characters left over after whole groups of four, so the damaged field keeps a
         // length that is a multiple of four. For example, 10 characters before the final newline
         // lose their last 2.
         data.replace(data.size() - 1 - (data.size() - 1 - blob) % 4, (data.size() - 1 - blob) % 4, "");
       }},
  };
  for (const Row& row : rows) {
    SearchSections sections = *good;
    row.damage(sections);
    // Each damaged import is tried on a fresh engine, so one row's failure cannot affect the next.
    auto engine = DualSearchEngine::create("en");
    ASSERT_TRUE(engine.ok());
    EXPECT_FALSE((*engine)->importSections(sections).ok()) << row.what;
    // Still a usable (empty) engine: indexing and searching work.
    for (const auto& s : sentencesOf(kBook)) ASSERT_TRUE((*engine)->add(s).ok());
    EXPECT_TRUE(contains(found(**engine, u"walk"), 2)) << row.what;
  }
}

}  // namespace
}  // namespace orlavin::search
