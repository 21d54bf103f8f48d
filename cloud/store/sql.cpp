/*
 * Converts optional values into bound parameters, and result cells, which always arrive as text or
 * null, back into numbers. Null becomes a SQL NULL on the way in, and 0 on the way out for the
 * non-optional readers.
 */
#include "cloud/store/sql.h"

#include <charconv>
#include <cstdlib>
#include <stdexcept>

namespace orlavin::cloud {

SqlValue sqlText(const std::optional<std::string>& text) {
  if (!text) return sqlNull();
  return *text;
}

SqlValue sqlInt(const std::optional<std::int64_t>& value) {
  if (!value) return sqlNull();
  return *value;
}

// A null cell reads as 0; optInteger keeps the difference.
std::int64_t SqlRow::integer(std::size_t i) const { return optInteger(i).value_or(0); }

// An index past the row's end throws std::out_of_range from at().
std::optional<std::int64_t> SqlRow::optInteger(std::size_t i) const {
  const auto& cell = cells_.at(i);
  if (!cell) return std::nullopt;
  std::int64_t value = 0;
  const char* begin = cell->data();
  const char* end = begin + cell->size();
  auto [ptr, ec] = std::from_chars(begin, end, value);
  // Only text that is a whole integer with nothing after it is taken directly; "42" gives 42.
  if (ec == std::errc() && ptr == end) return value;
  // Aggregates such as SUM may come back as a decimal text; keep their integral part.
  return static_cast<std::int64_t>(std::strtod(cell->c_str(), nullptr));
}

// A null cell gives 0.0, and text that is not a number also parses as 0.0.
double SqlRow::real(std::size_t i) const {
  const auto& cell = cells_.at(i);
  if (!cell) return 0.0;
  return std::strtod(cell->c_str(), nullptr);
}

}  // namespace orlavin::cloud
