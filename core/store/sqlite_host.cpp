#include "core/store/sqlite_host.h"

#include <system_error>

#include "core/store/client_migrations.h"
#include "core/store/context_log.h"

namespace orlavin {

SqliteHost::SqliteHost(std::filesystem::path file) : file_(std::move(file)) {
  thread_ = std::thread([this] { threadMain(); });
}

SqliteHost::~SqliteHost() {
  {
    std::lock_guard lock(queueMutex_);
    stopping_ = true;
  }
  queueReady_.notify_one();
  thread_.join();
}

std::uint64_t SqliteHost::openingsStarted() const {
  std::lock_guard lock(openMutex_);
  return openingsStarted_;
}

std::string SqliteHost::escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out;
}

void SqliteHost::enqueue(Job job) {
  {
    std::lock_guard lock(queueMutex_);
    queue_.push_back(std::move(job));
  }
  queueReady_.notify_one();
}

void SqliteHost::threadMain() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(queueMutex_);
      queueReady_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) break;  // stopping, and everything asked for has run
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    job(runner_.get());
  }
  closeOnThread();
}

asio::awaitable<Result<void>> SqliteHost::open() {
  if (isOpen()) co_return success();
  auto op = asio::async_initiate<const asio::use_awaitable_t<>&, void(Result<void>)>(
      [this](auto handler) {
        auto target = asio::prefer(asio::get_associated_executor(handler), asio::execution::outstanding_work.tracked);
        joinOpening([handler = std::move(handler), target = std::move(target)](const Result<void>& result) mutable {
          store::completeOn(std::move(target), std::move(handler), result);
        });
      },
      asio::use_awaitable);
  co_return co_await std::move(op);
}

void SqliteHost::joinOpening(OpenWaiter waiter) {
  bool startOpening = false;
  {
    std::lock_guard lock(openMutex_);
    if (!isOpen()) {
      openWaiters_.push_back(std::move(waiter));
      if (opening_) return;  // the opening in progress answers every waiter
      opening_ = true;
      ++openingsStarted_;
      startOpening = true;
    }
  }
  if (!startOpening) {  // it opened while this caller was on its way
    waiter(success());
    return;
  }
  enqueue([this](SqliteRunner*) {
    Result<void> result = openOnThread();
    std::vector<OpenWaiter> waiters;
    {
      std::lock_guard lock(openMutex_);
      if (result.ok()) opened_.store(true, std::memory_order_release);
      opening_ = false;  // after a failure the next caller starts a fresh attempt
      waiters.swap(openWaiters_);
    }
    for (auto& w : waiters) w(result);
  });
}

Result<void> SqliteHost::openOnThread() {
  // A native file has no storage of earlier releases to purge: the older web-view databases
  // never lived in this file.
  std::error_code ec;
  if (file_.has_parent_path()) std::filesystem::create_directories(file_.parent_path(), ec);
  if (ec) return Error::of("cannot create the database folder " + file_.parent_path().string() + ": " + ec.message());

  sqlite3* db = nullptr;
  const int rc =
      sqlite3_open_v2(file_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string message =
        "cannot open the database " + file_.string() + ": " + (db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close_v2(db);
    return Error::of(std::move(message));
  }
  db_ = db;
  runner_ = std::make_unique<SqliteRunner>(db_);

  auto prepared = [&]() -> Result<void> {
    // Another process (orlavin-tool) may hold the file for a moment.
    sqlite3_busy_timeout(db_, 5000);
    ORLAVIN_TRY(auto mode, runner_->queryAll("PRAGMA journal_mode = WAL"));
    if (mode.empty() || mode.front().text("journal_mode") != "wal") {
      // Some file systems cannot share the WAL index; the rollback journal still keeps every
      // transaction atomic there.
      log::warn("[sqliteHost] WAL mode unavailable");
    }
    // A committed transaction survives a power cut or a crash of the system: the outbox rows
    // written offline are the only copy of those changes. With WAL, FULL syncs the log at every
    // commit (NORMAL only at checkpoints, so the last commits could be undone).
    ORLAVIN_TRY_VOID(runner_->exec("PRAGMA synchronous = FULL"));
    return applyClientMigrations(*runner_);
  }();
  if (!prepared.ok()) {
    closeOnThread();
    return prepared;
  }
  sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
  store::logWithContext(log::Level::Info, "[sqliteHost] opened",
                        {{"database", file_.filename().string()}, {"vfs", vfs != nullptr ? vfs->zName : ""}});
  return success();
}

void SqliteHost::closeOnThread() {
  runner_.reset();
  if (db_ != nullptr) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
}

asio::awaitable<Result<void>> SqliteHost::exec(std::string sql) {
  auto opening = open();
  if (auto opened = co_await std::move(opening); !opened.ok()) co_return opened;
  auto op = submit<Result<void>>([sql = std::move(sql)](SqliteRunner& runner) { return runner.exec(sql); });
  co_return co_await std::move(op);
}

asio::awaitable<Result<void>> SqliteHost::run(std::string sql, SqlParams params) {
  auto opening = open();
  if (auto opened = co_await std::move(opening); !opened.ok()) co_return opened;
  auto op = submit<Result<void>>(
      [sql = std::move(sql), params = std::move(params)](SqliteRunner& runner) { return runner.run(sql, params); });
  co_return co_await std::move(op);
}

asio::awaitable<Result<SqlRows>> SqliteHost::queryAll(std::string sql) {
  auto opening = open();
  if (auto opened = co_await std::move(opening); !opened.ok()) co_return opened.takeError();
  auto op = submit<Result<SqlRows>>([sql = std::move(sql)](SqliteRunner& runner) { return runner.queryAll(sql); });
  co_return co_await std::move(op);
}

asio::awaitable<Result<SqlRows>> SqliteHost::queryAll(std::string sql, SqlParams params) {
  auto opening = open();
  if (auto opened = co_await std::move(opening); !opened.ok()) co_return opened.takeError();
  auto op = submit<Result<SqlRows>>([sql = std::move(sql), params = std::move(params)](SqliteRunner& runner) {
    return runner.queryAll(sql, params);
  });
  co_return co_await std::move(op);
}

}  // namespace orlavin
