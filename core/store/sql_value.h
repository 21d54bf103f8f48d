#pragma once
// Values that cross the boundary to SQLite: bound parameters and the cells of result rows.
// Values are always bound to statements, never spliced into SQL text.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orlavin {

struct SqlBlob {
  std::vector<std::uint8_t> bytes;
  bool operator==(const SqlBlob&) const = default;
};

// NULL, INTEGER, REAL, TEXT (UTF-8) or BLOB.
using SqlValue = std::variant<std::monostate, std::int64_t, double, std::string, SqlBlob>;
using SqlParams = std::vector<SqlValue>;

// One result row, keyed by column name. Rows of one result share their column list.
class SqlRow {
 public:
  SqlRow(std::shared_ptr<const std::vector<std::string>> columns, std::vector<SqlValue> values)
      : columns_(std::move(columns)), values_(std::move(values)) {}

  const std::vector<std::string>& columns() const { return *columns_; }
  const std::vector<SqlValue>& values() const { return values_; }

  bool has(std::string_view column) const { return find(column) != nullptr; }
  // The cell of a column; a column the row does not have is a programming error (throws).
  const SqlValue& at(std::string_view column) const;

  bool isNull(std::string_view column) const { return std::holds_alternative<std::monostate>(at(column)); }
  // Typed reads follow SQLite's own conversions for the common cases: an INTEGER read as REAL,
  // a REAL read as INTEGER (truncated), NULL read as 0 or "". Text read as a number, or a
  // number read as text, is a programming error (throws).
  std::int64_t integer(std::string_view column) const;
  double real(std::string_view column) const;
  const std::string& text(std::string_view column) const;
  std::optional<std::string> optionalText(std::string_view column) const;
  std::optional<std::int64_t> optionalInteger(std::string_view column) const;

 private:
  const SqlValue* find(std::string_view column) const;

  std::shared_ptr<const std::vector<std::string>> columns_;
  std::vector<SqlValue> values_;
};

using SqlRows = std::vector<SqlRow>;

}  // namespace orlavin
