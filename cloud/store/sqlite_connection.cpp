#include "cloud/store/sqlite_connection.h"

#include <sqlite3.h>

#include <type_traits>

namespace orlavin::cloud {
namespace {

// Owns one sqlite3 handle and closes it when destroyed.
class SqliteConnection final : public SqlConnection {
 public:
  explicit SqliteConnection(sqlite3* db) : db_(db) {}
  ~SqliteConnection() override { sqlite3_close_v2(db_); }

  Dialect dialect() const override { return Dialect::Sqlite; }

  Result<SqlRows> query(std::string_view sql, const SqlParams& params) override {
    SqlRows rows;
    auto done = run(sql, params, &rows);
    if (!done) return done.takeError();
    return rows;
  }

  // sqlite3_changes64 counts the rows changed by the statement that run has just finished.
  Result<std::int64_t> execute(std::string_view sql, const SqlParams& params) override {
    auto done = run(sql, params, nullptr);
    if (!done) return done.takeError();
    return static_cast<std::int64_t>(sqlite3_changes64(db_));
  }

  // sqlite3_exec runs every statement of the text in turn and stops at the first error, whose
  // message SQLite allocates and this method frees.
  Result<void> executeScript(std::string_view sql) override {
    std::string text(sql);
    char* message = nullptr;
    if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      std::string reason = message ? message : "unknown error";
      sqlite3_free(message);
      return Error::of("sqlite: " + reason);
    }
    return success();
  }

  // BEGIN IMMEDIATE takes the write lock at once, so a write transaction cannot fail later on
  // upgrading a read lock.
  Result<void> begin(TxMode mode) override {
    return executeScript(mode == TxMode::Write ? "BEGIN IMMEDIATE" : "BEGIN");
  }
  Result<void> commit() override { return executeScript("COMMIT"); }
  // In autocommit mode no transaction is open, so there is nothing to roll back.
  Result<void> rollback() override {
    if (sqlite3_get_autocommit(db_)) return success();
    return executeScript("ROLLBACK");
  }
  // Autocommit is off exactly while a transaction is open, including one left open after a failed
  // statement.
  bool inTransaction() const override { return sqlite3_get_autocommit(db_) == 0; }
  // A file handle has no link that can drop, so the pool never discards a SQLite connection as
  // broken.
  bool healthy() const override { return true; }

 private:
  // Expects an extended code, which openSqlite enables, so unique and primary-key violations are
  // told apart from other constraint failures.
  Error failure(int code) const {
    std::string message = std::string("sqlite: ") + sqlite3_errmsg(db_);
    if (code == SQLITE_CONSTRAINT_UNIQUE || code == SQLITE_CONSTRAINT_PRIMARYKEY)
      return Error{message, kConflictStatus, std::nullopt};
    // Lock contention that outlasted the busy timeout is reported as unavailable, like an
    // unreachable database.
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED) return Error{message, kUnavailableStatus, std::nullopt};
    return Error::of(message);
  }

  // Runs a single statement: text after the first statement is not compiled, so multi-statement
  // text belongs in executeScript.
  Result<void> run(std::string_view sql, const SqlParams& params, SqlRows* rows) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) return failure(sqlite3_extended_errcode(db_));
    // The guard finalizes the statement on every return path, including failed binds and failed
    // steps.
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(stmt, sqlite3_finalize);
    for (std::size_t i = 0; i < params.size(); ++i) {
      // SQLite parameter indexes start at 1.
      int index = static_cast<int>(i + 1);
      std::visit(
          [&](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate>) rc = sqlite3_bind_null(stmt, index);
            else if constexpr (std::is_same_v<V, std::int64_t>) rc = sqlite3_bind_int64(stmt, index, v);
            else if constexpr (std::is_same_v<V, double>) rc = sqlite3_bind_double(stmt, index, v);
            else if constexpr (std::is_same_v<V, std::string>)
              rc = sqlite3_bind_text64(stmt, index, v.data(), v.size(), SQLITE_STATIC, SQLITE_UTF8);
            else rc = sqlite3_bind_blob64(stmt, index, v.bytes.data(), v.bytes.size(), SQLITE_STATIC);
          },
          params[i]);
      // A bind error returns its primary code, such as SQLITE_RANGE for more parameters than the
      // statement has `?`.
      if (rc != SQLITE_OK) return failure(rc);
    }
    // Parameters are bound without a copy (SQLITE_STATIC): `params` outlives the statement,
    // which matters for a 100 MiB book text.
    const int columns = sqlite3_column_count(stmt);
    // Every row is stepped even when no rows are wanted, so an UPDATE or INSERT runs to
    // completion.
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      // Rows of a statement run through execute are stepped and dropped.
      if (!rows) continue;
      std::vector<std::optional<std::string>> cells;
      cells.reserve(columns);
      for (int c = 0; c < columns; ++c) {
        // Integers and floats fall through to the text branch, where SQLite converts them to their
        // text form for SqlRow to parse back.
        int type = sqlite3_column_type(stmt, c);
        if (type == SQLITE_NULL) {
          cells.emplace_back(std::nullopt);
        } else if (type == SQLITE_BLOB) {
          const void* data = sqlite3_column_blob(stmt, c);
          int size = sqlite3_column_bytes(stmt, c);
          cells.emplace_back(std::string(static_cast<const char*>(data), static_cast<std::size_t>(size)));
        } else {
          // The text is fetched before its length, so the byte count applies to the converted
          // UTF-8 text.
          const unsigned char* text = sqlite3_column_text(stmt, c);
          int size = sqlite3_column_bytes(stmt, c);
          cells.emplace_back(std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size)));
        }
      }
      rows->emplace_back(std::move(cells));
    }
    // Anything other than SQLITE_DONE, for example SQLITE_BUSY, means the statement stopped early.
    if (rc != SQLITE_DONE) return failure(sqlite3_extended_errcode(db_));
    return success();
  }

  sqlite3* db_;
};

}  // namespace

// Opens the file at `path`, creating it when missing. Failure is reported as kUnavailableStatus.
Result<std::unique_ptr<SqlConnection>> openSqlite(const std::string& path) {
  sqlite3* db = nullptr;
  // NOMUTEX drops SQLite's per-connection lock, which the one-request-at-a-time rule makes
  // unneeded.
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    // SQLite may return a handle even when the open fails; its message is read before the handle
    // is closed.
    std::string message = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close_v2(db);
    return Error{"sqlite: cannot open " + path + ": " + message, kUnavailableStatus, std::nullopt};
  }
  // Extended codes are what failure compares against for constraint violations.
  sqlite3_extended_result_codes(db, 1);
  // A statement waits up to 15000 ms, that is 15 s, for another connection's lock before failing
  // as busy.
  sqlite3_busy_timeout(db, 15000);
  auto connection = std::make_unique<SqliteConnection>(db);
  // SQLite enforces foreign keys only with foreign_keys=ON, and every ON DELETE CASCADE and SET
  // NULL of the schema depends on it.
  auto pragmas = connection->executeScript(
      "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
  // On failure, the unique_ptr closes the database as it goes out of scope.
  if (!pragmas) return pragmas.takeError();
  return std::unique_ptr<SqlConnection>(std::move(connection));
}

}  // namespace orlavin::cloud
