// Replays that must not create a record twice: a create whose reply never came back, and two
// processes of one profile sending the same outbox.

#include <gtest/gtest.h>

#include <set>

#include "core/api/bookmarks_api.h"
#include "core/api/vocabulary_api.h"
#include "core/sync/sync_test_support.h"

namespace orlavin::sync {
namespace {

using testing::CloudSyncTest;
using testing::must;

using IdempotentReplayTest = CloudSyncTest;

TEST_F(IdempotentReplayTest, ACreateWhoseReplyWasLostIsReplayedWithoutADuplicate) {
  const std::string book = cloudBook();
  cloud_->stop();
  must(run(services_->bookmarks()->create(book, {3, "Lost reply", "", std::nullopt})));
  api::NewVocabularyEntry word;
  word.bookId = book;
  word.word = "Haus";
  word.baseForm = "Haus";
  word.language = "de";
  word.page = 1;
  word.meaning = "house";
  must(run(services_->vocabulary()->create(word)));
  auto pending = entries();
  ASSERT_EQ(pending.size(), 2u);
  cloud_->start();
  replay();
  ASSERT_TRUE(entries().empty());
  // The cloud committed, but the process died before it marked the entries done: they are
  // still in the outbox on the next start, with the keys they were sent with.
  for (const auto& e : pending) {
    must(h_.run(db_->run("INSERT INTO outbox (domain, op_type, payload, created_at, attempts, user_id, request_key) "
                         "VALUES (?, ?, ?, ?, 0, ?, ?)",
                         {e.domain, e.op, e.payload.dump(), e.createdAt, e.userId, e.requestKey})));
  }
  replay();
  EXPECT_TRUE(entries().empty());
  EXPECT_EQ(must(h_.run(api::bookmarks::listByBook(h_.client, book))).size(), 1u);
  EXPECT_EQ(must(h_.run(api::vocabulary::listByBook(h_.client, book))).entries.size(), 1u);
  // The local copies carry the cloud's ids, once each.
  EXPECT_EQ(rows("SELECT id FROM hybrid_bookmarks WHERE id NOT LIKE 'temp_%'").size(), 1u);
  EXPECT_TRUE(rows("SELECT id FROM hybrid_bookmarks WHERE id LIKE 'temp_%'").empty());
}

TEST_F(IdempotentReplayTest, TwoProcessesOfOneProfileNeverSendTheSameEntry) {
  const std::string book = cloudBook();
  cloud_->stop();
  for (int i = 0; i < 20; ++i) must(run(services_->bookmarks()->create(book, {i, "b" + std::to_string(i), "", std::nullopt})));
  cloud_->start();
  // A second process on the same data directory: its own connection, its own lock handle.
  SqliteHost secondDb(dir_.path() / "orlavin.db");
  SyncServices second(h_.loop.get_executor(), secondDb, h_.client,
                      [this]() -> std::optional<std::string> { return userId_; });
  second.registerSyncHandlers();
  h_.run([&]() -> asio::awaitable<int> {
    services_->processor().trigger();
    second.processor().trigger();
    co_return 0;
  }());
  // Whatever one left, a later pass of either sends.
  for (int i = 0; i < 3 && !entries().empty(); ++i) replay();
  EXPECT_TRUE(entries().empty());
  auto listed = must(h_.run(api::bookmarks::listByBook(h_.client, book)));
  EXPECT_EQ(listed.size(), 20u);
  std::set<std::string> labels;
  for (const auto& b : listed) labels.insert(b.label.value_or(""));
  EXPECT_EQ(labels.size(), 20u) << "no bookmark was created twice";
}

}  // namespace
}  // namespace orlavin::sync
