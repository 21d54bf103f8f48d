#pragma once
// The languages offered for per-language reading fonts: each with the font subsets it needs
// and a sample sentence for the font preview. Pinned languages come first.

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace orlavin::text {

struct LanguageDirectoryItem {
  std::string_view id;           // key of per-language font settings
  std::string_view displayName;  // the language's name in itself
  std::vector<std::string_view> subsets;
  std::string_view previewText;  // the entry's own, or the fallback
};

inline constexpr std::string_view kFallbackPreviewText =
    "It was the best of times, it was the worst of times — a sentence to test how letters breathe at this size, this color, this leading.";

inline constexpr std::size_t kPinnedCount = 10;

// All 78 entries in table order; the first kPinnedCount are pinned.
std::span<const LanguageDirectoryItem> ALL_LANGS();

std::optional<LanguageDirectoryItem> findLanguage(std::string_view id);

}  // namespace orlavin::text
