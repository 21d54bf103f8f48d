/*
 * Gives typed access to the cells of one SQLite result row: a lookup by column name, then
 * conversion of the variant cell to the type asked for. A missing column or an impossible
 * conversion throws std::logic_error rather than returning a Result. NULL reads as zero or as
 * empty text.
 */
#include "core/store/sql_value.h"

#include <stdexcept>

namespace orlavin {

namespace {

// A function-local static, so text() can return a reference for NULL cells that stays valid after
// the call.
const std::string& emptyText() {
  static const std::string empty;
  return empty;
}

[[noreturn]] void wrongType(std::string_view column, std::string_view wanted) {
  throw std::logic_error("column " + std::string(column) + " does not hold " + std::string(wanted));
}

}  // namespace

// Linear search over the shared column list; if two columns share a name, the first one wins.
const SqlValue* SqlRow::find(std::string_view column) const {
  const auto& names = *columns_;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == column) return &values_[i];
  }
  return nullptr;
}

const SqlValue& SqlRow::at(std::string_view column) const {
  if (const SqlValue* value = find(column)) return *value;
  throw std::logic_error("result has no column " + std::string(column));
}

std::int64_t SqlRow::integer(std::string_view column) const {
  const SqlValue& value = at(column);
  if (const auto* i = std::get_if<std::int64_t>(&value)) return *i;
  // A REAL read as an integer truncates toward zero, so 2.9 gives 2.
  if (const auto* d = std::get_if<double>(&value)) return static_cast<std::int64_t>(*d);
  if (std::holds_alternative<std::monostate>(value)) return 0;
  wrongType(column, "an integer");
}

double SqlRow::real(std::string_view column) const {
  const SqlValue& value = at(column);
  if (const auto* d = std::get_if<double>(&value)) return *d;
  if (const auto* i = std::get_if<std::int64_t>(&value)) return static_cast<double>(*i);
  if (std::holds_alternative<std::monostate>(value)) return 0.0;
  wrongType(column, "a number");
}

const std::string& SqlRow::text(std::string_view column) const {
  const SqlValue& value = at(column);
  if (const auto* s = std::get_if<std::string>(&value)) return *s;
  if (std::holds_alternative<std::monostate>(value)) return emptyText();
  wrongType(column, "text");
}

// isNull goes through at(), so the optional reads still throw when the column is missing.
std::optional<std::string> SqlRow::optionalText(std::string_view column) const {
  if (isNull(column)) return std::nullopt;
  return text(column);
}

std::optional<std::int64_t> SqlRow::optionalInteger(std::string_view column) const {
  if (isNull(column)) return std::nullopt;
  return integer(column);
}

}  // namespace orlavin
