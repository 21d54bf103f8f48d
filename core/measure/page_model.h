#pragma once
// The candidate page as the reader draws it, reduced to what decides its height: paragraphs
// of wrapped text at the page's line height, 24 px apart, and chapter-heading paragraphs in
// their larger type with their own margins.
//
// What the page typography changes in line counts is modelled: in the book themes (light,
// washi) the 2em first-line indent, hyphenation, 1 px extra word spacing, the drop cap beside
// the first lines of a paragraph that follows a heading, and headings in small capitals with
// wide letter spacing; collapsing margins around headings. Justification moves no break.
// Left to the page's safety lines: a drop cap reaching below a one-line paragraph into the
// next, and heading faces the app does not ship. A line counts the full line height, while
// the web view gives each line box the whole pixels of it (32 of 32.4 px), so a measured
// page is never shorter than the drawn one.

#include <string>
#include <vector>

#include "core/measure/line_breaker.h"

namespace orlavin::measure {

// How the page draws its paragraphs, resolved once per probe.
struct PageStyles {
  LineStyle body;
  double bodyLineHeightPx = 0;
  LineStyle heading;
  double headingLineHeightPx = 0;
  bool headingLowerCase = false;  // small capitals over lower-cased text
  double headingMarginTopPx = 32;
  double headingMarginBottomPx = 24;
  double paragraphSpacingPx = 24;  // a paragraph's bottom margin
  // Drop caps (book themes): the first letter floats beside the first lines.
  bool dropCaps = false;
  LineStyle dropCap;  // the floated letter's type
  double dropCapHeightPx = 0;
  double dropCapPaddingRightPx = 8;
};

class PageModel {
 public:
  // `styles` and `breaker` outlive the model.
  PageModel(const PageStyles& styles, LineBreaker& breaker) : styles_(styles), breaker_(breaker) {}

  // Adds a sentence: it joins the last paragraph (after one space) when its paragraph number
  // is the last one's, otherwise it opens a new paragraph.
  void append(int paragraphIdx, std::u16string_view displayText);
  void clear() { paragraphs_.clear(); }

  // The page's text height in px: lines × line height per paragraph plus the spacing between
  // paragraphs (none before the first or after the last).
  double height() const;

  // Lines of each drawn (non-blank) paragraph, for tests.
  std::vector<int> lineCounts() const;

 private:
  enum class Kind { Blank, Normal, Heading };
  struct Paragraph {
    int paragraphIdx = 0;
    std::u16string text;  // collapsed white space, trimmed
    Kind kind = Kind::Blank;
    bool dropCap = false;
    std::u16string flowText;  // what the line breaker sees
    LineStyle style;
    FlowEnd flowEnd;
    int lines = 0;
    double heightPx = 0;
  };

  // Lays `p` out again; `appended` is what its text just grew by (empty: lay out anew).
  void layout(Paragraph& p, std::u16string_view appended);
  const Paragraph* lastDrawnBefore(std::size_t index) const;

  const PageStyles& styles_;
  LineBreaker& breaker_;
  std::vector<Paragraph> paragraphs_;
};

// CSS white-space collapsing: runs of spaces, tabs and line ends become one space; the
// result has no space at either end.
std::u16string collapseWhiteSpace(std::u16string_view text);

}  // namespace orlavin::measure
