// Replays that meet other work on the loop: a list refresh that stored the cloud's row before
// the id swap, a delete made while the create was on its way, and a list made before a delete
// reached the cloud. The cloud is a loopback
// server with canned replies, so the order of events is the test's to choose.

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "core/sync/sync_test_support.h"

namespace orlavin::sync {
namespace {

using testing::must;

const nlohmann::json kCloudNote = {{"note",
                                    {{"id", "cloud-1"},
                                     {"userId", "u1"},
                                     {"bookId", "b1"},
                                     {"page", 1},
                                     {"highlightedText", "h"},
                                     {"title", "t"},
                                     {"note", "n"},
                                     {"color", "c"},
                                     {"startOffset", nullptr},
                                     {"endOffset", nullptr},
                                     {"createdAt", "2026-01-01T00:00:00.000Z"},
                                     {"updatedAt", "2026-01-01T00:00:00.000Z"}}}};

class ReplayRacesTest : public ::testing::Test {
 public:
  ReplayRacesTest() {
    services_.registerSyncHandlers();
    // The cloud cannot be reached at first: the note is made offline.
    h_.server.reply("POST", "/api/v1/notes", 503, "{}");
  }

  SqlRows rows(std::string sql) { return must(h_.run(db_.queryAll(std::move(sql)))); }

  TestDir dir_;
  net::testing::ClientHarness h_;
  SqliteHost db_{dir_.path() / "orlavin.db"};
  SyncServices services_{h_.loop.get_executor(), db_, h_.client,
                         [] { return std::optional<std::string>("u1"); }};
};

TEST_F(ReplayRacesTest, TheCloudsRowStoredBeforeTheSwapTakesNoDuplicate) {
  auto local = must(h_.run(services_.notes()->create({"b1", 1, "h", "t", "n", "c", std::nullopt, std::nullopt})));
  ASSERT_TRUE(local.id.starts_with("temp_"));
  h_.server.reply("POST", "/api/v1/notes", 201, kCloudNote.dump());
  // A list refresh ran between the create's reply and its swap.
  must(h_.run(db_.run("INSERT INTO hybrid_notes (id, user_id, book_id, page, highlighted_text, title, note, color, "
                      "created_at, updated_at) VALUES ('cloud-1', 'u1', 'b1', 1, 'h', 't', 'n', 'c', 'x', 'x')",
                      {})));
  h_.run([](OutboxProcessor& p) -> asio::awaitable<int> {
    p.trigger();
    co_return 0;
  }(services_.processor()));
  EXPECT_TRUE(must(h_.run(services_.outbox().list())).empty());
  auto left = rows("SELECT id, user_id FROM hybrid_notes");
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].text("id"), "cloud-1");
  EXPECT_EQ(left[0].text("user_id"), "u1");
}

TEST_F(ReplayRacesTest, ADeleteMadeWhileTheCreateIsOnItsWayDeletesTheCloudsCopy) {
  auto local = must(h_.run(services_.notes()->create({"b1", 1, "h", "t", "n", "c", std::nullopt, std::nullopt})));
  h_.server.reply("POST", "/api/v1/notes", 201, kCloudNote.dump());
  h_.server.reply("DELETE", "/api/v1/notes/cloud-1", 204, "");
  h_.server.hold("POST", "/api/v1/notes");
  h_.server.clear();
  h_.run([](ReplayRacesTest& t, std::string id) -> asio::awaitable<int> {
    t.services_.processor().trigger();
    // The create reaches the cloud and waits for its answer; then the user deletes the note.
    while (t.h_.server.requests().empty()) {
      auto executor = co_await asio::this_coro::executor;
      auto op = asio::post(executor, asio::use_awaitable);
      co_await std::move(op);
    }
    auto deleting = t.services_.notes()->deleteById(id);
    must(co_await std::move(deleting));
    t.h_.server.release();
    co_return 0;
  }(*this, local.id));
  // The swap found the note gone and queued the cloud copy's delete; the next pass sends it.
  h_.run([](OutboxProcessor& p) -> asio::awaitable<int> {
    p.trigger();
    co_return 0;
  }(services_.processor()));
  EXPECT_TRUE(must(h_.run(services_.outbox().list())).empty());
  EXPECT_TRUE(rows("SELECT id FROM hybrid_notes").empty());
  auto sent = h_.server.requests();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().method, "DELETE");
  EXPECT_EQ(sent.back().path, "/api/v1/notes/cloud-1");
}


TEST_F(ReplayRacesTest, AListMadeBeforeADeleteReachedTheCloudDoesNotBringTheRecordBack) {
  const nlohmann::json listed = {{"notes", nlohmann::json::array({kCloudNote["note"]})}};
  h_.server.reply("GET", "/api/v1/books/b1/notes", 200, listed.dump());
  ASSERT_EQ(must(h_.run(services_.notes()->listByBook("b1"))).size(), 1u);
  h_.server.reply("DELETE", "/api/v1/notes/cloud-1", 204, "");
  h_.server.hold("GET", "/api/v1/books/b1/notes");
  h_.server.clear();
  auto shown = h_.run([](ReplayRacesTest& t) -> asio::awaitable<std::vector<api::Note>> {
    auto executor = co_await asio::this_coro::executor;
    auto list = std::make_shared<std::optional<Result<std::vector<api::Note>>>>();
    asio::co_spawn(executor, [&t, list]() -> asio::awaitable<void> {
      auto listing = t.services_.notes()->listByBook("b1");
      list->emplace(co_await std::move(listing));
    }, asio::detached);
    // The cloud has made the list (the note still in it) when the user deletes the note, and
    // the delete is sent and confirmed before the list arrives.
    while (t.h_.server.requests().empty()) {
      auto op = asio::post(executor, asio::use_awaitable);
      co_await std::move(op);
    }
    auto deleting = t.services_.notes()->deleteById("cloud-1");
    must(co_await std::move(deleting));
    for (;;) {
      auto pending = t.services_.outbox().list();
      if (must(co_await std::move(pending)).empty()) break;
      auto op = asio::post(executor, asio::use_awaitable);
      co_await std::move(op);
    }
    t.h_.server.release();
    while (!list->has_value()) {
      auto op = asio::post(executor, asio::use_awaitable);
      co_await std::move(op);
    }
    co_return must(std::move(**list));
  }(*this));
  EXPECT_TRUE(shown.empty()) << "the deleted note came back";
  auto left = rows("SELECT id, deleted FROM hybrid_notes");
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].integer("deleted"), 1);
}

}  // namespace
}  // namespace orlavin::sync
