#pragma once
// The soft hyphens of drawn pages. Pages of a typography that hyphenates carry, per normal
// paragraph, the points where the measuring probe's line breaker may hyphenate; the page
// draws a soft hyphen at each and the web view breaks only there.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/measure/hyphenator.h"
#include "core/text/paragraphs.h"

namespace orlavin::measure {

// One thread at a time (the core loop): each language's hyphenator keeps its own cache.
class PageHyphenation {
 public:
  explicit PageHyphenation(std::string dictionaryDir = std::string(kHyphenDictionaryDir));

  // Sets the hyphens of every normal paragraph — empty when the typography (a
  // PageTypography name) does not hyphenate or the language has no dictionary.
  void mark(std::vector<text::ClassifiedParagraph>& paragraphs, std::string_view language, std::string_view typography);

 private:
  Hyphenator* forLanguage(std::string_view language);

  std::string dictionaryDir_;
  std::map<std::string, std::unique_ptr<Hyphenator>, std::less<>> byLanguage_;  // null: no dictionary
};

}  // namespace orlavin::measure
