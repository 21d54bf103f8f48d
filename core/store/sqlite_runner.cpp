/*
 * Runs SQL for SqliteRunner. runScript cuts the text into statements with sqlite3_prepare_v3,
 * keeps single statements in a cache keyed by their full text, and finalises the pieces of a
 * script after each is run. step binds the parameters, steps to SQLITE_DONE and optionally gathers
 * the rows. Every statement is reset and unbound after each step, so a cached one starts clean on
 * its next use. Errors carry SQLite's message and extended code.
 */
#include "core/store/sqlite_runner.h"

#include <cctype>
#include <memory>

#include "core/store/context_log.h"

namespace orlavin {

namespace {

// Bounds the statement cache; the stores use a few dozen distinct statements.
constexpr std::size_t kMaxCachedStatements = 128;

// ';' counts as blank too, so "SELECT 1;" is a single statement and a tail of bare semicolons ends
// the loop in runScript.
bool onlyWhitespace(const char* begin, const char* end) {
  for (const char* p = begin; p != end; ++p) {
    if (!std::isspace(static_cast<unsigned char>(*p)) && *p != ';') return false;
  }
  return true;
}

struct Finalizer {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};

// Copies each cell by its storage class; text uses the byte count, so embedded NULs survive. The
// default case covers SQLITE_NULL.
SqlValue readCell(sqlite3_stmt* stmt, int column) {
  switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
      return static_cast<std::int64_t>(sqlite3_column_int64(stmt, column));
    case SQLITE_FLOAT:
      return sqlite3_column_double(stmt, column);
    case SQLITE_TEXT: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
      return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
    }
    case SQLITE_BLOB: {
      const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, column));
      const auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt, column));
      return SqlBlob{std::vector<std::uint8_t>(data, data + size)};
    }
    default:
      return std::monostate{};
  }
}

// Positions are 1-based. SQLITE_TRANSIENT makes SQLite copy text and blobs, so the binding does
// not depend on the lifetime of `params`.
int bindValue(sqlite3_stmt* stmt, int index, const SqlValue& value) {
  struct Binder {
    sqlite3_stmt* stmt;
    int index;
    int operator()(std::monostate) const { return sqlite3_bind_null(stmt, index); }
    int operator()(std::int64_t v) const { return sqlite3_bind_int64(stmt, index, v); }
    int operator()(double v) const { return sqlite3_bind_double(stmt, index, v); }
    int operator()(const std::string& v) const {
      return sqlite3_bind_text64(stmt, index, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    int operator()(const SqlBlob& v) const {
      return sqlite3_bind_blob64(stmt, index, v.bytes.data(), v.bytes.size(), SQLITE_TRANSIENT);
    }
  };
  return std::visit(Binder{stmt, index}, value);
}

}  // namespace

void logRollbackFailure(const Error& error) {
  store::logWithContext(log::Level::Warn, "[sqliteHost] rollback failed", {{"error", error.message}});
}

SqliteRunner::SqliteRunner(sqlite3* db) : db_(db) {}

// Only cached statements remain here; script pieces were finalised in runScript.
SqliteRunner::~SqliteRunner() {
  for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
}

bool SqliteRunner::inTransaction() const { return sqlite3_get_autocommit(db_) == 0; }

Error SqliteRunner::lastError() const {
  return Error::of(std::string("SQLite: ") + sqlite3_errmsg(db_) + " (" +
                   std::to_string(sqlite3_extended_errcode(db_)) + ")");
}

Result<void> SqliteRunner::exec(std::string_view sql) { return runScript(sql, nullptr, nullptr); }

Result<void> SqliteRunner::run(std::string_view sql, const SqlParams& params) {
  return runScript(sql, &params, nullptr);
}

Result<SqlRows> SqliteRunner::queryAll(std::string_view sql) {
  SqlRows rows;
  ORLAVIN_TRY_VOID(runScript(sql, nullptr, &rows));
  return rows;
}

Result<SqlRows> SqliteRunner::queryAll(std::string_view sql, const SqlParams& params) {
  SqlRows rows;
  ORLAVIN_TRY_VOID(runScript(sql, &params, &rows));
  return rows;
}

// A cache hit is possible only for single-statement text. For example, "CREATE TABLE a (x); CREATE
// TABLE b (y);" prepares two pieces, runs them and finalises both, while "SELECT 1;" is cached
// under that exact text.
Result<void> SqliteRunner::runScript(std::string_view sql, const SqlParams* params, SqlRows* rows) {
  // A single statement comes from (or goes into) the cache; a script is prepared piece by piece.
  std::string key(sql);
  if (auto cached = cache_.find(key); cached != cache_.end()) return step(cached->second, params, rows);

  const char* cursor = sql.data();
  const char* end = sql.data() + sql.size();
  bool first = true;
  while (cursor != end && !onlyWhitespace(cursor, end)) {
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    // If a later piece of a script fails to prepare, the pieces before it have already run and are
    // not undone here.
    if (sqlite3_prepare_v3(db_, cursor, static_cast<int>(end - cursor), SQLITE_PREPARE_PERSISTENT, &raw, &tail) !=
        SQLITE_OK) {
      return lastError();
    }
    cursor = tail;
    if (raw == nullptr) continue;  // a comment or an empty statement
    // Only the first statement prepared, with nothing after it but blanks and semicolons, counts
    // as single.
    const bool single = first && onlyWhitespace(tail, end);
    first = false;
    // A script given to queryAll is rejected at its first statement, before any piece has run.
    if (rows != nullptr && !single) {
      sqlite3_finalize(raw);
      return Error::of("queryAll takes exactly one statement");
    }
    if (single) {
      // When the cache is full at 128, every cached statement is finalised and dropped at once;
      // each one is prepared again on its next use.
      if (cache_.size() >= kMaxCachedStatements) {
        for (auto& [text, stmt] : cache_) sqlite3_finalize(stmt);
        cache_.clear();
      }
      cache_.emplace(key, raw);
      return step(raw, params, rows);
    }
    // Finalises the piece whether step succeeds or returns early with an error.
    std::unique_ptr<sqlite3_stmt, Finalizer> owned(raw);
    ORLAVIN_TRY_VOID(step(raw, params, rows));
  }
  return success();
}

// ResetOnExit runs on every return, errors included, so a cached statement never keeps its state
// or bound values.
Result<void> SqliteRunner::step(sqlite3_stmt* stmt, const SqlParams* params, SqlRows* rows) {
  struct ResetOnExit {
    sqlite3_stmt* stmt;
    ~ResetOnExit() {
      sqlite3_reset(stmt);
      sqlite3_clear_bindings(stmt);
    }
  } reset{stmt};

  const int expected = sqlite3_bind_parameter_count(stmt);
  // A null `params` (exec, queryAll without parameters) binds nothing, and placeholders then read
  // NULL. Statements without placeholders ignore the given list, so run applies one list to each
  // statement of a script that has parameters. For two placeholders and one value the error reads
  // "statement takes 2 parameters, 1 given".
  if (params != nullptr && expected > 0) {
    if (static_cast<std::size_t>(expected) != params->size()) {
      return Error::of("statement takes " + std::to_string(expected) + " parameters, " +
                       std::to_string(params->size()) + " given");
    }
    for (int i = 0; i < expected; ++i) {
      if (bindValue(stmt, i + 1, (*params)[static_cast<std::size_t>(i)]) != SQLITE_OK) return lastError();
    }
  }

  // Column names are read once per call and shared by all the rows through one pointer.
  std::shared_ptr<const std::vector<std::string>> columns;
  if (rows != nullptr) {
    const int count = sqlite3_column_count(stmt);
    auto names = std::make_shared<std::vector<std::string>>();
    names->reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) names->emplace_back(sqlite3_column_name(stmt, i));
    columns = std::move(names);
  }
  for (;;) {
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) return success();
    if (rc != SQLITE_ROW) return lastError();
    // Without `rows`, returned rows are stepped over and dropped, so exec and run drain the
    // statement to SQLITE_DONE.
    if (rows == nullptr) continue;
    std::vector<SqlValue> values;
    values.reserve(columns->size());
    for (int i = 0; i < static_cast<int>(columns->size()); ++i) values.push_back(readCell(stmt, i));
    rows->emplace_back(columns, std::move(values));
  }
}

}  // namespace orlavin
