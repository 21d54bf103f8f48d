/*
 * Decides which lines are headings and groups a page's sentences into paragraphs.
 * buildClassifiedParagraphsFromSentences joins each run of sentences that share a paragraph number
 * and skips runs that are blank. It then classifies each remaining paragraph with isHeading, which
 * trims the line and tries two rules against lower-case ASCII keywords.
 */
#include "core/text/paragraphs.h"

#include <array>

#include "core/text/text_chars.h"

namespace orlavin::text {

namespace {

// Only A–Z are folded, so the keywords must be lower case and non-ASCII letters never match them.
char16_t asciiLower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

bool startsWithIgnoringCase(std::u16string_view s, std::u16string_view word) {
  if (s.size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (asciiLower(s[i]) != word[i]) return false;
  return true;
}

// Roman-numeral letters in either case, digits and a few punctuation marks. Spaces are not
// accepted, so "Volume the First" fails the first rule.
bool isHeadingTail(char16_t c) {
  switch (asciiLower(c)) {
    case u'i': case u'v': case u'x': case u'l': case u'c':
    case u'.': case u':': case u'\u2014': case u'-':
      return true;
    default:
      return c >= u'0' && c <= u'9';
  }
}

constexpr std::array<std::u16string_view, 11> kDivisionWords = {
    u"chapter", u"part", u"book", u"volume", u"section", u"prologue",
    u"epilogue", u"introduction", u"conclusion", u"preface", u"appendix"};

}  // namespace

bool isHeading(std::u16string_view text) {
  std::u16string_view t = trim(text);
  // Only one run of white space may sit between the word and the tail. E.g. "Section 3.1" is the
  // word, a space, then '3', '.', '1', which leaves i at the end of the line.
  if (t.size() <= 60) {
    for (std::u16string_view word : kDivisionWords) {
      if (!startsWithIgnoringCase(t, word)) continue;
      std::size_t i = word.size();
      while (i < t.size() && isWhiteSpace(t[i])) ++i;
      while (i < t.size() && isHeadingTail(t[i])) ++i;
      if (i == t.size()) return true;
    }
  }
  // No word boundary is asked for: a short line beginning "Partly" counts too.
  return t.size() <= 80 && (startsWithIgnoringCase(t, u"chapter") || startsWithIgnoringCase(t, u"part"));
}

std::vector<ClassifiedParagraph> buildClassifiedParagraphsFromSentences(std::span<const SentenceForParagraphs> sentences) {
  std::vector<ClassifiedParagraph> out;
  // Counts every display unit, those of blank groups included, so offsets stay aligned with the
  // page's full display text.
  int running = 0;
  bool lastEmittedIsHeading = false;
  std::size_t i = 0;
  while (i < sentences.size()) {
    const int paragraph = sentences[i].paragraphIdx;
    const int start = running;
    std::u16string display;
    // Only consecutive sentences join: a paragraph number that recurs later starts a new
    // paragraph.
    for (; i < sentences.size() && sentences[i].paragraphIdx == paragraph; ++i) {
      display.append(sentences[i].displayText);
      running += static_cast<int>(sentences[i].displayText.size());
    }
    if (isBlank(display)) continue;
    ClassifiedParagraph p;
    // lastEmittedIsHeading changes only for emitted paragraphs, so a blank group between a heading
    // and its text does not clear the flag.
    p.prevIsHeading = !out.empty() && lastEmittedIsHeading;
    lastEmittedIsHeading = isHeading(display);
    p.type = lastEmittedIsHeading ? ParagraphType::Heading : ParagraphType::Normal;
    p.display = std::move(display);
    p.pageDisplayStart = start;
    out.push_back(std::move(p));
  }
  return out;
}

}  // namespace orlavin::text
