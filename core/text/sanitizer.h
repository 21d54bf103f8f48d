#pragma once
// Display cleaning of one sentence: what the reader shows, with a map from every display
// code unit back to the raw code unit that produced it. The raw text is never changed.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orlavin::text {

struct SanitizedText {
  std::u16string displayText;
  // One entry per UTF-16 unit of displayText: offset inside the raw sentence; never decreasing.
  std::vector<std::int32_t> displayToRaw;
};

// Leading and trailing white space are copied (invisible characters dropped); the core is
// walked in units (an HTML character reference, or a code point with its following marks),
// each unit normalised to NFKC, invisible characters dropped and typographic quotes,
// dashes and the ellipsis folded to ASCII.
SanitizedText sanitizeSentenceWithMap(std::u16string_view rawText);

}  // namespace orlavin::text
