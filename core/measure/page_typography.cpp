/*
 * Looks a typography up in the generated tables by a linear scan, returning the first entry whose
 * theme or name matches exactly, and the generated default when none does.
 */
#include "core/measure/page_typography.h"

#include "core/measure/page_typography.gen.h"

namespace orlavin::measure {

double pageLineHeight() { return generated::kLineHeight; }
double paragraphSpacingPx() { return generated::kParagraphSpacingPx; }

const PageTypography& typographyOfTheme(std::string_view theme) {
  for (const auto& entry : generated::kThemes)
    if (entry.theme == theme) return *entry.typography;
  return generated::kDefault;
}

const PageTypography& typographyNamed(std::string_view name) {
  for (const PageTypography* typography : generated::kAll)
    if (typography->name == name) return *typography;
  return generated::kDefault;
}

}  // namespace orlavin::measure
