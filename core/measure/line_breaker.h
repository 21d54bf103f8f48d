#pragma once
// Greedy line breaking of one paragraph as wrapped CSS text breaks it: at the line-break
// opportunities of UAX #14 (ICU's line breaker; Chinese, Japanese and Korean text may break
// between any two characters), a word that would overflow starts the next line, trailing
// spaces hang past the edge, a word may end a line with a hyphen at one of its
// hyphenationPoints when the page hyphenates (the page draws soft hyphens there), and a word longer than the line breaks between characters.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "core/measure/font_library.h"
#include "core/measure/hyphenator.h"

namespace orlavin::measure {

// How one paragraph's text is drawn.
struct LineStyle {
  FontStack* stack = nullptr;
  double sizePx = 18;
  double letterSpacingPx = 0;  // after every character, spaces included
  double wordSpacingPx = 0;    // extra, after every space
  double maxWidth = 0;
  double firstLineIndentPx = 0;
  int narrowLines = 0;  // the first lines beside a floated drop cap…
  double narrowByPx = 0;  // …are this much shorter
  Hyphenator* hyphenator = nullptr;  // null: no hyphenation
};

// A point of a flow: the offset where the next piece of text goes, on which line (and where
// that line starts), at which x, and whether the line holds anything yet.
struct FlowPoint {
  std::size_t offset = 0;
  int line = 0;
  std::size_t lineStart = 0;  // offset of the line's first character
  double x = 0;
  bool lineEmpty = true;
};

// Where a flow ended: its last line (counted from the paragraph's first line), the offset at
// which that line starts, and the point just before the last piece of text was placed.
// Greedy breaking of a text that grows at its end changes nothing before that point, so the
// next flow resumes there.
struct FlowEnd {
  int lastLine = 0;
  std::size_t lastLineStart = 0;
  FlowPoint resume;
};

class LineBreaker {
 public:
  // `language` picks ICU's line-breaking rules ("" for the root rules).
  explicit LineBreaker(std::string_view language);
  ~LineBreaker();
  LineBreaker(const LineBreaker&) = delete;
  LineBreaker& operator=(const LineBreaker&) = delete;

  // The start of a paragraph: offset 0 on its first line, after the indent.
  static FlowPoint paragraphStart(const LineStyle& style);

  // Lays out text[from.offset…] from the point `from`. `text` holds collapsed white space
  // (single U+0020 between words, none at either end).
  FlowEnd flow(std::u16string_view text, FlowPoint from, const LineStyle& style);

  // Width in px of a piece of text in the style (no spacing at its edges).
  static double textWidth(std::u16string_view text, const LineStyle& style);

 private:
  struct Icu;
  std::unique_ptr<Icu> icu_;
};

}  // namespace orlavin::measure
