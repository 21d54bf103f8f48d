/*
 * Implements SqlConnection over a libpq connection. query and execute both go through run, which
 * turns `?` placeholders into `$n`, sends every parameter as text except blobs, which go as
 * binary, and reads every result cell back as text, decoding bytea hex into raw bytes. check maps
 * the outcome of each command to success or an Error: unique violations become kConflictStatus,
 * and a broken connection becomes kUnavailableStatus. Transactions are plain BEGIN, COMMIT and
 * ROLLBACK scripts, and the transaction state is read from libpq rather than tracked here.
 * openPostgres connects, silences server notices and hands out the connection as a SqlConnection.
 */
#include "cloud/store/postgres_connection.h"

#include <libpq-fe.h>

#include <type_traits>

namespace orlavin::cloud {
namespace {

// Type OID of bytea, compared with each column's type to decide which cells need hex decoding.
constexpr Oid kByteaOid = 17;

// Value of one hex digit in either case; any other character counts as 0.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

// bytea in the text protocol is "\x" followed by hex digits.
std::string decodeBytea(const char* text, int length) {
  // Example: the text "\x41ff" decodes to the two bytes 0x41 and 0xff.
  std::string out;
  // Text without the "\x" prefix is returned unchanged.
  if (length < 2 || text[0] != '\\' || text[1] != 'x') return std::string(text, static_cast<std::size_t>(length));
  // Two hex digits make one byte, after the two prefix characters.
  out.reserve(static_cast<std::size_t>(length - 2) / 2);
  for (int i = 2; i + 1 < length; i += 2) out.push_back(static_cast<char>(hexValue(text[i]) * 16 + hexValue(text[i + 1])));
  return out;
}

// Notice processor that drops every server notice instead of letting libpq print it.
void ignoreNotice(void*, const char*) {}

// Owns one PGconn and closes it when destroyed. Used by one request at a time, as the interface
// requires.
class PostgresConnection final : public SqlConnection {
 public:
  explicit PostgresConnection(PGconn* conn) : conn_(conn) {}
  ~PostgresConnection() override { PQfinish(conn_); }

  Dialect dialect() const override { return Dialect::Postgres; }

  // Collects every row of the result; the change count is not asked for.
  Result<SqlRows> query(std::string_view sql, const SqlParams& params) override {
    SqlRows rows;
    auto done = run(sql, params, &rows, nullptr);
    if (!done) return done.takeError();
    return rows;
  }

  // Returns the count that PostgreSQL reports for the command, or 0 when it reports none.
  Result<std::int64_t> execute(std::string_view sql, const SqlParams& params) override {
    std::int64_t changed = 0;
    auto done = run(sql, params, nullptr, &changed);
    if (!done) return done.takeError();
    return changed;
  }

  // PQexec without parameters runs every statement of the text, as migration scripts need.
  Result<void> executeScript(std::string_view sql) override {
    std::string text(sql);
    PGresult* res = PQexec(conn_, text.c_str());
    auto status = check(res);
    PQclear(res);
    return status;
  }

  // PostgreSQL takes its locks per statement, so the transaction mode makes no difference here and
  // both modes send a plain BEGIN.
  Result<void> begin(TxMode) override { return executeScript("BEGIN"); }
  Result<void> commit() override { return executeScript("COMMIT"); }
  Result<void> rollback() override {
    // When no transaction is open, nothing is sent, so callers may roll back unconditionally.
    if (PQtransactionStatus(conn_) == PQTRANS_IDLE) return success();
    return executeScript("ROLLBACK");
  }
  // Any state other than idle counts, including a transaction left in the aborted state by a
  // failed statement.
  bool inTransaction() const override { return PQtransactionStatus(conn_) != PQTRANS_IDLE; }
  // Becomes false once libpq sees the connection as broken; check then reports errors as
  // kUnavailableStatus.
  bool healthy() const override { return PQstatus(conn_) == CONNECTION_OK; }

 private:
  // Turns a result into success or an Error. A null result, such as libpq returns when it runs out
  // of memory, counts as a fatal error.
  Result<void> check(PGresult* res) {
    ExecStatusType status = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return success();
    std::string message = std::string("postgres: ") + PQerrorMessage(conn_);
    if (!message.empty() && message.back() == '\n') message.pop_back();
    // SQLSTATE is read from the result itself, when there is one.
    const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    // 23505 is PostgreSQL's unique_violation, reported as kConflictStatus just like the SQLite
    // backend's unique and primary-key failures.
    if (state && std::string_view(state) == "23505") return Error{message, kConflictStatus, std::nullopt};
    // A lost connection is reported as unavailable, so callers can tell it from a rejected
    // statement.
    if (!healthy()) return Error{message, kUnavailableStatus, std::nullopt};
    return Error::of(message);
  }

  // Either `rows` or `changed` is filled, depending on whether the caller passed it. Both are
  // filled only when the command succeeded.
  Result<void> run(std::string_view sql, const SqlParams& params, SqlRows* rows, std::int64_t* changed) {
    // Example: "WHERE a = ? AND b = ?" is sent as "WHERE a = $1 AND b = $2", matching params[0]
    // and params[1].
    std::string text = numberPlaceholders(sql);
    // Each parameter's text lives in storage until PQexecParams returns, since `values` only
    // points into it.
    std::vector<std::string> storage(params.size());
    std::vector<const char*> values(params.size(), nullptr);
    std::vector<int> lengths(params.size(), 0);
    // Format 0 means text; only blobs switch to 1, so their bytes are sent raw rather than as
    // escaped text.
    std::vector<int> formats(params.size(), 0);
    for (std::size_t i = 0; i < params.size(); ++i) {
      std::visit(
          [&](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            // A null parameter is a null pointer with no storage, which is how libpq sends SQL
            // NULL.
            if constexpr (std::is_same_v<V, std::monostate>) {
              values[i] = nullptr;
              return;
            } else if constexpr (std::is_same_v<V, std::int64_t>) {
              storage[i] = std::to_string(v);
            } else if constexpr (std::is_same_v<V, double>) {
              char buffer[64];
              // 17 significant digits are enough for the text to parse back to the same double.
              std::snprintf(buffer, sizeof buffer, "%.17g", v);
              storage[i] = buffer;
            } else if constexpr (std::is_same_v<V, std::string>) {
              storage[i] = v;
            } else {
              storage[i] = v.bytes;
              // Binary parameters need their exact length, which `lengths` supplies for every
              // kind.
              formats[i] = 1;
            }
            values[i] = storage[i].data();
            lengths[i] = static_cast<int>(storage[i].size());
          },
          params[i]);
    }
    // Null parameter types let the server infer each type from its use. The final 0 asks for every
    // result column as text, which is why bytea arrives hex-encoded.
    PGresult* res = PQexecParams(conn_, text.c_str(), static_cast<int>(params.size()), nullptr, values.data(),
                                 lengths.data(), formats.data(), 0);
    auto status = check(res);
    // A result without rows, such as the one an INSERT returns, simply yields no rows.
    if (status && rows) {
      const int count = PQntuples(res);
      const int columns = PQnfields(res);
      rows->reserve(static_cast<std::size_t>(count));
      for (int r = 0; r < count; ++r) {
        std::vector<std::optional<std::string>> cells;
        cells.reserve(static_cast<std::size_t>(columns));
        for (int c = 0; c < columns; ++c) {
          if (PQgetisnull(res, r, c)) {
            cells.emplace_back(std::nullopt);
          } else if (PQftype(res, c) == kByteaOid) {
            cells.emplace_back(decodeBytea(PQgetvalue(res, r, c), PQgetlength(res, r, c)));
          } else {
            cells.emplace_back(std::string(PQgetvalue(res, r, c), static_cast<std::size_t>(PQgetlength(res, r, c))));
          }
        }
        rows->emplace_back(std::move(cells));
      }
    }
    // PQcmdTuples gives the count as text, for example "3" after an UPDATE of three rows, and an
    // empty string for commands without a count, which becomes 0.
    if (status && changed) {
      const char* tuples = PQcmdTuples(res);
      *changed = (tuples && *tuples) ? std::stoll(tuples) : 0;
    }
    PQclear(res);
    return status;
  }

  PGconn* conn_;
};

}  // namespace

// Numbers each `?` in order of appearance, with no regard for quotes, so a `?` inside a string
// literal is numbered too.
std::string numberPlaceholders(std::string_view sql) {
  std::string out;
  out.reserve(sql.size() + 16);
  int next = 1;
  // Example: "VALUES (?, ?)" becomes "VALUES ($1, $2)".
  for (char c : sql) {
    if (c == '?') {
      out += '$';
      out += std::to_string(next++);
    } else {
      out += c;
    }
  }
  return out;
}

// `url` is a libpq connection string or URI. A failed connection returns kUnavailableStatus.
Result<std::unique_ptr<SqlConnection>> openPostgres(const std::string& url) {
  PGconn* conn = PQconnectdb(url.c_str());
  // A null result means libpq could not allocate the connection object.
  if (!conn || PQstatus(conn) != CONNECTION_OK) {
    // The libpq message names the host and the reason, never the password.
    std::string message = conn ? PQerrorMessage(conn) : "out of memory";
    if (!message.empty() && message.back() == '\n') message.pop_back();
    PQfinish(conn);
    return Error{"postgres: cannot connect: " + message, kUnavailableStatus, std::nullopt};
  }
  // Notices such as warnings are not printed by this service.
  PQsetNoticeProcessor(conn, ignoreNotice, nullptr);
  return std::unique_ptr<SqlConnection>(std::make_unique<PostgresConnection>(conn));
}

}  // namespace orlavin::cloud
