/*
 * Exercises the sentence cache against a real SQLite store in a temporary directory, wrapped so
 * that its commit can be forced to fail. Each test opens a service on one content hash through
 * open, which runs init to completion, and drives appends, commits and waits by running or
 * spawning the service's coroutines on the test loop. storeDirectly writes the five-sentence book
 * straight to the store with a chosen pagination version, so a stored pagination exists before a
 * service opens.
 */
#include "core/layout/sentence_cache.h"

#include <gtest/gtest.h>

#include "core/base/test_dir.h"
#include "core/layout/layout_test_support.h"
#include "core/layout/layout_versions.h"
#include "core/store/sentence_store.h"

namespace orlavin::layout {
namespace {

using testing::cached;
using testing::Loop;
using testing::ok;
using testing::SentenceShape;

// The SQLite store, with a commit that can be made to fail.
class FlakyStore final : public SentenceStore {
 public:
  explicit FlakyStore(std::shared_ptr<SqliteHost> host) : inner_(std::move(host)) {}
  // While set, commit fails with a fixed message before reaching the inner store, so the stored
  // rows stay exactly as they were.
  bool failCommit = false;

  asio::awaitable<Result<void>> commit(std::string h, std::vector<CachedSentence> s, LayoutKey k, int sv,
                                       int pv) override {
    if (failCommit) co_return Error::of("disk I/O error");
    auto op = inner_.commit(std::move(h), std::move(s), std::move(k), sv, pv);
    co_return co_await std::move(op);
  }
  // Every call other than commit goes straight to the SQLite store.
  asio::awaitable<Result<std::optional<RealMeta>>> getRealMeta(std::string h) override { return inner_.getRealMeta(std::move(h)); }
  asio::awaitable<Result<std::vector<CachedSentence>>> getRealAll(std::string h) override { return inner_.getRealAll(std::move(h)); }
  asio::awaitable<Result<std::vector<CachedSentence>>> getRealByPage(std::string h, int p) override {
    return inner_.getRealByPage(std::move(h), p);
  }
  asio::awaitable<Result<std::optional<CachedSentence>>> getRealSentence(std::string h, int i) override {
    return inner_.getRealSentence(std::move(h), i);
  }
  asio::awaitable<Result<std::vector<PageBoundary>>> getPageBoundaries(std::string h) override {
    return inner_.getPageBoundaries(std::move(h));
  }
  asio::awaitable<Result<void>> deleteAll(std::string h) override { return inner_.deleteAll(std::move(h)); }

 private:
  SqliteSentenceStore inner_;
};

class SentenceCacheTest : public ::testing::Test {
 protected:
  TestDir dir;
  std::shared_ptr<SqliteHost> host = std::make_shared<SqliteHost>(dir.path() / "orlavin.db");
  std::shared_ptr<FlakyStore> store = std::make_shared<FlakyStore>(host);
  Loop loop;
  // The key every commit in these tests uses unless a test picks another; getCurrentLayoutKey is
  // compared against it whole.
  const LayoutKey layout{18, 536, 644, "\"Literata\", serif"};
  // Five sentences on pages 1, 1, 2, 3, 3.
  std::vector<text::CachedSentence> book =
      cached({{u"One. "}, {u"Two. "}, {u"Three. ", 1}, {u"Four. ", 2}, {u"Five.", 2}}, {1, 1, 2, 3, 3}, "h");

  // Every service shares the one store, so a second open sees what an earlier service committed.
  std::shared_ptr<SentenceCacheService> open() {
    auto service = std::make_shared<SentenceCacheService>(store, "h");
    ok(loop.run(service->init()));
    return service;
  }
  // Runs the task to completion and returns its error message, or a fixed marker on success, so
  // expectations compare messages directly.
  std::string failure(auto task) {
    auto result = loop.run(std::move(task));
    return result.ok() ? "(no failure)" : result.error().message;
  }
  // Bypasses the service, so a pagination of any version can be in the store before init runs.
  void storeDirectly(int paginationVersion) {
    std::vector<SentenceStore::CachedSentence> rows;
    for (const auto& s : book) rows.push_back(toStoreSentence(s));
    ok(loop.run(store->commit("h", rows, layout, kSanitizerVersion, paginationVersion)));
  }
};

// Before any append, every read fails; the two whole-book reads fail because of the state, not
// missing data. After three appends, page 1 holds sentences 0 and 1, while page 3 still has none.
TEST_F(SentenceCacheTest, BuildingServesComputedPagesAndNamesWhatIsMissing) {
  auto cache = open();
  EXPECT_EQ(cache->state(), CacheState::Building);
  EXPECT_EQ(failure(cache->getPage(1)), "sentenceCache: page 1 not yet computed");
  EXPECT_EQ(failure(cache->getSentenceByIdx(0)), "sentenceCache: sentence 0 not yet computed");
  EXPECT_EQ(failure(cache->getAllSentences()), "sentenceCache: getAllSentences requires cache state ready");
  EXPECT_EQ(failure(cache->getPageBoundaries()), "sentenceCache: getPageBoundaries requires cache state ready");

  std::vector<int> heard;
  auto sub = cache->onSentenceAppended([&](const text::CachedSentence& s) { heard.push_back(s.sentenceIdx); });
  for (int i = 0; i < 3; ++i) cache->appendSentence(book[static_cast<std::size_t>(i)]);
  EXPECT_EQ(heard, (std::vector<int>{0, 1, 2}));
  auto page1 = ok(loop.run(cache->getPage(1)));
  EXPECT_EQ(page1.displayText, u"One. Two. ");
  EXPECT_EQ(ok(loop.run(cache->getSentenceByIdx(2))).displayText, u"Three. ");
  EXPECT_EQ(failure(cache->getPage(3)), "sentenceCache: page 3 not yet computed");
}

// Sentences 0 to 2 fill pages 1, 1 and 2. Appending sentence 3, the first of page 3, releases page
// 2 with only its one sentence. Page 3 stays pending even after both of its sentences arrive,
// because no later page follows, until the commit turns the cache ready.
TEST_F(SentenceCacheTest, WaitsEndWhenALaterPageArrivesOrTheCacheBecomesReady) {
  auto cache = open();
  for (int i = 0; i < 3; ++i) cache->appendSentence(book[static_cast<std::size_t>(i)]);
  // Page 2 is the last computed so far: it may still grow, so its wait goes on.
  auto page2 = loop.spawn(cache->awaitPage(2));
  auto page3 = loop.spawn(cache->awaitPage(3));
  auto sentence4 = loop.spawn(cache->awaitSentence(4));
  auto ready = loop.spawn(cache->awaitReady());
  loop.poll();
  EXPECT_FALSE(page2->has_value());

  cache->appendSentence(book[3]);
  loop.runUntil([&] { return page2->has_value(); });
  EXPECT_EQ(ok(std::move(**page2)).displayText, u"Three. ");
  EXPECT_FALSE(page3->has_value());
  EXPECT_FALSE(sentence4->has_value());

  cache->appendSentence(book[4]);
  // Sentence 4 is released by its own append, while page 3, which it completes, keeps waiting.
  loop.runUntil([&] { return sentence4->has_value(); });
  EXPECT_EQ(ok(std::move(**sentence4)).displayText, u"Five.");
  EXPECT_FALSE(page3->has_value());

  ok(loop.run(cache->notifyComputeComplete(3, layout)));
  loop.runUntil([&] { return page3->has_value() && ready->has_value(); });
  EXPECT_EQ(ok(std::move(**page3)).displayText, u"Four. Five.");
  EXPECT_TRUE(ready->has_value());
}

// The only state change heard is the commit's switch to ready. Sentence 9 and page 4 lie outside
// the five-sentence, three-page book, so both fail on the store side.
TEST_F(SentenceCacheTest, CommittedPaginationIsServedFromTheStoreAndReopensReady) {
  auto cache = open();
  std::vector<CacheState> states;
  auto sub = cache->onStateChanged([&](const CacheState& s) { states.push_back(s); });
  for (const auto& s : book) cache->appendSentence(s);
  ok(loop.run(cache->notifyComputeComplete(3, layout)));
  EXPECT_EQ(states, std::vector<CacheState>{CacheState::Ready});
  EXPECT_EQ(cache->totalPages(), 3);
  EXPECT_EQ(cache->buildingSize(), 0u);
  EXPECT_EQ(cache->getCurrentLayoutKey(), layout);
  EXPECT_EQ(failure(cache->getSentenceByIdx(9)), "sentenceCache: sentence 9 not in real store");
  EXPECT_EQ(failure(cache->getPage(4)), "buildPage: empty sentence list for page 4");

  // A second service on the same hash finds the committed meta and starts ready without any
  // appends.
  auto reopened = open();
  EXPECT_EQ(reopened->state(), CacheState::Ready);
  EXPECT_EQ(reopened->totalPages(), 3);
  EXPECT_EQ(reopened->getCurrentLayoutKey(), layout);
  EXPECT_EQ(ok(loop.run(reopened->getPage(3))).displayText, u"Four. Five.");
  // The three values per page match page number, first sentence index and the display-text length
  // before it. For example, "One. Two. " is 10 units, so page 2 starts at sentence 2, offset 10;
  // adding "Three. " (7) puts page 3 at sentence 3, offset 17.
  EXPECT_EQ(ok(loop.run(reopened->getPageBoundaries())).pages,
            (std::vector<PageBoundary>{{1, 0, 0}, {2, 2, 10}, {3, 3, 17}}));
  EXPECT_EQ(ok(loop.run(reopened->getAllSentences())).size(), 5u);
}

// A stored pagination one version behind is deleted by init, leaving neither meta nor rows and the
// cache building.
TEST_F(SentenceCacheTest, PaginationOfAnOlderVersionIsDeletedAtOpening) {
  storeDirectly(kPaginationVersion - 1);
  auto cache = open();
  EXPECT_EQ(cache->state(), CacheState::Building);
  EXPECT_EQ(cache->getCurrentLayoutKey(), std::nullopt);
  EXPECT_EQ(ok(loop.run(store->getRealMeta("h"))), std::nullopt);
  EXPECT_TRUE(ok(loop.run(store->getRealAll("h"))).empty());
}

// Repaginating empties the building map, so page 1 is not served from memory even though the store
// still holds it.
TEST_F(SentenceCacheTest, RepaginationKeepsTheStoredRowsUntilItsCommit) {
  storeDirectly(kPaginationVersion);
  auto cache = open();
  ASSERT_EQ(cache->state(), CacheState::Ready);
  cache->markRepaginating();
  EXPECT_EQ(cache->state(), CacheState::Building);
  EXPECT_EQ(failure(cache->getPage(1)), "sentenceCache: page 1 not yet computed");
  // One page now: the stored rows keep their old pages until the commit.
  for (auto s : book) {
    s.pageNumber = 1;
    cache->appendSentence(s);
  }
  EXPECT_EQ(ok(loop.run(store->getRealByPage("h", 3))).size(), 2u);

  const LayoutKey bigger{24, 536, 644, ""};
  store->failCommit = true;
  // The failed commit leaves the state building and the stored rows on their old pages.
  EXPECT_EQ(failure(cache->notifyComputeComplete(1, bigger)), "disk I/O error");
  EXPECT_EQ(cache->state(), CacheState::Building);
  EXPECT_EQ(ok(loop.run(store->getRealByPage("h", 3))).size(), 2u);

  store->failCommit = false;
  // The retry commits from the same building map, which the failure did not clear, and the store's
  // total becomes 1.
  ok(loop.run(cache->notifyComputeComplete(1, bigger)));
  EXPECT_EQ(cache->getCurrentLayoutKey(), bigger);
  EXPECT_EQ(ok(loop.run(cache->getPage(1))).sentences.size(), 5u);
  EXPECT_EQ(ok(loop.run(store->getRealMeta("h")))->totalPages, 1);
}

// Both pending waits end once close runs: the page wait with the closed message, and the ready
// wait with a failure.
TEST_F(SentenceCacheTest, ClosingEndsEveryWait) {
  auto cache = open();
  auto page = loop.spawn(cache->awaitPage(1));
  auto ready = loop.spawn(cache->awaitReady());
  loop.poll();
  EXPECT_FALSE(page->has_value());
  cache->close();
  loop.runUntil([&] { return page->has_value() && ready->has_value(); });
  EXPECT_EQ((*page)->error().message, "sentenceCache: closed");
  EXPECT_FALSE((*ready)->ok());
}

}  // namespace
}  // namespace orlavin::layout
