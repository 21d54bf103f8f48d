#pragma once
// The two numbers written with every stored pagination. A stored pagination whose numbers
// differ from these is discarded and laid out again from the raw content.

namespace orlavin::layout {

// Display-text cleaning and the display-to-raw maps of the text pipeline.
inline constexpr int kSanitizerVersion = 2;

// This engine, the probes' fitting rules and the page box. Raise it with any change to them.
inline constexpr int kPaginationVersion = 9;

}  // namespace orlavin::layout
