/*
 * Looks up book languages in SUPPORTED_LANGUAGES by exact code, with fallbacks for unknown codes:
 * the code itself as its name, and the Reading level.
 */
#include "core/text/language.h"

namespace orlavin::text {

std::string_view getLanguageDisplayName(std::string_view code) {
  for (const auto& l : SUPPORTED_LANGUAGES)
    if (l.code == code) return l.displayName;
  return code;
}

FeatureLevel getFeatureLevel(std::string_view code) {
  for (const auto& l : SUPPORTED_LANGUAGES)
    if (l.code == code) return l.level;
  return FeatureLevel::Reading;
}

std::string_view featureLevelName(FeatureLevel level) {
  switch (level) {
    case FeatureLevel::Full: return "full";
    case FeatureLevel::Basic: return "basic";
    case FeatureLevel::Reading: return "reading";
  }
  // Reached only for a value outside the three enumerators.
  return "reading";
}

}  // namespace orlavin::text
