#pragma once
// Book languages: the two-letter codes a book can carry, their English display names and
// the feature level that decides which study features a book offers.

#include <array>
#include <string_view>

namespace orlavin::text {

enum class FeatureLevel { Full, Basic, Reading };

struct BookLanguage {
  std::string_view code;
  std::string_view displayName;
  FeatureLevel level;
};

inline constexpr std::array<BookLanguage, 11> SUPPORTED_LANGUAGES = {{
    {"de", "German", FeatureLevel::Full},
    {"en", "English", FeatureLevel::Full},
    {"fr", "French", FeatureLevel::Full},
    {"es", "Spanish", FeatureLevel::Basic},
    {"it", "Italian", FeatureLevel::Basic},
    {"pt", "Portuguese", FeatureLevel::Basic},
    {"nl", "Dutch", FeatureLevel::Basic},
    {"ru", "Russian", FeatureLevel::Basic},
    {"zh", "Chinese", FeatureLevel::Reading},
    {"ja", "Japanese", FeatureLevel::Reading},
    {"ko", "Korean", FeatureLevel::Reading},
}};

// English display name, or the code itself when unknown.
std::string_view getLanguageDisplayName(std::string_view code);
// "reading" for an unknown code.
FeatureLevel getFeatureLevel(std::string_view code);
std::string_view featureLevelName(FeatureLevel level);  // "full", "basic", "reading"

}  // namespace orlavin::text
