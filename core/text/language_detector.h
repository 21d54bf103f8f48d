#pragma once
// Language identification of a book at import: the text body (without Project Gutenberg
// front and back matter) is sampled and identified by a trigram identifier (CLD2) whose
// answers are mapped to ISO 639-3 codes, with a kana/Han refinement between Chinese and
// Japanese. Never fails: undetectable text gives no code.

#include <optional>
#include <string>
#include <string_view>

namespace orlavin::text {

inline constexpr std::size_t kDetectMinChars = 10;
inline constexpr std::size_t kDetectSampleChars = 2000;
inline constexpr std::size_t kGutenbergStartSearchLimit = 5000;

// The part of the text that is identified: the first 2,000 units of the body, a space, and
// the 2,000 units starting at 30 % of the body.
std::u16string detectionSample(std::u16string_view text);

// ISO 639-3 code, or nothing for text shorter than 10 units or text the identifier cannot
// classify.
std::optional<std::string> detectIso639_3(std::u16string_view text);

// The book language for an ISO 639-3 code ("en" for any other code or none).
std::string_view bookLanguageForIso639_3(std::optional<std::string_view> code);

// A book language code; "en" when nothing better is found.
std::string detectLanguage(std::u16string_view text);

// The identifier's answer for a sample, mapped to ISO 639-3 ("und" when unknown); exposed
// so the Chinese–Japanese refinement can be tested on its own.
std::string identifyIso639_3(std::u16string_view sample);
std::string refineChineseJapanese(std::string code, std::u16string_view sample);

}  // namespace orlavin::text
