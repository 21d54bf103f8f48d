/*
 * Models the candidate page as an ordered list of paragraphs. append collapses white space, then
 * either starts a paragraph or extends the last one when the index repeats. layout classifies each
 * paragraph as blank, heading or normal, applies small caps or a drop cap, and runs the line
 * breaker. It resumes from the previous break state when a normal paragraph only grew. height sums
 * line heights with collapsed vertical margins.
 */
#include "core/measure/page_model.h"

#include <cmath>

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include "core/text/paragraphs.h"

namespace orlavin::measure {
namespace {

// The CSS white-space set; a no-break space is not collapsible.
bool isCollapsible(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f'; }

std::u16string changeCase(std::u16string_view s, bool upper) {
  // The buffer allows for case mappings that lengthen text; on any ICU failure, including a result
  // that does not fit, the input is returned unchanged.
  std::u16string out(s.size() * 2 + 4, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = upper ? u_strToUpper(out.data(), static_cast<int32_t>(out.size()), s.data(),
                                         static_cast<int32_t>(s.size()), "", &status)
                          : u_strToLower(out.data(), static_cast<int32_t>(out.size()), s.data(),
                                         static_cast<int32_t>(s.size()), "", &status);
  if (U_FAILURE(status)) return std::u16string(s);
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// Counts open, close, initial-quote, final-quote, other and dash punctuation; connector
// punctuation such as "_" does not count.
bool isPunctuation(UChar32 c) {
  const int8_t t = u_charType(c);
  return t == U_START_PUNCTUATION || t == U_END_PUNCTUATION || t == U_INITIAL_PUNCTUATION ||
         t == U_FINAL_PUNCTUATION || t == U_OTHER_PUNCTUATION || t == U_DASH_PUNCTUATION;
}

// Length of the ::first-letter text: punctuation before, the first letter or digit, and
// punctuation right after it.
std::size_t firstLetterLength(std::u16string_view s) {
  // Example: u"“A,” he" skips the opening quote, takes A, then the comma and closing quote, giving
  // 4. Text made only of punctuation gives 0.
  std::size_t i = 0;
  UChar32 c = 0;
  while (i < s.size()) {
    std::size_t next = i;
    U16_NEXT(s.data(), next, s.size(), c);
    if (!isPunctuation(c)) break;
    i = next;
  }
  if (i >= s.size()) return 0;
  // Steps over one whole code point, so a surrogate pair stays together as the letter.
  U16_FWD_1(s.data(), i, s.size());
  while (i < s.size()) {
    std::size_t next = i;
    U16_NEXT(s.data(), next, s.size(), c);
    if (!isPunctuation(c)) break;
    i = next;
  }
  return i;
}

}  // namespace

// Runs of white space become one space, and leading and trailing runs vanish; for example u"  Some
// years ago. " gives u"Some years ago.".
std::u16string collapseWhiteSpace(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  bool pendingSpace = false;
  for (char16_t c : text) {
    if (isCollapsible(c)) {
      pendingSpace = !out.empty();
      continue;
    }
    if (pendingSpace) out.push_back(u' ');
    pendingSpace = false;
    out.push_back(c);
  }
  return out;
}

void PageModel::append(int paragraphIdx, std::u16string_view displayText) {
  std::u16string piece = collapseWhiteSpace(displayText);
  // Only a run of the same index merges; an empty piece still starts a paragraph, which becomes
  // Blank.
  if (paragraphs_.empty() || paragraphs_.back().paragraphIdx != paragraphIdx) {
    Paragraph p;
    p.paragraphIdx = paragraphIdx;
    p.text = std::move(piece);
    paragraphs_.push_back(std::move(p));
    layout(paragraphs_.back(), {});
    return;
  }
  if (piece.empty()) return;
  Paragraph& p = paragraphs_.back();
  // Sentences of a paragraph join with exactly one space, which is also passed to layout as the
  // start of the appended piece.
  if (!p.text.empty()) piece.insert(piece.begin(), u' ');
  p.text += piece;
  layout(p, piece);
}

const PageModel::Paragraph* PageModel::lastDrawnBefore(std::size_t index) const {
  // Counts down from index − 1 to 0 and skips blank paragraphs, as height does.
  for (std::size_t i = index; i-- > 0;)
    if (paragraphs_[i].kind != Kind::Blank) return &paragraphs_[i];
  return nullptr;
}

void PageModel::layout(Paragraph& p, std::u16string_view appended) {
  const Kind previousKind = p.kind;
  if (p.text.empty()) {
    p.kind = Kind::Blank;
    p.lines = 0;
    p.heightPx = 0;
    return;
  }
  // The kind is re-derived on every layout, so an append can turn a heading into a normal
  // paragraph or the reverse.
  p.kind = text::isHeading(p.text) ? Kind::Heading : Kind::Normal;

  if (p.kind == Kind::Heading) {
    p.style = styles_.heading;
    p.flowText = styles_.headingLowerCase ? changeCase(p.text, false) : p.text;
    p.flowEnd = breaker_.flow(p.flowText, LineBreaker::paragraphStart(p.style), p.style);
    p.lines = p.flowEnd.lastLine + 1;
    p.heightPx = p.lines * styles_.headingLineHeightPx;
    return;
  }

  // p must be an element of paragraphs_, since its index comes from pointer arithmetic.
  const std::size_t index = static_cast<std::size_t>(&p - paragraphs_.data());
  // Resuming is valid only when the paragraph was already normal; a first layout or a kind change
  // reflows from the paragraph start.
  if (!appended.empty() && previousKind == Kind::Normal) {
    // Breaks before the last piece placed stay where they are; the flow resumes there.
    p.flowText += p.flowText.empty() ? appended.substr(1) : appended;
    p.flowEnd = breaker_.flow(p.flowText, p.flowEnd.resume, p.style);
  } else {
    const Paragraph* before = lastDrawnBefore(index);
    // A drop cap opens only the first drawn paragraph after a heading; blank paragraphs in between
    // are ignored.
    p.dropCap = styles_.dropCaps && before != nullptr && before->kind == Kind::Heading;
    p.style = styles_.body;
    p.flowText = p.text;
    if (p.dropCap) {
      const std::size_t letter = firstLetterLength(p.text);
      const double letterWidth = LineBreaker::textWidth(changeCase(std::u16string_view(p.text).substr(0, letter), true),
                                                        styles_.dropCap);
      p.style.firstLineIndentPx = 0;
      p.style.narrowByPx = letterWidth + styles_.dropCapPaddingRightPx;
      // The epsilon keeps exact multiples from rounding up: 64.8 / 32.4 stays 2 lines, while 59.4
      // / 32.4 = 1.83 rounds up to 2.
      p.style.narrowLines =
          static_cast<int>(std::ceil(styles_.dropCapHeightPx / styles_.bodyLineHeightPx - 1e-9));
      p.flowText = p.text.substr(letter);
      // Drops the single space that separated the drop-cap letter from the following text.
      if (p.flowText.size() > 0 && p.flowText.front() == u' ') p.flowText.erase(0, 1);
    }
    p.flowEnd = breaker_.flow(p.flowText, LineBreaker::paragraphStart(p.style), p.style);
  }
  // A drop cap alone still takes its line.
  p.lines = p.flowText.empty() ? 1 : p.flowEnd.lastLine + 1;
  p.heightPx = p.lines * styles_.bodyLineHeightPx;
}

double PageModel::height() const {
  double total = 0;
  const Paragraph* previous = nullptr;
  for (const Paragraph& p : paragraphs_) {
    if (p.kind == Kind::Blank) continue;
    if (previous != nullptr) {
      // Vertical margins collapse: the larger of the bottom and the next top margin.
      const double bottom = previous->kind == Kind::Heading ? styles_.headingMarginBottomPx : styles_.paragraphSpacingPx;
      const double top = p.kind == Kind::Heading ? styles_.headingMarginTopPx : 0.0;
      total += std::max(bottom, top);
    }
    total += p.heightPx;
    previous = &p;
  }
  return total;
}

std::vector<int> PageModel::lineCounts() const {
  std::vector<int> out;
  for (const Paragraph& p : paragraphs_)
    if (p.kind != Kind::Blank) out.push_back(p.lines);
  return out;
}

}  // namespace orlavin::measure
