#pragma once
// Small sentence look-ups for word lookup and sentence analysis.

#include <optional>
#include <string>
#include <string_view>

namespace orlavin::text {

inline constexpr std::size_t kFoundSentenceMaxChars = 500;

// The first sentence of `content` whose lower-cased text contains the lower-cased word,
// trimmed and cut to its first 500 UTF-16 units; nothing when none does.
std::optional<std::u16string> findSentenceContaining(std::u16string_view content, std::u16string_view word);

// The first sentence of the page text that contains the selection exactly, trimmed; the
// selection itself when none does or the page text is empty.
std::u16string expandToSentence(std::u16string_view selection, std::u16string_view pageText);

}  // namespace orlavin::text
