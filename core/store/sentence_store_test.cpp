/*
 * Exercises SqliteSentenceStore against a temporary database. It covers the round trip of every
 * field, replacement by a second commit, duplicate and empty commits, page reads and boundaries,
 * deletion of one hash, rollback of a failed commit, a corrupt stored map and reopening. Synthetic
 * books come from book(). The fixture keeps its host so tests can run raw SQL on the same file.
 */
#include "core/store/sentence_store.h"

#include <gtest/gtest.h>

#include "core/store/store_test_support.h"

namespace orlavin {
namespace {

using testing::await;
using Sentence = SentenceStore::CachedSentence;
using Boundary = SentenceStore::PageBoundary;

// Sentences of `count` with `perPage` on each page; raw offsets advance by the text length.
std::vector<Sentence> book(const std::string& hash, int count, int perPage) {
  std::vector<Sentence> out;
  int raw = 0;
  for (int i = 0; i < count; ++i) {
    Sentence s;
    s.contentHash = hash;
    s.sentenceIdx = i;
    // Three sentences per paragraph; every tenth sentence is a chapter heading.
    s.paragraphIdx = i / 3;
    s.isChapterHeading = i % 10 == 0;
    s.rawStart = raw;
    // Two spaces, "Satz", a space, a letter cycling a to z and a full stop: 9 UTF-16 units, so
    // sentence 1 starts at raw 9.
    s.rawText = u"  Satz " + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) + u".";
    s.displayStart = raw;
    s.displayText = s.rawText.substr(2);
    // The display text drops the two leading spaces, so display unit k maps to raw unit k + 2.
    for (int k = 0; k < static_cast<int>(s.displayText.size()); ++k) s.displayToRaw.push_back(k + 2);
    // Pages start at 1: with perPage 4, sentences 0–3 are page 1.
    s.pageNumber = 1 + i / perPage;
    raw += static_cast<int>(s.rawText.size());
    out.push_back(std::move(s));
  }
  return out;
}

class SentenceStoreTest : public ::testing::Test {
 protected:
  TestDir dir;
  std::shared_ptr<SqliteHost> host = std::make_shared<SqliteHost>(dir.path() / "orlavin.db");
  SqliteSentenceStore store{host};
  // The font family contains quotes and a comma, so its text round trip is exercised too.
  const SentenceStore::LayoutKey layout{18, 536, 644, "\"Literata\", serif"};
};

TEST_F(SentenceStoreTest, CommitRoundTripsEveryField) {
  auto sentences = book("h", 7, 3);
  // Text beyond the basic plane and a map that skips raw units: offsets count UTF-16 units.
  sentences[4].rawText = u"Gr\u00FC\u00DFe \U0001F600 \u6587";
  sentences[4].displayText = u"Gr\u00FC\u00DFe \U0001F600";
  sentences[4].displayToRaw = {0, 1, 2, 3, 4, 5, 6, 7};
  await(store.commit("h", sentences, layout, 2, 7));

  EXPECT_EQ(await(store.getRealAll("h")), sentences);
  auto meta = await(store.getRealMeta("h"));
  ASSERT_TRUE(meta.has_value());
  // Seven sentences at three per page fill pages 1 to 3, hence totalPages 3.
  EXPECT_EQ(*meta, (SentenceStore::RealMeta{"h", 3, layout, 2, 7}));
  EXPECT_EQ(await(store.getRealSentence("h", 4)), sentences[4]);
  // Index 7 is one past the last of the seven sentences.
  EXPECT_EQ(await(store.getRealSentence("h", 7)), std::nullopt);
  EXPECT_EQ(await(store.getRealMeta("other")), std::nullopt);
}

TEST_F(SentenceStoreTest, SecondCommitWithFewerSentencesReplacesEverything) {
  await(store.commit("h", book("h", 30, 5), layout, 2, 7));
  auto fewer = book("h", 8, 4);
  const SentenceStore::LayoutKey wider{18, 800, 644, ""};
  await(store.commit("h", fewer, wider, 2, 7));

  EXPECT_EQ(await(store.getRealAll("h")), fewer);
  // The second layout replaces the first; 8 sentences at 4 per page give totalPages 2.
  EXPECT_EQ(*await(store.getRealMeta("h")), (SentenceStore::RealMeta{"h", 2, wider, 2, 7}));
  // Page 3 existed only in the first commit and must be gone.
  EXPECT_TRUE(await(store.getRealByPage("h", 3)).empty());
}

TEST_F(SentenceStoreTest, CommitEdgeCases) {
  // A repeated index keeps the later sentence; totalPages is the largest page, not the last.
  auto sentences = book("h", 4, 2);
  Sentence duplicate = sentences[1];
  duplicate.displayText = u"replaced";
  duplicate.displayToRaw = {};
  sentences.push_back(duplicate);
  std::swap(sentences[1], sentences[3]);  // page 2 arrives before page 1's second sentence
  await(store.commit("h", sentences, layout, 2, 7));
  auto stored = await(store.getRealAll("h"));
  // Five inputs but four rows: the later copy of index 1 replaced the earlier one.
  ASSERT_EQ(stored.size(), 4u);
  EXPECT_EQ(stored[1].displayText, u"replaced");
  EXPECT_EQ(await(store.getRealMeta("h"))->totalPages, 2);

  // An empty commit still creates a meta row, with totalPages 0 and no sentences.
  await(store.commit("empty", {}, layout, 2, 7));
  EXPECT_EQ(await(store.getRealMeta("empty"))->totalPages, 0);
  EXPECT_TRUE(await(store.getRealAll("empty")).empty());
}

TEST_F(SentenceStoreTest, PagesAndBoundaries) {
  auto sentences = book("h", 10, 4);  // pages 1: 0–3, 2: 4–7, 3: 8–9
  await(store.commit("h", sentences, layout, 2, 7));
  // A second hash in the table checks that page and boundary queries filter by hash.
  await(store.commit("other", book("other", 12, 2), layout, 2, 7));

  auto page2 = await(store.getRealByPage("h", 2));
  EXPECT_EQ(page2, std::vector<Sentence>(sentences.begin() + 4, sentences.begin() + 8));
  EXPECT_TRUE(await(store.getRealByPage("h", 4)).empty());
  // Page 0 never exists, since pages are numbered from 1.
  EXPECT_TRUE(await(store.getRealByPage("h", 0)).empty());

  EXPECT_EQ(await(store.getPageBoundaries("h")),
            (std::vector<Boundary>{
                {1, 0, sentences[0].rawStart}, {2, 4, sentences[4].rawStart}, {3, 8, sentences[8].rawStart}}));
  EXPECT_TRUE(await(store.getPageBoundaries("missing")).empty());
}

TEST_F(SentenceStoreTest, DeleteAllRemovesOnlyThatText) {
  await(store.commit("h", book("h", 5, 2), layout, 2, 7));
  await(store.commit("kept", book("kept", 5, 2), layout, 2, 7));
  await(store.deleteAll("h"));
  EXPECT_TRUE(await(store.getRealAll("h")).empty());
  EXPECT_EQ(await(store.getRealMeta("h")), std::nullopt);
  EXPECT_EQ(await(store.getRealAll("kept")).size(), 5u);
  EXPECT_TRUE(await(store.getRealMeta("kept")).has_value());
}

TEST_F(SentenceStoreTest, FailedCommitKeepsThePreviousState) {
  auto original = book("h", 6, 3);
  await(store.commit("h", original, layout, 2, 7));
  // A trigger makes the insert of one sentence fail halfway through the new commit.
  await(
      host->exec("CREATE TRIGGER refuse BEFORE INSERT ON sentences_real WHEN NEW.sentence_idx = 2 "
                 "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  // runBlocking hands back the Result itself, so the expected failure can be checked.
  auto failed = runBlocking(store.commit("h", book("h", 4, 1), layout, 2, 7));
  EXPECT_FALSE(failed.ok());
  // The rollback keeps the six original sentences and their meta row: six at three per page give
  // totalPages 2.
  EXPECT_EQ(await(store.getRealAll("h")), original);
  EXPECT_EQ(await(store.getRealMeta("h"))->totalPages, 2);
}

TEST_F(SentenceStoreTest, MalformedStoredMapIsAnError) {
  await(store.commit("h", book("h", 2, 2), layout, 2, 7));
  // Corrupts the stored map of sentence 1 only.
  await(host->exec("UPDATE sentences_real SET display_to_raw = 'not json' WHERE sentence_idx = 1"));
  EXPECT_FALSE(runBlocking(store.getRealAll("h")).ok());
  // Sentence 0's own row still decodes; only reads that include sentence 1 fail.
  EXPECT_TRUE(runBlocking(store.getRealSentence("h", 0)).ok());
}

// Each host is destroyed before the next one opens, so the data must come back from the file
// itself.
TEST(SentenceStore, SurvivesReopening) {
  TestDir dir;
  auto sentences = book("h", 9, 4);
  const SentenceStore::LayoutKey layout{16, 500, 600, ""};
  {
    SqliteSentenceStore store(std::make_shared<SqliteHost>(dir.path() / "orlavin.db"));
    await(store.commit("h", sentences, layout, 2, 7));
  }
  SqliteSentenceStore reopened(std::make_shared<SqliteHost>(dir.path() / "orlavin.db"));
  EXPECT_EQ(await(reopened.getRealAll("h")), sentences);
  EXPECT_EQ(await(reopened.getRealMeta("h"))->layoutKey, layout);
}

}  // namespace
}  // namespace orlavin
