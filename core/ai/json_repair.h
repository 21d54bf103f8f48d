#pragma once
// Turning what a language model sends back into JSON text. Models asked for bare JSON still
// wrap it in markdown fences, quote with single quotes, leave trailing commas and comments,
// write keys without quotes, or stop mid-answer when they run out of tokens. No library in
// Debian repairs that kind of almost-JSON, so the repairer is our own: a tolerant reader that
// writes strict JSON back out.

#include <string>
#include <string_view>

#include "core/base/result.h"

namespace orlavin::ai {

// Values nested deeper than this make the repair fail rather than recurse further.
inline constexpr int kMaxRepairDepth = 256;

// Strict JSON text for `text`, or a failure (code invalid-argument) when no value can be read
// from it. Understood and mended:
//   - markdown fences (``` or ```json) before, between and after tokens;
//   - strings in single quotes, raw control characters inside strings, unknown escapes;
//   - trailing commas and missing commas between elements;
//   - // line and /* block */ comments;
//   - unquoted keys, and bare words as values (true/false/null, Python's True/False/None
//     become their JSON forms; any other word becomes a string);
//   - cut-off endings: an open string, array or object is closed, a key left without its
//     value gets null, a half-written number or escape is dropped.
// Text after the first complete value is ignored. Invalid UTF-8 inside strings becomes
// U+FFFD, so the result always parses. Valid JSON comes back with the same value.
Result<std::string> repairJson(std::string_view text);

// The JSON part of a model's reply: from the first "{" or "[" (whichever comes first) to the
// last matching closer "}" or "]" inclusive, or to the end when that closer does not follow;
// the whole text when neither opener occurs; an empty text unchanged.
std::string cleanLLMJson(std::string_view content);

}  // namespace orlavin::ai
