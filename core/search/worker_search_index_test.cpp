/*
 * Drives WorkerSearchIndex and BookSearchService on one io_context, as the core loop would, and
 * checks both what they answer and which worker messages they send. SearchLoop runs the loop in
 * short slices until a condition holds and turns coroutines into plain results. StoredSearchIndex
 * adds a SQLite-backed SearchIndexStore in a fresh test directory, so saving, restoring and
 * rejecting a stored index can be observed. In book A, sentences 0 and 2 contain "walking" and
 * "walk", so most searches expect {0, 2}; book B is German, and only its sentence 1 contains
 * "Wal".
 */
#include "core/search/worker_search_index.h"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include "core/base/test_dir.h"
#include "core/search/book_search_service.h"
#include "core/search/search_test_support.h"
#include "core/store/sqlite_host.h"

namespace orlavin::search {
namespace {

using testing::sentencesOf;
using Matches = std::vector<AggregatedMatch>;

const std::vector<std::string> kBookA = {"They went walking along the shore.", "The whale rose near the ship.",
                                         "I like to walk in the morning.", "Nothing happened that day."};
const std::vector<std::string> kBookB = {"Ein ganz anderes Buch.", "Hier gibt es keinen Wal."};

// One core loop for the whole test, as in the application.
class SearchLoop : public ::testing::Test {
 protected:
  asio::io_context ctx;

  template <class Pred>
  void runUntil(Pred done) {
    // At most 2000 slices of 5 ms, about ten seconds. restart is needed because the context stops
    // once it runs out of work and must be reset before newly spawned work can run.
    for (int i = 0; i < 2000 && !done(); ++i) {
      ctx.restart();
      ctx.run_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(done()) << "the loop stalled";
  }

  template <class T>
  T await(asio::awaitable<T> task) {
    std::optional<T> out;
    // The completion rethrows any exception from the task, so a throwing coroutine escapes the
    // loop run instead of leaving out empty until the stall assertion.
    asio::co_spawn(ctx, [&out, task = std::move(task)]() mutable -> asio::awaitable<void> {
      out.emplace(co_await std::move(task));
    }, [](std::exception_ptr e) { if (e) std::rethrow_exception(e); });
    runUntil([&] { return out.has_value(); });
    return std::move(*out);
  }

  void await(asio::awaitable<void> task) {
    bool done = false;
    asio::co_spawn(ctx, [&done, task = std::move(task)]() mutable -> asio::awaitable<void> {
      co_await std::move(task);
      done = true;
    }, [](std::exception_ptr e) { if (e) std::rethrow_exception(e); });
    runUntil([&] { return done; });
  }

  std::vector<int> firstIndices(const Result<Matches>& r) {
    std::vector<int> out;
    // On an error the test fails with its message and the list stays empty, so the caller's
    // comparison fails as well.
    EXPECT_TRUE(r.ok()) << r.error().message;
    if (r.ok()) {
      for (const auto& m : *r) out.push_back(m.firstSentenceIdx);
    }
    return out;
  }
};

class StoredSearchIndex : public SearchLoop {
 protected:
  TestDir dir;
  // Each fixture gets a fresh database file under its own test directory, so stored indices never
  // carry over between tests.
  std::shared_ptr<SqliteHost> host = std::make_shared<SqliteHost>(dir.path() / "orlavin.db");
  std::shared_ptr<SqliteSearchIndexStore> store = std::make_shared<SqliteSearchIndexStore>(host);

  std::optional<SerializedSearchIndex> stored(const std::string& hash, int version) {
    auto read = await(store->read(hash, version));
    EXPECT_TRUE(read.ok());
    // A failed read counts as a test failure and is treated as nothing stored.
    return read.ok() ? *read : std::nullopt;
  }
  // The save after a build is not awaited by the build.
  SerializedSearchIndex waitForStored(const std::string& hash) {
    std::optional<SerializedSearchIndex> found;
    // Polls the store until the detached save that follows a build has landed; the fallback value
    // appears only once runUntil has already failed.
    runUntil([&] { return (found = stored(hash, kSearchIndexVersion)).has_value(); });
    return found.value_or(SerializedSearchIndex{});
  }
};

TEST_F(StoredSearchIndex, ReopeningRestoresTheSavedIndexAndAnOlderVersionIsBuiltAgain) {
  const auto sentences = sentencesOf(kBookA);
  Result<Matches> before = Matches{};
  {
    auto index = WorkerSearchIndex::create(ctx.get_executor(), store);
    ASSERT_TRUE(await(index->build("A", sentences, "en", "hash-a")).ok());
    EXPECT_TRUE(index->isReady("A"));
    EXPECT_EQ(index->sentCounts().at("build"), 1);
    // The result is kept so the restored index can be compared against it.
    before = await(index->search("A", u"walk"));
    EXPECT_EQ(firstIndices(before), (std::vector<int>{0, 2}));
    const SerializedSearchIndex saved = waitForStored("hash-a");
    EXPECT_EQ(saved.language, "en");
    // Four sentences in book A, recorded with the saved sections.
    EXPECT_EQ(saved.sentenceCount, 4);
  }
  {
    // The next opening of the same text restores it.
    auto index = WorkerSearchIndex::create(ctx.get_executor(), store);
    ASSERT_TRUE(await(index->build("A", sentences, "en", "hash-a")).ok());
    // No build message was sent: the stored index fitted and went to the worker as a restore.
    EXPECT_EQ(index->sentCounts().count("build"), 0u);
    EXPECT_EQ(index->sentCounts().at("restore"), 1);
    EXPECT_EQ(firstIndices(await(index->search("A", u"walk"))), firstIndices(before));
    // The misspelt "wlak" finds sentence 2 only, answered by the restored index.
    EXPECT_EQ(firstIndices(await(index->search("A", u"wlak"))), std::vector<int>{2});
  }
  {
    // Stored only under an older format version: built again.
    SerializedSearchIndex old = stored("hash-a", kSearchIndexVersion).value();
    // The index is copied under another hash at version kSearchIndexVersion - 1. Reading hash-old
    // at the current version finds nothing, so the book is built.
    ASSERT_TRUE(await(store->write("hash-old", kSearchIndexVersion - 1, old)).ok());
    auto index = WorkerSearchIndex::create(ctx.get_executor(), store);
    ASSERT_TRUE(await(index->build("A", sentences, "en", "hash-old")).ok());
    EXPECT_EQ(index->sentCounts().at("build"), 1);
  }
}

TEST_F(StoredSearchIndex, AStoredIndexThatDoesNotFitIsBuiltAgainAndReplaced) {
  const auto sentences = sentencesOf(kBookA);
  struct Row {
    const char* what;
    std::function<void(SerializedSearchIndex&)> change;
  };
  // The first two rows fail build's own check of language and sentence count. The damaged section
  // passes that check and is handed to the worker as a restore. Each case must still answer {0,
  // 2}.
  const Row rows[] = {
      {"other sentence count", [](SerializedSearchIndex& s) { s.sentenceCount = 3; }},
      {"other language", [](SerializedSearchIndex& s) { s.language = "de"; }},
      {"damaged section", [](SerializedSearchIndex& s) { s.sections["forward:data"] = "i1\tb$$$\n"; }},
  };
  {
    auto index = WorkerSearchIndex::create(ctx.get_executor(), store);
    ASSERT_TRUE(await(index->build("A", sentences, "en", "hash-a")).ok());
    waitForStored("hash-a");
  }
  const SerializedSearchIndex good = stored("hash-a", kSearchIndexVersion).value();
  for (const Row& row : rows) {
    SerializedSearchIndex changed = good;
    row.change(changed);
    // Overwrites the good index with the altered one under the same hash and version, so the next
    // build reads it.
    ASSERT_TRUE(await(store->write("hash-a", kSearchIndexVersion, changed)).ok());
    auto index = WorkerSearchIndex::create(ctx.get_executor(), store);
    ASSERT_TRUE(await(index->build("A", sentences, "en", "hash-a")).ok()) << row.what;
    EXPECT_EQ(firstIndices(await(index->search("A", u"walk"))), (std::vector<int>{0, 2})) << row.what;
    // The good index is stored again.
    runUntil([&] { return stored("hash-a", kSearchIndexVersion) == good; });
  }
}

TEST_F(SearchLoop, BlankQueriesAndOtherBooksNeverReachTheWorker) {
  auto index = WorkerSearchIndex::create(ctx.get_executor(), nullptr);
  EXPECT_TRUE(await(index->search("A", u"walk"))->empty());  // no slot yet
  ASSERT_TRUE(await(index->build("A", sentencesOf(kBookA), "en", "hash-a")).ok());
  // Plain spaces and an ideographic space trim to nothing, so this query is answered empty before
  // the slot is even checked.
  EXPECT_TRUE(await(index->search("A", u"  \u3000 "))->empty());
  EXPECT_TRUE(await(index->search("B", u"walk"))->empty());
  // None of the searches above produced a search message.
  EXPECT_EQ(index->sentCounts().count("search"), 0u);
  // Building the ready book again does nothing.
  ASSERT_TRUE(await(index->build("A", sentencesOf(kBookA), "en", "hash-a")).ok());
  EXPECT_EQ(index->sentCounts().at("build"), 1);
}

TEST_F(SearchLoop, SwitchingBooksWhileASearchWaitsAnswersItWithNothing) {
  auto index = WorkerSearchIndex::create(ctx.get_executor(), nullptr);
  std::optional<Result<void>> builtA, builtB;
  std::optional<Result<Matches>> waiting;
  // Starts a task without waiting and stores its result, so several tasks can be in flight on the
  // loop at once.
  auto spawn = [&](auto task, auto& out) {
    asio::co_spawn(ctx, [&out, task = std::move(task)]() mutable -> asio::awaitable<void> {
      out.emplace(co_await std::move(task));
    }, [](std::exception_ptr e) { if (e) std::rethrow_exception(e); });
  };
  spawn(index->build("A", sentencesOf(kBookA), "en", "hash-a"), builtA);
  spawn(index->search("A", u"walk"), waiting);  // waits for A's index
  // Building B drops A's slot. The search waiting for A wakes, sees its slot replaced and answers
  // an empty list rather than an error.
  spawn(index->build("B", sentencesOf(kBookB), "de", "hash-b"), builtB);
  // A's build also ends, with success, because its slot was replaced rather than failed.
  runUntil([&] { return waiting && builtA && builtB; });
  ASSERT_TRUE(waiting->ok());
  EXPECT_TRUE((*waiting)->empty());
  EXPECT_TRUE(index->isReady("B"));
  EXPECT_FALSE(index->isReady("A"));
  // The query "wal" finds sentence 1 of book B.
  EXPECT_EQ(firstIndices(await(index->search("B", u"wal"))), std::vector<int>{1});
  // Evicting drops the slot: searches answer nothing.
  index->evict();
  EXPECT_TRUE(await(index->search("B", u"wal"))->empty());
}

TEST_F(SearchLoop, AWorkerDeathFailsPendingSearchesAndTheNextBuildStartsAnother) {
  auto index = WorkerSearchIndex::create(ctx.get_executor(), nullptr);
  ASSERT_TRUE(await(index->build("A", sentencesOf(kBookA), "en", "hash-a")).ok());
  std::optional<Result<Matches>> pending;
  asio::co_spawn(
      ctx,
      [&]() -> asio::awaitable<void> {
        auto searching = index->search("A", u"walk");
        pending.emplace(co_await std::move(searching));
      },
      asio::detached);
  ctx.restart();
  while (index->sentCounts().count("search") == 0) ctx.run_one();
  index->simulateWorkerDeath("boom");
  runUntil([&] { return pending.has_value(); });
  ASSERT_FALSE(pending->ok());
  EXPECT_EQ(pending->error().message, "[searchIndex] worker died: boom");
  // The death dropped the ready slot as well.
  EXPECT_FALSE(index->isReady("A"));
  // This build starts a new worker, since the dead one was reset.
  ASSERT_TRUE(await(index->build("A", sentencesOf(kBookA), "en", "hash-a")).ok());
  EXPECT_EQ(firstIndices(await(index->search("A", u"walk"))), (std::vector<int>{0, 2}));
}

TEST_F(SearchLoop, ServicePublishesReadinessAndKeepsAReadyBookAcrossReattach) {
  auto index = WorkerSearchIndex::create(ctx.get_executor(), nullptr);
  std::vector<std::pair<std::string, bool>> published;
  auto service = std::make_shared<BookSearchService>(
      index, [&](const std::string& book, bool ready) { published.emplace_back(book, ready); });
  int fetches = 0;
  auto provider = [&fetches]() -> asio::awaitable<Result<std::vector<text::CachedSentence>>> {
    ++fetches;
    co_return sentencesOf(kBookA);
  };
  await(service->attachToBook("A", "hash-a", "en", provider));
  // Attaching publishes false first, then true once the index is built.
  EXPECT_EQ(published, (std::vector<std::pair<std::string, bool>>{{"A", false}, {"A", true}}));
  EXPECT_TRUE(service->isReady("A"));

  // A re-layout: building, then attached again; the index is kept.
  published.clear();
  service->markBuilding();
  await(service->attachToBook("A", "hash-a", "en", provider));
  // After markBuilding, the same book and hash attach again and publish false then true. The
  // sentences are not read a second time and no second build is sent.
  EXPECT_EQ(published, (std::vector<std::pair<std::string, bool>>{{"A", false}, {"A", true}}));
  EXPECT_EQ(fetches, 1);
  EXPECT_EQ(index->sentCounts().at("build"), 1);
  EXPECT_EQ(firstIndices(await(runSearch(*service, "A", u"walk"))), (std::vector<int>{0, 2}));
  // A blank query answers an empty list.
  EXPECT_TRUE(await(service->query("A", u"   "))->empty());

  // Sentences that cannot be read leave the flag false.
  published.clear();
  await(service->attachToBook("B", "hash-b", "de",
                              []() -> asio::awaitable<Result<std::vector<text::CachedSentence>>> {
                                co_return Error::of("no sentences");
                              }));
  EXPECT_EQ(published, (std::vector<std::pair<std::string, bool>>{{"B", false}}));

  published.clear();
  service->detach();
  // Detaching publishes an empty book id with false.
  EXPECT_EQ(published, (std::vector<std::pair<std::string, bool>>{{"", false}}));
  EXPECT_FALSE(service->attachedBook().has_value());
}

TEST_F(SearchLoop, ADetachDuringAnAttachKeepsTheFlagDown) {
  auto index = WorkerSearchIndex::create(ctx.get_executor(), nullptr);
  std::vector<bool> published;
  auto service = std::make_shared<BookSearchService>(index, [&](const std::string&, bool ready) {
    published.push_back(ready);
  });
  bool done = false;
  asio::co_spawn(ctx, [&]() -> asio::awaitable<void> {
    auto attaching = service->attachToBook("A", "hash-a", "en", []() -> asio::awaitable<Result<std::vector<text::CachedSentence>>> {
      co_return sentencesOf(kBookA);
    });
    co_await std::move(attaching);
    done = true;
  }, asio::detached);
  ctx.restart();
  while (index->sentCounts().count("build") == 0) ctx.run_one();
  service->detach();
  runUntil([&] { return done; });
  // Both publications are false, one from the attach and one from the detach; the build finishing
  // afterwards does not raise the flag.
  EXPECT_EQ(published, (std::vector<bool>{false, false}));
}

// A query typed while the book is laid out, or while its sentences are read, is answered
// once the index is there, not with an empty list; closing the reader ends every wait.
TEST_F(SearchLoop, AQueryWhileTheBookIsPreparedWaitsForItsIndex) {
  auto index = WorkerSearchIndex::create(ctx.get_executor(), nullptr);
  auto service = std::make_shared<BookSearchService>(index, [](const std::string&, bool) {});
  auto spawn = [&](auto task, auto& out) {
    asio::co_spawn(ctx, [&out, task = std::move(task)]() mutable -> asio::awaitable<void> {
      out.emplace(co_await std::move(task));
    }, [](std::exception_ptr e) { if (e) std::rethrow_exception(e); });
  };
  // Runs the loop for a fixed time, so waits that should not finish can be seen still pending.
  auto idle = [&](std::chrono::milliseconds time) {
    ctx.restart();
    ctx.run_for(time);
  };
  // Nothing on its way: nothing to wait for.
  EXPECT_TRUE(await(service->query("A", u"walk"))->empty());

  service->markBuilding();  // the first layout of the book
  std::optional<Result<Matches>> duringLayout, duringRead;
  spawn(service->query("A", u"walk"), duringLayout);
  idle(std::chrono::milliseconds(20));
  // The query made during layout is still waiting, not answered empty.
  EXPECT_FALSE(duringLayout.has_value());
  // The sentences take a while to read.
  auto slowSentences = [this]() -> asio::awaitable<Result<std::vector<text::CachedSentence>>> {
    asio::steady_timer timer(ctx, std::chrono::milliseconds(30));
    auto wait = timer.async_wait(asio::use_awaitable);
    co_await std::move(wait);
    co_return sentencesOf(kBookA);
  };
  bool attached = false;
  asio::co_spawn(ctx, [&]() -> asio::awaitable<void> {
    auto op = service->attachToBook("A", "hash-a", "en", slowSentences);
    co_await std::move(op);
    attached = true;
  }, asio::detached);
  // A 5 ms idle lets the attach reach its 30 ms timer before the second query is made while the
  // sentences are being read.
  idle(std::chrono::milliseconds(5));
  spawn(service->query("A", u"walk"), duringRead);
  runUntil([&] { return duringLayout && duringRead && attached; });
  EXPECT_EQ(firstIndices(*duringLayout), (std::vector<int>{0, 2}));
  EXPECT_EQ(firstIndices(*duringRead), (std::vector<int>{0, 2}));

  // A re-layout keeps the index answering at once.
  service->markBuilding();
  EXPECT_EQ(firstIndices(await(service->query("A", u"walk"))), (std::vector<int>{0, 2}));

  // Another book on its way, then the reader closes: the waiting query answers nothing.
  service->detach();
  service->markBuilding();
  std::optional<Result<Matches>> cut;
  spawn(service->query("B", u"wal"), cut);
  idle(std::chrono::milliseconds(20));
  // The query for B keeps waiting, since markBuilding announced a book on its way.
  EXPECT_FALSE(cut.has_value());
  // The second detach ends that wait, and the query answers an empty list.
  service->detach();
  runUntil([&] { return cut.has_value(); });
  EXPECT_TRUE(firstIndices(*cut).empty());
}

}  // namespace
}  // namespace orlavin::search
