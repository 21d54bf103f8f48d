#pragma once
// HTML character references (named ones from the HTML standard's full list, numeric ones
// with the standard's replacements), decoded the way an HTML parser does in text content.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orlavin::text {

// Length of the reference-shaped text at the start of `s`: "&", then "#", an optional
// lower-case "x" and hexadecimal digits, or a letter followed by letters and digits; then an
// optional ";". Zero when `s` does not start with such a text.
std::size_t matchCharacterReference(std::u16string_view s);

// Decodes a reference-shaped text as an HTML parser would: the longest reference at its
// start is replaced and whatever follows it is kept ("&ampx;" → "&x;"). Nothing when no
// reference is recognised there ("&unknown;").
std::optional<std::u16string> decodeCharacterReference(std::u16string_view ref);

// Number of named references in the table (names with and without the semicolon counted
// apart, as the standard lists them).
std::size_t namedReferenceCount();

}  // namespace orlavin::text
