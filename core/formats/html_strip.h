#pragma once

#include <string>
#include <string_view>

namespace orlavin {

// HTML to the raw content of a book, shared by the HTML and EPUB parsers. In order:
//  0. style and script elements go with their contents (a book must not open with its style
//     sheet or script as text); an element with no closing tag loses only its tag;
//  1. "<br>", "<br/>", "<br />" (any case, any white space before the slash) become "\n";
//  2. "</p>" (any case) becomes "\n\n";
//  3. every remaining "<…>" is removed; the text between tags stays verbatim, the title
//     element's text included;
//  4. runs of three or more "\n" become "\n\n";
//  5. white space and line terminators are trimmed from both ends.
// Character entities are left encoded: the display text decodes them, offsets count them raw.
std::u16string stripHtml(std::u16string_view html);

}  // namespace orlavin
