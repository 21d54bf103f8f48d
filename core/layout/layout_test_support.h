#pragma once
// Sentence fixtures shared by the tests of this folder.

#include <string>
#include <vector>

#include "core/text/cached_sentence.h"

namespace orlavin::layout::testing {

// One fixture sentence: its display text (the raw text is the same, plus `rawTail`), its
// paragraph and whether a chapter begins with it.
struct Spec {
  std::u16string text;
  int paragraph = 0;
  bool heading = false;
  std::u16string rawTail = u"";
};

// Offsets laid end to end as the text pipeline does.
inline std::vector<text::ChapterMarkedSentence> marked(const std::vector<Spec>& specs) {
  std::vector<text::ChapterMarkedSentence> out;
  int raw = 0;
  int display = 0;
  for (const auto& spec : specs) {
    text::ChapterMarkedSentence s;
    s.displayText = spec.text;
    s.rawText = spec.text + spec.rawTail;
    for (std::size_t i = 0; i < spec.text.size(); ++i) s.displayToRaw.push_back(static_cast<int>(i));
    s.paragraphIdx = spec.paragraph;
    s.rawStart = raw;
    s.displayStart = display;
    s.isChapterHeading = spec.heading;
    raw += static_cast<int>(s.rawText.size());
    display += static_cast<int>(s.displayText.size());
    out.push_back(std::move(s));
  }
  return out;
}

// The same as cached sentences of the given pages (page of each sentence in order).
inline std::vector<text::CachedSentence> cached(const std::vector<Spec>& specs, const std::vector<int>& pages,
                                                const std::string& hash = "hash") {
  std::vector<text::CachedSentence> out;
  auto base = marked(specs);
  for (std::size_t i = 0; i < base.size(); ++i) {
    text::CachedSentence s;
    static_cast<text::ChapterMarkedSentence&>(s) = base[i];
    s.contentHash = hash;
    s.sentenceIdx = static_cast<int>(i);
    s.pageNumber = i < pages.size() ? pages[i] : 1;
    out.push_back(std::move(s));
  }
  return out;
}

inline std::u16string units(int n, char16_t c = u'x') { return std::u16string(static_cast<std::size_t>(n), c); }

}  // namespace orlavin::layout::testing
