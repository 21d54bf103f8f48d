#pragma once
// The paragraphs of one page as the reader and the page-fit probe render them, and the rule
// that decides which short lines are headings.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orlavin::text {

// Any record with a paragraph number and a display text.
struct SentenceForParagraphs {
  int paragraphIdx = 0;
  std::u16string_view displayText;
};

enum class ParagraphType { Normal, Heading };

struct ClassifiedParagraph {
  ParagraphType type = ParagraphType::Normal;
  std::u16string display;
  int pageDisplayStart = 0;    // from the first display character of the grouped sentences
  bool prevIsHeading = false;  // the paragraph emitted just before is a heading
  std::vector<int> hyphens;    // offsets in `display` after which the page may hyphenate (soft hyphens)
};

// A trimmed line is a heading when it is at most 60 units of a division word (chapter,
// part, book, volume, section, prologue, epilogue, introduction, conclusion, preface,
// appendix; any case) followed only by digits, Roman letters i v x l c, ".", ":", "—", "-";
// or at most 80 units beginning with "chapter" or "part" in any case.
bool isHeading(std::u16string_view text);

// Groups consecutive sentences of the same paragraph; blank groups are skipped but their
// length still advances the running display offset.
std::vector<ClassifiedParagraph> buildClassifiedParagraphsFromSentences(std::span<const SentenceForParagraphs> sentences);

template <class Range>
std::vector<ClassifiedParagraph> buildClassifiedParagraphs(const Range& sentences) {
  std::vector<SentenceForParagraphs> view;
  for (const auto& s : sentences) view.push_back({s.paragraphIdx, s.displayText});
  return buildClassifiedParagraphsFromSentences(view);
}

}  // namespace orlavin::text
