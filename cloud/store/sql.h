#pragma once
// The one interface every store of the cloud service is written against. Two backends carry
// it: SQLite (one file, the default) and PostgreSQL (the shared store of several nodes). The
// SQL the repositories write is the common subset of both; parameters are always bound (`?`
// placeholders, numbered for PostgreSQL by the backend), never spliced into the text.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/base/result.h"

namespace orlavin::cloud {

// Bytes bound as a BLOB (SQLite) or BYTEA (PostgreSQL) rather than as text.
struct Blob {
  std::string bytes;
};

using SqlValue = std::variant<std::monostate, std::int64_t, double, std::string, Blob>;

inline SqlValue sqlNull() { return std::monostate{}; }
SqlValue sqlText(const std::optional<std::string>& text);
SqlValue sqlInt(const std::optional<std::int64_t>& value);

// One result row; every cell arrives as text (or null) and is converted on access, which is
// what PostgreSQL's text protocol gives and what SQLite converts to without loss.
class SqlRow {
 public:
  explicit SqlRow(std::vector<std::optional<std::string>> cells) : cells_(std::move(cells)) {}

  bool isNull(std::size_t i) const { return !cells_.at(i).has_value(); }
  std::string text(std::size_t i) const { return cells_.at(i).value_or(std::string()); }
  std::optional<std::string> optText(std::size_t i) const { return cells_.at(i); }
  std::int64_t integer(std::size_t i) const;
  std::optional<std::int64_t> optInteger(std::size_t i) const;
  double real(std::size_t i) const;

 private:
  std::vector<std::optional<std::string>> cells_;
};

using SqlRows = std::vector<SqlRow>;
using SqlParams = std::vector<SqlValue>;

enum class Dialect { Sqlite, Postgres };

// A read transaction may be answered from a snapshot; a write transaction takes the write
// lock up front so that two requests never deadlock on an upgrade (SQLite BEGIN IMMEDIATE).
enum class TxMode { Read, Write };

// HTTP-like statuses carried in Error::status by the backends.
inline constexpr int kConflictStatus = 409;     // a unique constraint refused the row
inline constexpr int kUnavailableStatus = 503;  // the database could not be reached

// One open database connection. Not thread-safe: a connection is used by one request at a time
// (see ConnectionPool).
class SqlConnection {
 public:
  virtual ~SqlConnection() = default;

  virtual Dialect dialect() const = 0;
  virtual Result<SqlRows> query(std::string_view sql, const SqlParams& params) = 0;
  // Returns the number of rows changed.
  virtual Result<std::int64_t> execute(std::string_view sql, const SqlParams& params) = 0;
  // Several statements without parameters (schema text).
  virtual Result<void> executeScript(std::string_view sql) = 0;

  virtual Result<void> begin(TxMode mode) = 0;
  virtual Result<void> commit() = 0;
  virtual Result<void> rollback() = 0;
  // True while a transaction is open on this connection (begun and neither committed nor
  // rolled back, or left open by a failed statement).
  virtual bool inTransaction() const = 0;

  // False once the connection is known to be broken; the pool then drops it.
  virtual bool healthy() const = 0;
};

// Connection settings chosen on the command line.
struct DatabaseConfig {
  std::string sqlitePath;   // used when postgresUrl is empty
  std::string postgresUrl;  // "postgres://…" or "postgresql://…"
};

}  // namespace orlavin::cloud
