#pragma once
// Project Gutenberg texts carry a header and a licence around the book itself.

#include <string>
#include <string_view>

namespace orlavin::library {

// The text between the first "*** START OF THE/THIS PROJECT GUTENBERG EBOOK … ***" line part
// and the first matching "END OF" one (letter case ignored), trimmed. The text is returned
// unchanged when either marker is missing or the end does not come after the start.
std::string stripGutenbergBoilerplate(std::string_view text);

}  // namespace orlavin::library
