#pragma once
// UTF-8 ↔ UTF-16 conversions and the trimming rule the book parsers share.

#include <string>
#include <string_view>

namespace orlavin::formats {

// Decodes bytes as UTF-8 the way a web text decoder does: a leading byte-order mark is
// dropped and every malformed sequence (maximal subpart) becomes one U+FFFD.
std::u16string decodeUtf8(std::string_view bytes);

// Encodes UTF-16 as UTF-8; a lone surrogate becomes U+FFFD.
std::string encodeUtf8(std::u16string_view text);

// White space and line terminators as a string trim removes them: tab, vertical tab, form
// feed, space, no-break space, U+FEFF, the other space separators (Zs), LF, CR, U+2028, U+2029.
bool isTrimSpace(char32_t c);

std::u16string_view trim(std::u16string_view text);
// The same rule over UTF-8 text (invalid bytes are never trimmed).
std::string_view trimUtf8(std::string_view text);
std::string_view trimUtf8(std::string&& text) = delete;  // the view would outlive its string

// ASCII-only lower case, for extensions, tag names and attribute values.
std::string asciiLower(std::string_view text);
bool equalsIgnoreAsciiCase(std::string_view a, std::string_view b);

}  // namespace orlavin::formats
