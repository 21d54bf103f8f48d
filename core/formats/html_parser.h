#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/formats/parse_result.h"

namespace orlavin {

// An HTML book: the text is stripHtml of the whole document (decoded as plain text is), the
// title the first title element's text, the author the first qualifying author meta element.
ParseResult parseHtml(std::string_view bytes);

// The content of the first title element (any case), white space runs collapsed to one
// space and trimmed; nullopt when empty.
std::optional<std::string> htmlTitle(std::u16string_view html);

// The content attribute of the first meta element whose name attribute is "author" and comes
// before its content attribute (single or double quotes), trimmed; nullopt when empty.
std::optional<std::string> htmlAuthor(std::u16string_view html);

}  // namespace orlavin
