#pragma once
// Conversions between the UTF-16 texts of the domain and the UTF-8 text SQLite stores.
// Ill-formed input (a lone surrogate, a broken byte sequence) becomes U+FFFD, one code unit for
// one, so UTF-16 offsets into the text stay valid.

#include <string>
#include <string_view>

namespace orlavin::store {

std::string toUtf8(std::u16string_view text);
std::u16string toUtf16(std::string_view text);
// Full Unicode lower case, independent of locale ("Über" → "über").
std::string lowerCase(std::string_view utf8);

}  // namespace orlavin::store
