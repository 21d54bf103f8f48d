#pragma once

#include <string_view>

#include "core/base/result.h"
#include "core/formats/parse_result.h"

namespace orlavin {

// A PDF book (poppler-glib): every page's text with its line ends, pages joined with "\n\n";
// Title and Author from the information dictionary; the outline walked depth first, each
// entry's charOffset at the start of its destination page's text (absent when the destination
// cannot be resolved). Metadata, outline and destination failures only lose that data.
// Blocking and CPU-bound: call it off the core loop.
Result<ParseResult> parsePdf(std::string_view bytes);

}  // namespace orlavin
