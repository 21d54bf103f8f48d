// The outbox and its processor with handlers of the test's own, over a real database file.

#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <map>
#include <vector>

#include "core/base/run_to_end.h"
#include "core/base/test_dir.h"
#include "core/sync/outbox_processor.h"
#include "core/sync/profile_lock.h"
#include "core/sync/sync_test_support.h"

namespace orlavin::sync {
namespace {

using testing::must;

// What each handler call should answer, by record; every call is recorded.
struct Script {
  // Each handler call for a record takes the front error of its queue. When the queue is empty,
  // including for a record never listed, the call succeeds.
  std::map<std::string, std::vector<Error>> failures;  // record → failures to give, in order
  std::vector<std::string> calls;                      // "kind record" in call order
  // This runs on each call after it is recorded and before its answer is chosen, so it runs inside
  // the pass.
  std::function<void()> during;                        // runs inside every call
};

// The entry is taken by value, so the coroutine frame holds its own copy. The record comes from
// the payload's "record" field. script.failures[record] creates an empty queue for an unknown
// record, which means success.
asio::awaitable<Result<void>> scripted(Script& script, OutboxEntry entry) {
  const std::string record = entry.payload.value("record", std::string());
  script.calls.push_back(entry.domain + ":" + entry.op + " " + record);
  if (script.during) script.during();
  auto& queue = script.failures[record];
  if (queue.empty()) co_return success();
  Error error = queue.front();
  queue.erase(queue.begin());
  co_return error;
}

class OutboxProcessorTest : public ::testing::Test {
 protected:
  // The user callback reads user_ on every pass, so a test can sign out by resetting it between
  // passes.
  OutboxProcessorTest() : processor_(loop_.get_executor(), outbox_, [this] { return user_; }) {
    for (const char* op : {"create", "update", "delete"}) {
      // The same scripted handler serves all three note ops; a test may replace one by registering
      // the same kind again.
      processor_.registerHandler("notes", op, [this](const OutboxEntry& e) { return scripted(script_, e); });
    }
  }

  // Drives the loop until the awaitable finishes and returns its value.
  template <class T>
  T run(asio::awaitable<T> task) {
    return runToEnd(loop_, std::move(task));
  }

  // Each call is its own committed transaction. Both payload fields name the record: "record" for
  // the script, and "entryId" for recordKey.
  void append(std::string domain, std::string op, std::string record, std::string user = "u1") {
    auto tx = db_.transaction([&](SqliteRunner& r) -> Result<void> {
      // entryId names the record, as a vocabulary or review entry does.
      auto id = Outbox::appendInTx(r, domain, op, {{"record", record}, {"entryId", record}}, user);
      if (!id.ok()) return id.takeError();
      return success();
    });
    must(run(std::move(tx)));
  }

  // The loop is restarted because run() returns stopped after the previous run ran out of work.
  // run() returns once the pass and any follow-up passes it queued are finished.
  void pass() {
    processor_.trigger();
    loop_.restart();
    loop_.run();
  }

  // This lists every entry, whoever made it and whether set aside or not.
  std::vector<OutboxEntry> entries() { return must(run(outbox_.list())); }

  TestDir dir_;
  SqliteHost db_{dir_.path() / "orlavin.db"};
  Outbox outbox_{db_};
  asio::io_context loop_;
  std::optional<std::string> user_ = "u1";
  Script script_;
  // Declared last, so the loop, outbox and user it is built from are constructed before it and
  // destroyed after it.
  OutboxProcessor processor_;
};

TEST_F(OutboxProcessorTest, EntriesAreReplayedOldestFirstAndDeletedWhenDone) {
  append("notes", "create", "a");
  append("notes", "update", "a");
  append("notes", "create", "b");
  pass();
  EXPECT_EQ(script_.calls, (std::vector<std::string>{"notes:create a", "notes:update a", "notes:create b"}));
  EXPECT_TRUE(entries().empty());
}

// The offline record fails six times, all unreachable: connection, 503, 408, 429, time-out, 502.
// None of these is counted, and its stored error is the message as given. The refused record's 404
// counts once per pass, and its stored error is the body's "error" text with the status.
TEST_F(OutboxProcessorTest, UnreachableCloudIsRecordedButNotCountedWhileARefusalCounts) {
  append("notes", "create", "offline");
  append("notes", "create", "refused");
  script_.failures["offline"] = {Error::of("Couldn't connect to server"), Error::http(503, "", "HTTP 503"),
                                 Error::http(408, "", "HTTP 408"),          Error::http(429, "", "HTTP 429"),
                                 Error::of("Request timed out after 10000ms"), Error::http(502, "", "HTTP 502")};
  script_.failures["refused"] =
      std::vector<Error>(10, Error::http(404, "{\"error\":\"Note not found\"}", "HTTP 404 from /api/v1/notes"));
  pass();
  auto after = entries();
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].attempts, 0);
  EXPECT_EQ(after[0].lastError, "Couldn't connect to server");
  EXPECT_EQ(after[1].attempts, 1);
  EXPECT_EQ(after[1].lastError, "Note not found (HTTP 404)") << "the cloud's own words, for the user";
  // More offline failures than the attempt limit: the change still arrives.
  for (int i = 0; i < 6; ++i) pass();
  after = entries();
  ASSERT_EQ(after.size(), 1u) << "the offline entry went out once the cloud answered";
  EXPECT_EQ(after[0].payload["record"], "refused");
  EXPECT_EQ(after[0].attempts, kMaxAttempts);
}

TEST_F(OutboxProcessorTest, AnEntryAtFiveAttemptsStaysAndIsNeverSentAgain) {
  append("notes", "update", "dead");
  append("notes", "update", "alive");
  script_.failures["dead"] = std::vector<Error>(10, Error::http(404, "", "HTTP 404"));
  // Seven passes are more than the limit. Once "dead" reaches it, later passes skip it, while
  // "alive" goes out in the first pass.
  for (int i = 0; i < 7; ++i) pass();
  int sends = 0;
  // Each bool adds 1 for every call that matches.
  for (const auto& c : script_.calls) sends += c == "notes:update dead";
  EXPECT_EQ(sends, kMaxAttempts);
  auto after = entries();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].attempts, kMaxAttempts);
}

TEST_F(OutboxProcessorTest, ASetAsideEditIsReportedOnceAndNoLongerHoldsBackLaterEditsOfItsRecord) {
  std::vector<std::string> reported;
  processor_.setSetAsideObserver([&](const OutboxEntry& e) { reported.push_back(e.payload.value("record", "") + " " + *e.lastError); });
  append("notes", "update", "n");
  // Exactly as many refusals as the limit, so the queue is empty once the edit is set aside, and
  // any later call of "n" succeeds.
  script_.failures["n"] = std::vector<Error>(kMaxAttempts, Error::http(422, R"({"error":"Note too long"})", "HTTP 422"));
  // The two extra passes show the observer is not called again for an entry already set aside.
  for (int i = 0; i < kMaxAttempts + 2; ++i) pass();
  EXPECT_EQ(reported, std::vector<std::string>{"n Note too long (HTTP 422)"});
  // A later edit of the same note goes out; the refused one stays for the user to decide.
  append("notes", "update", "n");
  script_.calls.clear();
  pass();
  EXPECT_EQ(script_.calls, std::vector<std::string>{"notes:update n"});
  auto left = entries();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].attempts, kMaxAttempts);
  // Sent again when the user asks.
  ASSERT_TRUE(must(run(outbox_.retry(left[0].id, "u1"))));
  script_.calls.clear();
  pass();
  EXPECT_EQ(script_.calls, std::vector<std::string>{"notes:update n"});
  EXPECT_TRUE(entries().empty());
}

TEST_F(OutboxProcessorTest, AnEditSetAsideByThisPassDoesNotHoldBackTheNextEditInIt) {
  append("notes", "update", "n");
  script_.failures["n"] = std::vector<Error>(kMaxAttempts, Error::http(422, "", "HTTP 422"));
  // One refusal short of the limit: the next pass sets the first edit aside.
  for (int i = 0; i < kMaxAttempts - 1; ++i) pass();
  append("notes", "update", "n");
  script_.calls.clear();
  // setAsideNow is true and the op is not create, so the record is not added to heldBack, and the
  // second edit is tried in the same pass.
  pass();  // the first edit's last refusal, then the second edit, with no further trigger
  EXPECT_EQ(script_.calls, (std::vector<std::string>{"notes:update n", "notes:update n"}));
  auto left = entries();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].attempts, kMaxAttempts);
}

TEST_F(OutboxProcessorTest, ASetAsideCreateStillHoldsBackTheEditsOfTheRecordItWasToMake) {
  append("notes", "create", "t");
  append("notes", "update", "t");
  script_.failures["t"] = std::vector<Error>(kMaxAttempts, Error::http(400, "", "HTTP 400"));
  // The update is held back first because the create failed, then because the set-aside create
  // still holds its record back. It is never called.
  for (int i = 0; i < kMaxAttempts + 2; ++i) pass();
  for (const auto& call : script_.calls) EXPECT_EQ(call, "notes:create t");
  EXPECT_EQ(entries().size(), 2u);
}

TEST_F(OutboxProcessorTest, WhileAnotherProcessHoldsTheProfileLockNothingIsSent) {
  // mine and other are two opens of the same lock file, standing for two processes.
  const auto lockFile = profileLockFile(dir_.path() / "orlavin.db");
  ProfileLock mine(lockFile);
  processor_.setProfileLock(&mine);
  append("notes", "create", "a");
  {
    // The other process: its own open of the lock file.
    ProfileLock other(lockFile);
    ASSERT_TRUE(other.tryAcquire());
    // The pass finds the lock taken and waits to try again: run the loop a little only.
    processor_.trigger();
    loop_.restart();
    // The retry waits kLockRetryDelay, longer than these 300 ms, so the loop stops before any
    // retry.
    loop_.run_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(script_.calls.empty());
  }
  // By now other is gone and the lock is free. trigger() cancels the pending retry timer, whose
  // handler then does nothing, and this pass takes the lock.
  pass();
  EXPECT_EQ(script_.calls, std::vector<std::string>{"notes:create a"});
  EXPECT_FALSE(mine.held()) << "the lock is held for the pass only";
}

TEST_F(OutboxProcessorTest, AFailedEntryHoldsBackLaterEntriesOfTheSameRecordOnly) {
  append("notes", "update", "a");  // fails: the next edit of "a" must not overtake it
  append("notes", "update", "b");
  append("notes", "update", "a");
  // One 500, which counts no attempt. It holds back the second "a" but not "b".
  script_.failures["a"] = {Error::http(500, "", "HTTP 500")};
  pass();
  EXPECT_EQ(script_.calls, (std::vector<std::string>{"notes:update a", "notes:update b"}));
  script_.calls.clear();
  pass();
  EXPECT_EQ(script_.calls, (std::vector<std::string>{"notes:update a", "notes:update a"}));
  EXPECT_TRUE(entries().empty());
}

TEST_F(OutboxProcessorTest, UnknownKindIsLoggedNeverCountedAndDoesNotStopThePass) {
  // No handler is registered for books:shred. The entry is logged, its record is held back, and it
  // is never counted, so it is still at 0 attempts after two passes.
  append("books", "shred", "x");
  append("notes", "create", "y");
  pass();
  pass();
  EXPECT_EQ(script_.calls, (std::vector<std::string>{"notes:create y"}));
  auto after = entries();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].domain, "books");
  EXPECT_EQ(after[0].attempts, 0);
}

TEST_F(OutboxProcessorTest, AnUnreadablePayloadCountsAsARefusalAndThePassGoesOn) {
  append("notes", "create", "broken");
  append("notes", "create", "fine");
  // The fresh database gives the first append id 1. Its payload becomes a JSON array.
  must(run(db_.run("UPDATE outbox SET payload = '[1, 2]' WHERE id = 1", {})));
  // This replaces the scripted create handler. at() on an array throws, and the processor turns
  // that into a counted refusal prefixed "replay failed: ".
  processor_.registerHandler("notes", "create", [](const OutboxEntry& e) -> asio::awaitable<Result<void>> {
    // Reading a field of a non-object throws, as a handler reading a damaged row would.
    (void)e.payload.at("record");
    co_return success();
  });
  pass();
  auto after = entries();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].attempts, 1);
  EXPECT_TRUE(after[0].lastError->starts_with("replay failed: ")) << *after[0].lastError;
  // The pass ended through the normal path, so running_ was cleared.
  EXPECT_FALSE(processor_.running());
}

TEST_F(OutboxProcessorTest, TenTriggersDuringAPassCauseExactlyOneMorePass) {
  append("notes", "create", "a");
  // Each trigger only sets wanted_ during the running pass. The follow-up pass finds the entry
  // already deleted, so it calls nothing and this hook does not run again.
  script_.during = [this] {
    for (int i = 0; i < 10; ++i) processor_.trigger();
  };
  pass();
  EXPECT_EQ(processor_.passesRun(), 2u);
  EXPECT_FALSE(processor_.running());
}

TEST_F(OutboxProcessorTest, ARefusedSessionEndsThePassWithoutCounting) {
  append("notes", "create", "a");
  append("notes", "create", "b");
  // A 401 ends the pass at once: "b" is never called, and neither entry gains an attempt.
  script_.failures["a"] = {Error::http(401, "", "HTTP 401")};
  pass();
  EXPECT_EQ(script_.calls, (std::vector<std::string>{"notes:create a"}));
  for (const auto& e : entries()) EXPECT_EQ(e.attempts, 0);
}

TEST_F(OutboxProcessorTest, OnlyTheSignedInUsersEntriesAreSentAndNothingWithoutASession) {
  append("notes", "create", "mine", "u1");
  append("notes", "create", "theirs", "u2");
  user_.reset();
  pass();
  EXPECT_TRUE(script_.calls.empty());
  // A pass without a session returns before the pass counter is increased.
  EXPECT_EQ(processor_.passesRun(), 0u);
  user_ = "u1";
  pass();
  EXPECT_EQ(script_.calls, (std::vector<std::string>{"notes:create mine"}));
  ASSERT_EQ(entries().size(), 1u);
  EXPECT_EQ(entries()[0].userId, "u2");
}

TEST_F(OutboxProcessorTest, EntriesLeftByThePreviousRunAreSentByTheFirstPassAfterStart) {
  append("notes", "create", "left");
  {
    // A new run: the same file, a new processor, started with a short first delay.
    OutboxProcessor next(loop_.get_executor(), outbox_, [] { return std::optional<std::string>("u1"); });
    next.registerHandler("notes", "create", [this](const OutboxEntry& e) { return scripted(script_, e); });
    next.start(std::chrono::milliseconds(20));
    // start() only arms a timer; nothing runs until the loop does.
    EXPECT_TRUE(script_.calls.empty());
    loop_.restart();
    loop_.run();
    EXPECT_EQ(next.passesRun(), 1u);
  }
  EXPECT_EQ(script_.calls, (std::vector<std::string>{"notes:create left"}));
  EXPECT_TRUE(entries().empty());
}

// Each row gives a payload and the record key expected for it: the domain plus the field that
// identifies the record (tempId or bookmarkId, noteId, entryId, body.bookId, bookId), or the op
// when there is no bookId.
TEST(OutboxRecordKey, NamesTheRecordEachKindChanges) {
  struct Row {
    const char* domain;
    nlohmann::json payload;
    const char* key;
  };
  const Row rows[] = {
      {"bookmarks", {{"tempId", "temp_1"}, {"bookId", "b"}, {"body", nlohmann::json::object()}}, "bookmarks:temp_1"},
      {"bookmarks", {{"bookmarkId", "temp_1"}}, "bookmarks:temp_1"},
      {"notes", {{"noteId", "n1"}, {"body", nlohmann::json::object()}}, "notes:n1"},
      {"vocabulary", {{"entryId", "v1"}, {"rawStart", 3}}, "vocabulary:v1"},
      {"books", {{"body", {{"bookId", "b1"}}}}, "books:b1"},
      {"preferences", {{"bookId", "b1"}, {"prefs", nlohmann::json::object()}}, "preferences:b1"},
      {"preferences", {{"prefs", nlohmann::json::object()}}, "preferences:putReadingPrefs"},
      {"review", {{"entryId", "v1"}, {"grade", "know"}}, "review:v1"},
  };
  for (const auto& row : rows) {
    OutboxEntry e;
    e.domain = row.domain;
    // The op is arbitrary except for the reading-prefs row, whose key is built from the op name.
    e.op = row.payload.contains("prefs") && !row.payload.contains("bookId") ? "putReadingPrefs" : "x";
    e.payload = row.payload;
    EXPECT_EQ(recordKey(e), row.key) << row.payload.dump();
  }
}

}  // namespace
}  // namespace orlavin::sync
