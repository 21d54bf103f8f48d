#pragma once
// Reads a libhyphen pattern file (/usr/share/hyphen/hyph_*.dic) into libhyphen's own
// dictionary structure, for hnj_hyphen_hyphenate2.
//
// libhyphen's loader keeps its pattern states in a fixed table of 31,627 chains: over the
// German patterns (hundreds of thousands of states) it spends about 3.4 s walking them, on
// every start that opens a German book. This loader builds the same automaton — the same
// states in the same order, with the same matches, replacements, transitions and fallbacks —
// with a hash map sized to the file, in a small fraction of that time.

#include <string>

#include <hyphen.h>

namespace orlavin::measure {

// The dictionary in `path`, or null when the file cannot be read. Free it with
// hnj_hyphen_free (every part is allocated with malloc, as libhyphen's own are).
HyphenDict* loadHyphenDictionary(const std::string& path);

}  // namespace orlavin::measure
