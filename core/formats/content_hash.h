#pragma once

#include <string>
#include <string_view>

namespace orlavin {

// The content hash that identifies a book's text everywhere (caches of sentences, search
// index, page layouts): MD5 of the UTF-8 encoding of the raw content, 32 lower-case hex digits.
std::string md5Hex(std::u16string_view text);
// The same over text that is already UTF-8.
std::string md5HexUtf8(std::string_view utf8);

}  // namespace orlavin
