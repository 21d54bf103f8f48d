#pragma once
// The text form of one exported index table: a line per row, tab-separated fields, each
// field tagged by its SQLite type — "n" (null), "i" and a decimal integer, "f" and a
// hexadecimal float, "t" and Base64 UTF-8 text, "b" and a Base64 blob.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/base/result.h"

struct sqlite3_stmt;

namespace orlavin::search {

// A blob, as opposed to text, in a decoded field.
struct Blob {
  std::string bytes;
  bool operator==(const Blob&) const = default;
};
using SqlField = std::variant<std::monostate, std::int64_t, double, std::string, Blob>;
using SqlRow = std::vector<SqlField>;

// Appends the current row of a stepped statement, every column, as one line.
void appendRow(std::string& out, sqlite3_stmt* row);

// Decodes a whole section; fails with a message naming the line that is malformed.
Result<std::vector<SqlRow>> decodeRows(std::string_view section);

// Binds a decoded row to parameters 1…n of a prepared statement.
void bindRow(sqlite3_stmt* stmt, const SqlRow& row);

}  // namespace orlavin::search
