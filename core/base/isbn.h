#pragma once
// ISBN values: what the book settings page checks on every keystroke, and what the cloud
// stores with a book and compares to find the same book twice.

#include <optional>
#include <string>
#include <string_view>

namespace orlavin::isbn {

struct Value {
  std::optional<std::string> isbn10;  // only for ISBN-13 values that start with "978"
  std::string isbn13;
  friend bool operator==(const Value&, const Value&) = default;
};

// Spaces and hyphens are removed and letters upper-cased; then ten characters with a correct
// ISBN-10 check digit or thirteen digits with a correct ISBN-13 check digit (ISO 2108).
// Anything else is not an ISBN.
std::optional<Value> parse(std::string_view text);

}  // namespace orlavin::isbn
