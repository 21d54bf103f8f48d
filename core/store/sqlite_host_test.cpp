/*
 * Tests SqliteHost through its public operations. A FileLock on a second connection holds the
 * opening back, so that the callers `concurrently` spawns on one io_context are certain to meet
 * the same opening in progress. The remaining tests check WAL mode, round trips of bound values,
 * parameter counts, quote escaping, rollback and queue order around transactions, and data kept
 * across two hosts on one file. `await`, `runBlocking`, `TestDir` and `LogCapture` come from the
 * test support header.
 */
#include "core/store/sqlite_host.h"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include <fstream>
#include <future>
#include <thread>

#include "core/store/store_test_support.h"

namespace orlavin {
namespace {

using testing::await;
using testing::LogCapture;

// The database sits in a "data" subfolder. Tests that lock the file before the host exists create
// that folder themselves, because sqlite3_open makes no folders; the others leave it to the host's
// opening.
std::filesystem::path dbFile(const TestDir& dir) { return dir.path() / "data" / SqliteHost::kFileName; }

// Holds an exclusive lock on a database file (in rollback-journal mode) from a connection of
// its own, so that an opening of the file waits until `release`. Callers that arrive in the
// meantime are certain to find the opening in progress.
class FileLock {
 public:
  explicit FileLock(const std::filesystem::path& file) {
    // BEGIN EXCLUSIVE takes the lock at once rather than at the first write. In rollback-journal
    // mode that also keeps other connections from reading, which is what holds the host's opening
    // back.
    EXPECT_EQ(sqlite3_open(file.c_str(), &db_), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  }
  ~FileLock() {
    release();
    sqlite3_close(db_);
  }
  // Commits only while a transaction is open, so the explicit call from `concurrently` and the
  // second call from the destructor do not conflict.
  void release() {
    if (sqlite3_get_autocommit(db_) == 0) sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  }
  // Before `release`, the statement runs inside the exclusive transaction and reaches the host
  // only when that transaction commits; after `release`, it commits at once.
  void exec(const char* sql) { EXPECT_EQ(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql; }

 private:
  sqlite3* db_ = nullptr;
};

// Starts `callers` coroutines that each await `operation(host)`, lets every one of them reach
// the host while the file is locked, then releases the lock and runs them to the end.
template <class Operation>
auto concurrently(SqliteHost& host, FileLock& lock, int callers, Operation operation) {
  using R = decltype(runBlocking(operation(host)));
  asio::io_context loop;
  std::vector<std::optional<R>> results(static_cast<std::size_t>(callers));
  for (auto& slot : results) {
    asio::co_spawn(
        loop,
        [&host, &slot, &operation]() -> asio::awaitable<void> {
          auto op = operation(host);
          slot.emplace(co_await std::move(op));
        },
        asio::detached);
  }
  // poll returns as soon as no handler is ready, instead of blocking, so the lock is still held
  // when it returns.
  loop.poll();  // every caller is now waiting for the opening
  lock.release();
  // run waits for the results posted back from the database thread; the tracked executor that each
  // pending operation holds keeps run from returning before they arrive.
  loop.run();
  return results;
}

// Three opens meet a single opening, and the exec that follows reuses the connection, so the
// counter stays at 1 and the log holds exactly one "opened" line.
TEST(SqliteHost, ConcurrentCallersShareOneOpening) {
  LogCapture logs;
  TestDir dir;
  std::filesystem::create_directories(dbFile(dir).parent_path());
  FileLock lock(dbFile(dir));
  SqliteHost host(dbFile(dir));

  auto results = concurrently(host, lock, 3, [](SqliteHost& h) { return h.open(); });
  for (auto& r : results) ASSERT_TRUE(r.has_value() && r->ok());
  EXPECT_EQ(host.openingsStarted(), 1u);
  await(host.exec("SELECT 1"));
  EXPECT_EQ(host.openingsStarted(), 1u);
  EXPECT_EQ(logs.matching("[sqliteHost] opened"),
            std::vector<std::string>{R"([sqliteHost] opened | [{"database":"orlavin.db","vfs":"unix"}])"});
}

// Both waiters share the one failed opening (counter 1) and the host stays closed. Once the
// blocking table is gone, the next query starts a second opening (counter 2), which shows that the
// failure was not kept.
TEST(SqliteHost, FailedOpeningReachesEveryWaiterAndIsRetried) {
  TestDir dir;
  std::filesystem::create_directories(dbFile(dir).parent_path());
  FileLock lock(dbFile(dir));
  // A table in the way of the first migration's index makes the opening fail.
  lock.exec("CREATE TABLE idx_sentences_real_byPage (x)");
  SqliteHost host(dbFile(dir));

  auto results = concurrently(host, lock, 2, [](SqliteHost& h) { return h.queryAll("SELECT 1"); });
  for (auto& r : results) {
    ASSERT_TRUE(r.has_value());
    EXPECT_FALSE(r->ok());
  }
  EXPECT_EQ(host.openingsStarted(), 1u);
  EXPECT_FALSE(host.isOpen());

  // `concurrently` has released the lock, so this DROP commits at once and the next opening can
  // create the index.
  lock.exec("DROP TABLE idx_sentences_real_byPage");
  auto rows = await(host.queryAll("SELECT 1 AS one"));
  EXPECT_EQ(rows.at(0).integer("one"), 1);
  EXPECT_EQ(host.openingsStarted(), 2u);
}

// Opening under the regular file fails with an error result. Opening two missing folder levels
// deep succeeds, because the host creates them.
TEST(SqliteHost, MissingFolderIsCreatedAndAnUnusablePathFails) {
  TestDir dir;
  // The database folder's place is taken by a file, so the folder cannot be created.
  const auto blocker = dir.path() / "data";
  std::ofstream(blocker) << "not a folder";
  SqliteHost blocked(blocker / SqliteHost::kFileName);
  EXPECT_FALSE(runBlocking(blocked.open()).ok());

  SqliteHost nested(dir.path() / "a" / "b" / SqliteHost::kFileName);
  EXPECT_TRUE(runBlocking(nested.open()).ok());
}

TEST(SqliteHost, OpensInWalMode) {
  TestDir dir;
  SqliteHost host(dbFile(dir));
  auto rows = await(host.queryAll("PRAGMA journal_mode"));
  EXPECT_EQ(rows.at(0).text("journal_mode"), "wal");
}

// One bound insert for each kind of SqlValue: NULL; -(2^53+1), which a double cannot hold exactly;
// a float; text with quotes and SQL that would run if it were spliced into the statement;
// multi-byte UTF-8; a blob with zero bytes. ORDER BY rowid keeps the insert order for the
// comparison.
TEST(SqliteHost, ValuesAreBoundAndComeBackUnchanged) {
  TestDir dir;
  SqliteHost host(dbFile(dir));
  await(host.exec("CREATE TABLE t (v)"));
  const std::vector<SqlValue> values = {
      std::monostate{},
      std::int64_t{-9007199254740993},
      2.5,
      std::string("it's'); DROP TABLE t; --"),
      std::string("Größe 文字 \xF0\x9F\x98\x80"),
      SqlBlob{{0, 1, 0, 255}},
  };
  for (const auto& v : values) await(host.run("INSERT INTO t (v) VALUES (?)", {v}));
  auto rows = await(host.queryAll("SELECT v FROM t ORDER BY rowid"));
  ASSERT_EQ(rows.size(), values.size());
  for (std::size_t i = 0; i < values.size(); ++i) EXPECT_EQ(rows[i].at("v"), values[i]) << "row " << i;
}

TEST(SqliteHost, ParameterCountMustMatch) {
  TestDir dir;
  SqliteHost host(dbFile(dir));
  await(host.exec("CREATE TABLE t (a, b)"));
  // One value for two placeholders fails the count check in SqliteRunner::step before anything is
  // bound.
  auto tooFew = runBlocking(host.run("INSERT INTO t VALUES (?, ?)", {std::int64_t{1}}));
  EXPECT_FALSE(tooFew.ok());
  // queryAll without parameters binds nothing: the placeholder reads as NULL.
  auto rows = await(host.queryAll("SELECT ? IS NULL AS unbound"));
  EXPECT_EQ(rows.at(0).integer("unbound"), 1);
}

TEST(SqliteHost, EscapeDoublesSingleQuotes) {
  EXPECT_EQ(SqliteHost::escape("it's"), "it''s");
  EXPECT_EQ(SqliteHost::escape("''"), "''''");
  EXPECT_EQ(SqliteHost::escape("plain"), "plain");
}

// Two transactions fail, one in their own body and one on a NOT NULL statement; their rows 1 and 2
// are rolled back. The plain exec (3) and the transaction returning 42 (4) commit, so the final
// read sees exactly {3, 4}. Each caller gets its own result, and the failures do not stop the jobs
// after them.
TEST(SqliteHost, FailedTransactionLeavesNoTraceAndTheQueueGoesOn) {
  TestDir dir;
  SqliteHost host(dbFile(dir));
  await(host.exec("CREATE TABLE t (v INTEGER NOT NULL)"));

  // Everything is queued before the first operation runs; each gets its own answer.
  asio::io_context loop;
  std::optional<Result<void>> failedBody, failedStatement, afterwards;
  std::optional<Result<int>> committed;
  std::optional<Result<SqlRows>> finalRead;
  // Takes an operation that is already built, plus a slot by reference; the slots are locals of
  // the test, so they outlive loop.run.
  auto spawnOp = [&loop](auto op, auto& slot) {
    asio::co_spawn(
        loop, [op = std::move(op), &slot]() mutable -> asio::awaitable<void> { slot.emplace(co_await std::move(op)); },
        asio::detached);
  };
  spawnOp(host.transaction([](SqliteRunner& r) -> Result<void> {
    ORLAVIN_TRY_VOID(r.run("INSERT INTO t (v) VALUES (?)", {std::int64_t{1}}));
    return Error::of("the unit of work gave up");
  }),
          failedBody);
  spawnOp(host.transaction([](SqliteRunner& r) -> Result<void> {
    ORLAVIN_TRY_VOID(r.run("INSERT INTO t (v) VALUES (?)", {std::int64_t{2}}));
    return r.run("INSERT INTO t (v) VALUES (?)", {std::monostate{}});  // NOT NULL fails
  }),
          failedStatement);
  spawnOp(host.exec("INSERT INTO t (v) VALUES (3)"), afterwards);
  spawnOp(host.transaction([](SqliteRunner& r) -> Result<int> {
    ORLAVIN_TRY_VOID(r.run("INSERT INTO t (v) VALUES (?)", {std::int64_t{4}}));
    return 42;
  }),
          committed);
  spawnOp(host.queryAll("SELECT v FROM t ORDER BY v"), finalRead);
  loop.run();

  // The slots are dereferenced without checking, which relies on loop.run having finished every
  // spawned coroutine.
  ASSERT_FALSE(failedBody->ok());
  EXPECT_EQ(failedBody->error().message, "the unit of work gave up");
  ASSERT_FALSE(failedStatement->ok());
  EXPECT_NE(failedStatement->error().message.find("NOT NULL"), std::string::npos);
  EXPECT_TRUE(afterwards->ok());
  ASSERT_TRUE(committed->ok());
  EXPECT_EQ(committed->value(), 42);
  ASSERT_TRUE(finalRead->ok());
  std::vector<std::int64_t> seen;
  for (const auto& row : finalRead->value()) seen.push_back(row.integer("v"));
  EXPECT_EQ(seen, (std::vector<std::int64_t>{3, 4}));
}

// After its first insert, the body signals the reader and then blocks until the reader's count is
// queued. The transaction keeps the queue until COMMIT, so the count sees 2; a count run between
// the two inserts would read 1 on the single connection.
TEST(SqliteHost, TransactionKeepsItsPlaceUntilCommit) {
  TestDir dir;
  SqliteHost host(dbFile(dir));
  await(host.exec("CREATE TABLE t (v INTEGER)"));

  // A read asked for while the transaction's body runs must wait for the COMMIT.
  std::promise<void> bodyStarted, readQueued;
  std::optional<Result<SqlRows>> read;
  std::thread reader([&] {
    bodyStarted.get_future().wait();
    asio::io_context loop;
    asio::co_spawn(
        loop,
        [&]() -> asio::awaitable<void> {
          auto op = host.queryAll("SELECT count(*) AS n FROM t");
          read.emplace(co_await std::move(op));
        },
        asio::detached);
    loop.poll();  // runs the coroutine up to the point where the read is queued
    readQueued.set_value();
    loop.run();
  });
  // The body may block the database thread on a promise, because it waits for the reader thread
  // and not for an operation of the host.
  await(host.transaction([&](SqliteRunner& r) -> Result<void> {
    ORLAVIN_TRY_VOID(r.exec("INSERT INTO t VALUES (1)"));
    bodyStarted.set_value();
    readQueued.get_future().wait();
    return r.exec("INSERT INTO t VALUES (2)");
  }));
  // The reader's loop.run returns only after the read completes, so after the join `read` is
  // filled.
  reader.join();
  ASSERT_TRUE(read.has_value() && read->ok());
  EXPECT_EQ(read->value().at(0).integer("n"), 2);
}

TEST(SqliteHost, QueryAllTakesOneStatement) {
  TestDir dir;
  SqliteHost host(dbFile(dir));
  // The second statement is rejected because queryAll collects rows; exec instead prepares and
  // runs each statement of a script in turn.
  EXPECT_FALSE(runBlocking(host.queryAll("SELECT 1; SELECT 2")).ok());
  // exec runs whole scripts.
  await(host.exec("CREATE TABLE a (x); CREATE TABLE b (y);"));
  EXPECT_EQ(await(host.queryAll("SELECT count(*) AS n FROM sqlite_master WHERE name IN ('a', 'b')")).at(0).integer("n"),
            2);
}

// The first host is destroyed at the end of its block, which finishes its queue and closes the
// connection; a new host on the same path then reads the committed row.
TEST(SqliteHost, DataSurvivesClosingAndReopening) {
  TestDir dir;
  {
    SqliteHost host(dbFile(dir));
    await(host.exec("CREATE TABLE kept (v TEXT)"));
    await(host.run("INSERT INTO kept VALUES (?)", {std::string("still here")}));
  }
  SqliteHost reopened(dbFile(dir));
  auto rows = await(reopened.queryAll("SELECT v FROM kept"));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].text("v"), "still here");
}

}  // namespace
}  // namespace orlavin
