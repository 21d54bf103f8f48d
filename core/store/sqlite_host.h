#pragma once
// The local database: one SQLite file, one connection, one queue.
//
// A SqliteHost owns a database thread, which owns the only connection to the file. Every
// operation (each exec, run and queryAll, and each whole transaction) is one job in the
// thread's first-in first-out queue, so operations run one at a time in the order they were
// asked for; a transaction keeps its place from BEGIN to COMMIT or ROLLBACK, so nothing runs
// between them and no reader sees half of it. A failed operation affects only its caller; the
// queue goes on with the next.
//
// The file is opened lazily by the first operation (or by `open`), exactly once for all the
// callers that ask at the same time; a failed opening is forgotten, and the next call tries
// again. Opening brings the schema up to date (client_migrations.h) and puts the file in WAL
// mode. There is no close before the host is destroyed.
//
// Coroutines in this folder build each awaited operation in a statement of its own and then
// co_await the named result: GCC 12 mishandles temporaries (braced lists, lambdas, strings)
// inside an awaited expression, destroying them twice.
//
// Threading: the operations may be called from any thread; each completes on the executor of
// the coroutine that awaits it. A transaction's unit of work runs on the database thread and
// must use only the SqliteRunner it receives: waiting for another operation of the host from
// inside it would wait for itself.

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>
#include <asio/use_awaitable.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

#include "core/base/result.h"
#include "core/store/sql_value.h"
#include "core/store/sqlite_runner.h"
#include "core/store/unique_function.h"

namespace orlavin {

namespace store {

// Hands `value` to `handler` on the executor `tracked` (which keeps the handler's event loop
// from running out of work meanwhile). The tracked executor travels with the handler and is
// released on the loop's own thread: once the handler may have run, the loop may be gone, so
// the calling thread must not touch it again.
template <class TrackedExecutor, class Handler, class Value>
void completeOn(TrackedExecutor tracked, Handler handler, Value value) {
  auto untracked = asio::prefer(tracked, asio::execution::outstanding_work.untracked);
  asio::post(untracked, [handler = std::move(handler), value = std::move(value), work = std::move(tracked)]() mutable {
    std::move(handler)(std::move(value));
  });
}

}  // namespace store

class SqliteHost {
 public:
  // The file name the application gives its database in the data directory.
  static constexpr std::string_view kFileName = "orlavin.db";

  // Starts the database thread; opens nothing yet. Missing parent folders of `file` are
  // created when it opens.
  explicit SqliteHost(std::filesystem::path file);
  // Lets the queued operations finish, then closes the connection and ends the thread.
  ~SqliteHost();
  SqliteHost(const SqliteHost&) = delete;
  SqliteHost& operator=(const SqliteHost&) = delete;

  const std::filesystem::path& file() const { return file_; }

  // Opens the database, or waits for the opening in progress; done once for the process.
  asio::awaitable<Result<void>> open();
  bool isOpen() const { return opened_.load(std::memory_order_acquire); }
  // How many openings were started (a failed one counts); for diagnostics.
  std::uint64_t openingsStarted() const;

  asio::awaitable<Result<void>> exec(std::string sql);
  asio::awaitable<Result<void>> run(std::string sql, SqlParams params);
  asio::awaitable<Result<SqlRows>> queryAll(std::string sql);
  asio::awaitable<Result<SqlRows>> queryAll(std::string sql, SqlParams params);

  // Runs `fn(SqliteRunner&) -> Result<T>` inside BEGIN … COMMIT on the database thread and
  // returns its result. When `fn` or COMMIT fails, the transaction is rolled back and the
  // first failure is returned. Transactions do not nest.
  template <class Fn>
  auto transaction(Fn fn) -> asio::awaitable<std::invoke_result_t<Fn&, SqliteRunner&>> {
    using R = std::invoke_result_t<Fn&, SqliteRunner&>;
    auto opening = open();
    if (auto opened = co_await std::move(opening); !opened.ok()) co_return R(opened.takeError());
    auto op = submit<R>([fn = std::move(fn)](SqliteRunner& runner) mutable { return runTransaction(runner, fn); });
    co_return co_await std::move(op);
  }

  // Doubles every single quote, for a literal that must be written into SQL text because it
  // cannot be bound (values are always bound).
  static std::string escape(std::string_view text);

 private:
  using Job = store::UniqueFunction<void(SqliteRunner*)>;
  using OpenWaiter = store::UniqueFunction<void(const Result<void>&)>;

  // Queues `work(SqliteRunner&) -> R` and completes with its result on the awaiting
  // coroutine's executor. An exception thrown by the work becomes an error of the caller.
  template <class R, class Work>
  asio::awaitable<R> submit(Work work) {
    return asio::async_initiate<const asio::use_awaitable_t<>&, void(R)>(
        [this](auto handler, Work work) {
          auto target = asio::prefer(asio::get_associated_executor(handler), asio::execution::outstanding_work.tracked);
          enqueue([work = std::move(work), handler = std::move(handler),
                   target = std::move(target)](SqliteRunner* runner) mutable {
            std::optional<R> result;
            if (runner == nullptr) {
              result.emplace(Error::of("the database is not open"));
            } else {
              try {
                result.emplace(work(*runner));
              } catch (const std::exception& e) {
                result.emplace(Error::of(std::string("database operation failed: ") + e.what()));
              }
            }
            store::completeOn(std::move(target), std::move(handler), std::move(*result));
          });
        },
        asio::use_awaitable, std::move(work));
  }

  void enqueue(Job job);
  void joinOpening(OpenWaiter waiter);
  Result<void> openOnThread();
  void closeOnThread();
  void threadMain();

  const std::filesystem::path file_;
  std::atomic<bool> opened_{false};

  mutable std::mutex openMutex_;
  bool opening_ = false;                 // guarded by openMutex_
  std::vector<OpenWaiter> openWaiters_;  // guarded by openMutex_
  std::uint64_t openingsStarted_ = 0;    // guarded by openMutex_

  std::mutex queueMutex_;
  std::condition_variable queueReady_;
  std::deque<Job> queue_;  // guarded by queueMutex_
  bool stopping_ = false;  // guarded by queueMutex_

  // Owned by the database thread.
  sqlite3* db_ = nullptr;
  std::unique_ptr<SqliteRunner> runner_;

  std::thread thread_;
};

}  // namespace orlavin
