#pragma once
// ISBN values as the book settings page checks them on every keystroke.

#include <optional>
#include <string>
#include <string_view>

namespace orlavin::library {

struct IsbnValue {
  std::optional<std::string> isbn10;  // only for ISBN-13 values that start with "978"
  std::string isbn13;
  friend bool operator==(const IsbnValue&, const IsbnValue&) = default;
};

// Spaces and hyphens are removed and letters upper-cased; then ten characters with a correct
// ISBN-10 check digit or thirteen digits with a correct ISBN-13 check digit (ISO 2108).
// Anything else is not an ISBN.
std::optional<IsbnValue> parseIsbn(std::string_view text);

}  // namespace orlavin::library
