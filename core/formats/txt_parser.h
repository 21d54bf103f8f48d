#pragma once

#include <string_view>

#include "core/formats/parse_result.h"

namespace orlavin {

// Plain text: UTF-8 with a leading byte-order mark dropped and malformed bytes as U+FFFD;
// nothing else changes ("\r\n", blank lines and outer white space stay). Never fails.
ParseResult parseTxt(std::string_view bytes);

}  // namespace orlavin
