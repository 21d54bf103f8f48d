#pragma once
// Statement execution over one open SQLite connection. The database thread owns the runner;
// a transaction's unit of work receives it and issues its SQL through it, synchronously, inside
// the open transaction. Not thread-safe: only the thread that owns the connection may call it.

#include <sqlite3.h>

#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "core/base/result.h"
#include "core/store/sql_value.h"

namespace orlavin {

class SqliteRunner {
 public:
  // `db` must stay open while the runner lives; the runner finalises its cached statements
  // when destroyed, before the owner closes the connection.
  explicit SqliteRunner(sqlite3* db);
  ~SqliteRunner();
  SqliteRunner(const SqliteRunner&) = delete;
  SqliteRunner& operator=(const SqliteRunner&) = delete;

  // Runs one or more statements without parameters, discarding any rows.
  Result<void> exec(std::string_view sql);
  // Runs a statement, or each statement of a script, with the parameters bound by position.
  // Every statement that has parameters must take exactly as many as are given.
  Result<void> run(std::string_view sql, const SqlParams& params);
  // Runs one query and returns all its rows. Without parameters nothing is bound.
  Result<SqlRows> queryAll(std::string_view sql);
  Result<SqlRows> queryAll(std::string_view sql, const SqlParams& params);

  // True while a transaction is open on the connection.
  bool inTransaction() const;
  sqlite3* handle() const { return db_; }

 private:
  Result<void> runScript(std::string_view sql, const SqlParams* params, SqlRows* rows);
  Result<void> step(sqlite3_stmt* stmt, const SqlParams* params, SqlRows* rows);
  Error lastError() const;

  sqlite3* db_;
  // Single statements are prepared once and reused: the stores run the same few statements
  // many times (one insert per sentence of a book).
  std::unordered_map<std::string, sqlite3_stmt*> cache_;
};

void logRollbackFailure(const Error& error);

// Runs `fn(runner)` between BEGIN and COMMIT on the calling (database) thread. When `fn` or
// COMMIT fails the transaction is rolled back and the first failure is returned; a rollback
// that fails itself is logged as a warning and otherwise ignored. An exception thrown by `fn`
// rolls back too and is passed on.
template <class Fn>
auto runTransaction(SqliteRunner& runner, Fn&& fn) -> std::invoke_result_t<Fn&, SqliteRunner&> {
  using R = std::invoke_result_t<Fn&, SqliteRunner&>;
  auto rollback = [&runner] {
    // A statement error may already have ended the transaction (SQLite rolls back on its own
    // after some I/O and memory errors); there is nothing left to undo then.
    if (!runner.inTransaction()) return;
    if (auto undone = runner.exec("ROLLBACK"); !undone.ok()) logRollbackFailure(undone.error());
  };
  if (auto begun = runner.exec("BEGIN"); !begun.ok()) return R(begun.takeError());
  std::optional<R> result;
  try {
    result.emplace(fn(runner));
  } catch (...) {
    rollback();
    throw;
  }
  if (!result->ok()) {
    rollback();
    return std::move(*result);
  }
  if (auto committed = runner.exec("COMMIT"); !committed.ok()) {
    rollback();
    return R(committed.takeError());
  }
  return std::move(*result);
}

}  // namespace orlavin
