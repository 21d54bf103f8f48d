/*
 * Checks ISBN text and returns both forms of the number. Spaces and hyphens are dropped and ASCII
 * letters upper-cased, then the length picks the rule: ten characters with an ISBN-10 check, or
 * thirteen digits with an ISBN-13 check. An ISBN-10 becomes "978" plus its nine body digits with a
 * new ISBN-13 check digit. A 978 ISBN-13 gives back its ISBN-10 from digits four to twelve.
 */
#include "core/base/isbn.h"

namespace orlavin::isbn {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// ISO 2108: weights 10 down to 2 over the first nine digits; 10 is written "X".
char isbn10CheckDigit(std::string_view nineDigits) {
  int sum = 0;
  // For 030640615: 0·10+3·9+0·8+6·7+4·6+0·5+6·4+1·3+5·2 = 130, and 130 % 11 = 9, so the check
  // digit is 11−9 = 2. The outer % 11 turns a remainder of 0 into check 0.
  for (int i = 0; i < 9; ++i) sum += (10 - i) * (nineDigits[i] - '0');
  const int check = (11 - sum % 11) % 11;
  return check == 10 ? 'X' : static_cast<char>('0' + check);
}

// Weights alternating 1 and 3 over the first twelve digits.
char isbn13CheckDigit(std::string_view twelveDigits) {
  int sum = 0;
  // For 978030640615 the weighted sum is 93, and 10 − 3 = 7.
  for (int i = 0; i < 12; ++i) sum += (i % 2 == 0 ? 1 : 3) * (twelveDigits[i] - '0');
  return static_cast<char>('0' + (10 - sum % 10) % 10);
}

bool allDigits(std::string_view text) {
  for (char c : text)
    if (!isDigit(c)) return false;
  return true;
}

}  // namespace

std::optional<Value> parse(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  for (char c : text) {
    if (c == ' ' || c == '-') continue;
    // Only ASCII letters change, so a trailing "x" matches 'X'. Bytes of other scripts stay and
    // later fail the digit test.
    clean.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  if (clean.size() == 10) {
    const std::string_view body = std::string_view(clean).substr(0, 9);
    const char last = clean[9];
    // 'X' is allowed only as the tenth character.
    if (!allDigits(body) || !(isDigit(last) || last == 'X')) return std::nullopt;
    if (isbn10CheckDigit(body) != last) return std::nullopt;
    std::string isbn13 = "978" + std::string(body);
    isbn13.push_back(isbn13CheckDigit(isbn13));
    return Value{clean, std::move(isbn13)};
  }
  if (clean.size() == 13) {
    if (!allDigits(clean)) return std::nullopt;
    if (isbn13CheckDigit(std::string_view(clean).substr(0, 12)) != clean[12]) return std::nullopt;
    std::optional<std::string> isbn10;
    // Numbers with the 979 prefix have no ISBN-10 form.
    if (clean.starts_with("978")) {
      std::string nine = clean.substr(3, 9);
      nine.push_back(isbn10CheckDigit(nine));
      isbn10 = std::move(nine);
    }
    return Value{std::move(isbn10), clean};
  }
  return std::nullopt;
}

}  // namespace orlavin::isbn
