/*
 * Marks, per normal paragraph, where words may hyphenate, when the named typography hyphenates.
 * One hyphenator per language is created on first request and cached, including a null one when no
 * dictionary exists.
 */
#include "core/measure/page_hyphenation.h"

#include "core/measure/page_typography.h"

namespace orlavin::measure {

PageHyphenation::PageHyphenation(std::string dictionaryDir) : dictionaryDir_(std::move(dictionaryDir)) {}

Hyphenator* PageHyphenation::forLanguage(std::string_view language) {
  auto it = byLanguage_.find(language);
  if (it == byLanguage_.end()) {
    // A null hyphenator is cached too, so a language without a dictionary is looked up only once.
    it = byLanguage_.emplace(std::string(language), Hyphenator::forLanguage(language, dictionaryDir_)).first;
  }
  return it->second.get();
}

void PageHyphenation::mark(std::vector<text::ClassifiedParagraph>& paragraphs, std::string_view language,
                           std::string_view typography) {
  Hyphenator* hyphenator = typographyNamed(typography).paragraph.hyphenate ? forLanguage(language) : nullptr;
  for (auto& p : paragraphs) {
    // Every paragraph's hyphens are cleared first, so headings and non-hyphenating typographies
    // never keep stale points.
    p.hyphens.clear();
    if (hyphenator != nullptr && p.type == text::ParagraphType::Normal) p.hyphens = hyphenationPoints(p.display, *hyphenator);
  }
}

}  // namespace orlavin::measure
