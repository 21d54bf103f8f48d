#include "core/measure/line_breaker.h"

#include <string>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

namespace orlavin::measure {

struct LineBreaker::Icu {
  std::unique_ptr<icu::BreakIterator> lines;
};

namespace {

// Widths are compared with a little slack so that text that fits exactly fits.
constexpr double kFitSlackPx = 1e-3;

int codePoints(std::u16string_view s) {
  int n = 0;
  for (std::size_t i = 0; i < s.size(); ++n) U16_FWD_1(s.data(), i, s.size());
  return n;
}

double lineWidth(const LineStyle& style, int line) {
  return style.maxWidth - (line < style.narrowLines ? style.narrowByPx : 0.0);
}

double lineStartX(const LineStyle& style, int line) { return line == 0 ? style.firstLineIndentPx : 0.0; }

// The longest part of text[start, end) that ends at a hyphenation point and, with a hyphen,
// fits in `room` px; 0 when there is none. The page breaks at the same soft hyphens.
std::size_t hyphenCut(std::u16string_view text, std::size_t start, std::size_t end, double room,
                      const LineStyle& style) {
  if (!style.hyphenator) return 0;
  const double hyphen = LineBreaker::textWidth(u"-", style);
  if (room - hyphen <= 0) return 0;
  std::vector<int> points;
  appendHyphenationPoints(text, start, end, *style.hyphenator, points);
  for (auto it = points.rbegin(); it != points.rend(); ++it) {
    const auto at = static_cast<std::size_t>(*it);
    if (at <= start || at >= end) continue;
    if (LineBreaker::textWidth(text.substr(start, at - start), style) + hyphen <= room + kFitSlackPx) return at - start;
  }
  return 0;
}

// How many code units of `word` fit in `room` px, at least one code point.
std::size_t charsFitting(std::u16string_view word, double room, const LineStyle& style) {
  std::size_t end = 0;
  double used = 0;
  while (end < word.size()) {
    std::size_t next = end;
    U16_FWD_1(word.data(), next, word.size());
    const double w = LineBreaker::textWidth(word.substr(end, next - end), style);
    if (end > 0 && used + w > room + kFitSlackPx) break;
    used += w;
    end = next;
  }
  return end;
}

}  // namespace

LineBreaker::LineBreaker(std::string_view language) : icu_(std::make_unique<Icu>()) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale locale(std::string(language).c_str());
  icu_->lines.reset(icu::BreakIterator::createLineInstance(locale, status));
  if (U_FAILURE(status) || !icu_->lines) {
    status = U_ZERO_ERROR;
    icu_->lines.reset(icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status));
  }
  if (U_FAILURE(status) || !icu_->lines) throw std::runtime_error("ICU line breaker unavailable");
}

LineBreaker::~LineBreaker() = default;

double LineBreaker::textWidth(std::u16string_view text, const LineStyle& style) {
  if (text.empty()) return 0;
  double spacing = style.letterSpacingPx * codePoints(text);
  if (style.wordSpacingPx != 0) {
    for (char16_t c : text)
      if (c == u' ' || c == u'\u00A0') spacing += style.wordSpacingPx;
  }
  return style.stack->widthPx(text, style.sizePx) + spacing;
}

FlowPoint LineBreaker::paragraphStart(const LineStyle& style) { return FlowPoint{0, 0, 0, lineStartX(style, 0), true}; }

FlowEnd LineBreaker::flow(std::u16string_view text, FlowPoint from, const LineStyle& style) {
  FlowEnd end{from.line, from.lineStart, from};
  if (from.offset >= text.size()) return end;
  const std::size_t base = from.offset;
  const std::u16string_view rest = text.substr(base);
  icu::UnicodeString alias(false, rest.data(), static_cast<int32_t>(rest.size()));
  icu::BreakIterator& bi = *icu_->lines;
  bi.setText(alias);

  int line = from.line;
  double x = from.x;
  bool empty = from.lineEmpty;
  auto newLine = [&](std::size_t at) {
    ++line;
    x = lineStartX(style, line);
    empty = true;
    end.lastLine = line;
    end.lastLineStart = base + at;
  };

  const double oneSpace = textWidth(u" ", style);
  int32_t segStart = bi.first();
  for (int32_t segEnd = bi.next(); segEnd != icu::BreakIterator::DONE; segStart = segEnd, segEnd = bi.next()) {
    std::size_t ws = static_cast<std::size_t>(segStart);
    std::size_t we = static_cast<std::size_t>(segEnd);
    while (we > ws && rest[we - 1] == u' ') --we;
    const std::size_t spaceCount = static_cast<std::size_t>(segEnd) - we;
    const double spaces = spaceCount == 1 ? oneSpace : textWidth(rest.substr(we, spaceCount), style);
    while (true) {
      const std::u16string_view word = rest.substr(ws, we - ws);
      const double w = textWidth(word, style);
      const double room = lineWidth(style, line) - x;
      // Greedy breaking depends only on this state, so a longer text resumes here.
      end.resume = FlowPoint{base + ws, line, end.lastLineStart, x, empty};
      // Trailing spaces hang: only the word itself has to fit.
      if (w <= room + kFitSlackPx) {
        x += w + spaces;
        empty = false;
        break;
      }
      if (const std::size_t cut = hyphenCut(text, base + ws, base + we, room, style); cut > 0) {
        newLine(ws + cut);
        ws += cut;
        continue;
      }
      if (!empty) {
        newLine(ws);
        continue;
      }
      // Alone on its line and still too long: break between characters.
      const std::size_t n = charsFitting(word, room, style);
      if (n >= word.size()) {
        x += w + spaces;
        empty = false;
        break;
      }
      newLine(ws + n);
      ws += n;
    }
  }
  return end;
}

}  // namespace orlavin::measure
