/*
 * Detects a book's table of contents in raw UTF-16 text when the file supplies none. textBody cuts
 * the text into lines between the Gutenberg START and END markers, findTocZones marks printed
 * contents lists so they are skipped, and matchTocPatterns tries keyword headings first, then bare
 * numeral lines when keyword hits are sparse, then a layout-based structural scan when nothing
 * matched. Each entry's offset into the whole raw text is the body's base offset plus the line's
 * offset plus its indentation. Repeats of one title within a short window are then dropped.
 */
#include "core/text/toc_detector.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>

#include "core/text/heading_patterns.h"
#include "core/text/text_chars.h"

namespace orlavin::text {

namespace {

// "***", optional white space, then the marker (case-sensitive), anywhere in the line.
bool hasGutenbergMarker(std::u16string_view line, std::u16string_view marker) {
  // Searching again from p + 1 lets overlapping runs count: in "**** START OF" the run at 0 is
  // followed by '*', but the one at 1 is followed by the marker.
  for (std::size_t p = line.find(u"***"); p != std::u16string_view::npos; p = line.find(u"***", p + 1)) {
    std::size_t i = p + 3;
    while (i < line.size() && isWhiteSpace(line[i])) ++i;
    if (line.substr(i, marker.size()) == marker) return true;
  }
  return false;
}

bool inZone(const std::vector<ExclusionZone>& zones, int offset) {
  // Zones are half-open [start, end) in body offsets, before baseOffset is added.
  return std::any_of(zones.begin(), zones.end(), [&](const ExclusionZone& z) { return offset >= z.start && offset < z.end; });
}

// Leading white-space units, added to offsets so an entry points at the title's first character.
int indentation(std::u16string_view line) { return static_cast<int>(line.size() - trimStart(line).size()); }

bool matchesAny(const PatternList& patterns, std::u16string_view text) {
  return std::any_of(patterns.begin(), patterns.end(), [&](const LinePattern* p) { return p->matches(text); });
}

bool isSeparatorLine(std::u16string_view trimmed) {
  // Needs five or more characters, all from - = * _ and space: "- - -" counts, "---" does not.
  if (trimmed.size() < 5) return false;
  return std::all_of(trimmed.begin(), trimmed.end(),
                     [](char16_t c) { return c == u'-' || c == u'=' || c == u'*' || c == u'_' || c == u' '; });
}

// Points at the pattern lists chosen in matchTocPatterns, which must outlive it.
struct ActivePatterns {
  const PatternList* volume;
  const PatternList* chapter;
  const PatternList* universal;

  // 0 volume-level, 1 chapter-level, -1 none.
  int levelOf(std::u16string_view text) const {
    // Volume patterns are tried first, so a line matching both levels is a volume.
    if (matchesAny(*volume, text)) return 0;
    if (matchesAny(*chapter, text) || matchesAny(*universal, text)) return 1;
    return -1;
  }
};

const LinePattern& wordAndNumeral() {
  // A word of three or more letters plus a Roman or up to four-digit numeral, such as "Chapter
  // XII." or "Part 3"; only such headings may borrow the next line as their title.
  static const LinePattern pattern(u"^\\p{L}{3,}\\s+(?:[IVXLCDM]+|\\d{1,4})\\.?$", PatternKind::Structural, false);
  return pattern;
}

template <class F>
bool anyCodePoint(std::u16string_view s, F f) {
  for (std::size_t i = 0; i < s.size();) {
    UChar32 c;
    // U16_NEXT advances i by one or two units, joining a surrogate pair into one code point.
    U16_NEXT(s.data(), i, s.size(), c);
    if (f(c)) return true;
  }
  return false;
}

UChar32 firstCodePoint(std::u16string_view s) {
  if (s.empty()) return -1;
  std::size_t i = 0;
  UChar32 c;
  U16_NEXT(s.data(), i, s.size(), c);
  return c;
}

// A continuation is 1 to 60 units, is not itself a heading, holds no sentence break (. ! or ?
// before white space), does not end in , ; or :, and starts with an upper-case letter.
bool isContinuation(std::u16string_view line, const ActivePatterns& patterns) {
  std::u16string_view t = trim(line);
  if (t.empty() || t.size() > 60) return false;
  if (wordAndNumeral().matches(t) || patterns.levelOf(t) >= 0) return false;
  for (std::size_t i = 0; i + 1 < t.size(); ++i)
    if ((t[i] == u'.' || t[i] == u'!' || t[i] == u'?') && isWhiteSpace(t[i + 1])) return false;
  char16_t last = t.back();
  if (last == u',' || last == u';' || last == u':') return false;
  return u_isupper(firstCodePoint(t));
}

std::vector<DetectedTocEntry> keywordScan(const TextBody& body, const std::vector<ExclusionZone>& zones,
                                          const ActivePatterns& patterns) {
  std::vector<DetectedTocEntry> out;
  for (std::size_t i = 0; i < body.lines.size(); ++i) {
    std::u16string_view t = trim(body.lines[i]);
    // Lines inside a contents zone are skipped, so the printed list does not duplicate the
    // headings it names.
    if (t.empty() || inZone(zones, body.lineOffsets[i])) continue;
    int level = patterns.levelOf(t);
    if (level < 0) continue;
    std::u16string title(t);
    // "CHAPTER IV" followed by a continuation line "The Storm" becomes the title "CHAPTER IV The
    // Storm".
    if (wordAndNumeral().matches(t) && i + 1 < body.lines.size() && isContinuation(body.lines[i + 1], patterns)) {
      title += u' ';
      title += trim(body.lines[i + 1]);
    }
    out.push_back({std::move(title), level, body.baseOffset + body.lineOffsets[i] + indentation(body.lines[i])});
  }
  return out;
}

// Value of a numeral line, or -1. `kanji` tells whether it was written in kanji numerals.
int numeralValue(std::u16string_view token, bool* kanji) {
  *kanji = false;
  if (token.empty()) return -1;
  // Up to three ASCII digits: "12" gives 12, while "1234" fails every test below and gives -1.
  if (token.size() <= 3 && std::all_of(token.begin(), token.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; })) {
    int v = 0;
    for (char16_t c : token) v = v * 10 + (c - u'0');
    return v;
  }
  auto roman = [](char16_t c) {
    switch (c) {
      case u'I': return 1; case u'V': return 5; case u'X': return 10; case u'L': return 50;
      case u'C': return 100; case u'D': return 500; case u'M': return 1000; default: return 0;
    }
  };
  if (token.size() <= 6 && std::all_of(token.begin(), token.end(), [&](char16_t c) { return roman(c) > 0; })) {
    int total = 0;
    int right = 0;
    // Read right to left, a letter smaller than its right neighbour is subtracted: "XIV" gives
    // V=5, then I=1 < 5 so 4, then X=10 ≥ 1 so 14.
    for (std::size_t k = token.size(); k-- > 0;) {
      int v = roman(token[k]);
      total += v >= right ? v : -v;
      right = v;
    }
    return total;
  }
  constexpr std::u16string_view digits = u"一二三四五六七八九";
  auto kanjiDigit = [&](char16_t c) { auto p = digits.find(c); return p == std::u16string_view::npos ? -1 : static_cast<int>(p) + 1; };
  // Kanji forms of 1 to 99: 十 is 10, 十三 is 13, 三十 is 30, 三十五 is 35; any other shape stays -1 and
  // leaves kanji false.
  if (token.size() <= 4 && std::all_of(token.begin(), token.end(), [&](char16_t c) { return c == u'十' || kanjiDigit(c) > 0; })) {
    int value = -1;
    if (token.size() == 1) value = token[0] == u'十' ? 10 : kanjiDigit(token[0]);
    else if (token.size() == 2 && token[0] == u'十' && kanjiDigit(token[1]) > 0) value = 10 + kanjiDigit(token[1]);
    else if (token.size() == 2 && kanjiDigit(token[0]) > 0 && token[1] == u'十') value = 10 * kanjiDigit(token[0]);
    else if (token.size() == 3 && kanjiDigit(token[0]) > 0 && token[1] == u'十' && kanjiDigit(token[2]) > 0)
      value = 10 * kanjiDigit(token[0]) + kanjiDigit(token[2]);
    *kanji = value > 0;
    return value;
  }
  return -1;
}

bool proseStartsAt(const TextBody& body, const std::vector<bool>& blank, std::size_t j, std::size_t last) {
  // Prose starts at non-blank line j when the non-blank lines among j to j+5, not past last, reach
  // both kStructuralProseLines lines and kStructuralProseChars trimmed characters.
  if (blank[j]) return false;
  int lines = 0;
  int chars = 0;
  for (std::size_t k = j; k <= std::min(j + 5, last); ++k) {
    if (blank[k]) continue;
    ++lines;
    chars += static_cast<int>(trim(body.lines[k]).size());
    if (lines >= kStructuralProseLines && chars >= kStructuralProseChars) return true;
  }
  return false;
}

// First line in [from, last] where prose begins (looking no further than `last`), or -1.
long findProse(const TextBody& body, const std::vector<bool>& blank, std::size_t from, std::size_t last) {
  for (std::size_t j = from; j <= last && j < body.lines.size(); ++j)
    if (proseStartsAt(body, blank, j, last)) return static_cast<long>(j);
  return -1;
}

bool isOpeningQuoteOrBracket(char16_t c) {
  switch (c) {
    case u'*': case u'\u2014': case u'\u2013': case u'-': case u'"': case u'\u201C': case u'\u00AB': case u'\u2018':
    case u'(': case u'[':
      return true;
    default:
      return false;
  }
}

bool isTrailingPunctuation(char16_t c) {
  switch (c) {
    case u',': case u';': case u':': case u'\u2014': case u'\u2013': case u'-': case u'\u00BB': case u'\u201D': case u'\u2019':
      return true;
    default:
      return false;
  }
}

bool isSentenceEnd(char16_t c) { return c == u'.' || c == u'?' || c == u'!' || c == u'\u2026'; }

// A heading is 2 to kStructuralMaxHeadingLen units, does not open with a quote, dash or bracket
// nor close with a comma-like mark, and holds no double quotes.
bool passesHeadingTest(std::u16string_view t, bool periodsAllowed) {
  if (t.size() < 2 || t.size() > static_cast<std::size_t>(kStructuralMaxHeadingLen)) return false;
  if (isOpeningQuoteOrBracket(t.front()) || isTrailingPunctuation(t.back())) return false;
  if (t.find_first_of(u"\"\u201C\u201D\u201A\u201E") != std::u16string_view::npos) return false;
  int letters = 0;
  bool allUpper = true;
  UChar32 firstLetter = -1;
  for (std::size_t i = 0; i < t.size();) {
    UChar32 c;
    U16_NEXT(t.data(), i, t.size(), c);
    if (!u_isalpha(c)) continue;
    ++letters;
    if (firstLetter < 0) firstLetter = c;
    if (!u_isupper(c)) allUpper = false;
  }
  // At least half the units, and at least 2, must be letters: "Ch. 12" has 6 units but only 2
  // letters against the 3 needed, so it fails.
  if (letters < std::max<int>(2, static_cast<int>(t.size() / 2))) return false;
  // All-upper text passes at once; mixed case needs an upper-case first letter.
  if (allUpper) return true;
  if (!u_isupper(firstLetter)) return false;
  std::u16string_view stripped = t;
  while (!stripped.empty() && isSentenceEnd(stripped.back())) stripped.remove_suffix(1);
  const bool endsWithStop = isSentenceEnd(t.back());
  std::vector<std::u16string_view> words;
  for (std::size_t i = 0; i < stripped.size();) {
    while (i < stripped.size() && isWhiteSpace(stripped[i])) ++i;
    std::size_t start = i;
    while (i < stripped.size() && !isWhiteSpace(stripped[i])) ++i;
    if (i > start) words.push_back(stripped.substr(start, i - start));
  }
  // Without a final stop, a single word passes, as do words that are all capitalised or at most 3
  // units long, as in "The Last Day".
  if (!endsWithStop) {
    if (words.size() == 1) return true;
    if (std::all_of(words.begin(), words.end(), [](std::u16string_view w) { return w.size() <= 3 || u_isupper(firstCodePoint(w)); }))
      return true;
  }
  // A title ending in a period or ellipsis passes only when periods are allowed; one ending in ?
  // or ! never reaches true here.
  return periodsAllowed && (t.back() == u'.' || t.back() == u'\u2026');
}

}  // namespace

TextBody textBody(std::u16string_view raw) {
  std::vector<std::u16string_view> all;
  // Splits on LF only; a trailing CR stays in the line and is dropped by trimming, and the piece
  // after the final LF is kept even when empty.
  for (std::size_t start = 0;;) {
    std::size_t nl = raw.find(u'\n', start);
    if (nl == std::u16string_view::npos) {
      all.push_back(raw.substr(start));
      break;
    }
    all.push_back(raw.substr(start, nl - start));
    start = nl + 1;
  }
  std::size_t first = 0;
  std::size_t end = all.size();
  for (std::size_t i = 0; i < all.size(); ++i) {
    // The END marker stops the search, so a START marker after it is ignored, and of several START
    // markers before it the last wins.
    if (hasGutenbergMarker(all[i], u"END OF")) {
      end = i;
      break;
    }
    if (hasGutenbergMarker(all[i], u"START OF")) first = i + 1;
  }
  if (first > end) first = end;
  TextBody body;
  // baseOffset counts each skipped line plus its LF, so a body offset plus baseOffset indexes the
  // raw text.
  for (std::size_t i = 0; i < first; ++i) body.baseOffset += static_cast<int>(all[i].size()) + 1;
  int offset = 0;
  for (std::size_t i = first; i < end; ++i) {
    body.lines.push_back(all[i]);
    body.lineOffsets.push_back(offset);
    offset += static_cast<int>(all[i].size()) + 1;
  }
  // One extra offset past the last line, so lineOffsets[n] marks the body's end, which
  // findTocZones uses as a zone's default end.
  body.lineOffsets.push_back(offset);
  return body;
}

std::vector<ExclusionZone> findTocZones(const TextBody& body) {
  std::vector<ExclusionZone> zones;
  const PatternList& markers = getTocMarkers();
  const std::size_t n = body.lines.size();
  std::size_t i = 0;
  while (i < n) {
    if (!matchesAny(markers, trim(body.lines[i]))) {
      ++i;
      continue;
    }
    // A zone starts at a contents marker line and runs to the body's end unless a blank run or a
    // separator closes it earlier.
    ExclusionZone zone{body.lineOffsets[i], body.lineOffsets[n]};
    std::size_t endLine = n;
    int blanks = 0;
    for (std::size_t k = i + 1; k < n; ++k) {
      std::u16string_view t = trim(body.lines[k]);
      if (t.empty()) {
        if (++blanks == kBlankRunTerminatesToc) {
          endLine = k - (kBlankRunTerminatesToc - 1);
          break;
        }
        continue;
      }
      blanks = 0;
      // The zone ends at the start of the separator line, so the separator itself lies outside it.
      if (isSeparatorLine(t)) {
        endLine = k;
        break;
      }
    }
    if (endLine < n) zone.end = body.lineOffsets[endLine];
    zones.push_back(zone);
    // Scanning resumes after endLine, so marker lines inside a zone never open a new one.
    i = endLine + 1;
  }
  return zones;
}

std::vector<DetectedTocEntry> scanBareNumerals(const TextBody& body, const std::vector<ExclusionZone>& zones) {
  std::vector<DetectedTocEntry> out;
  std::vector<int> values;
  for (std::size_t i = 0; i < body.lines.size(); ++i) {
    std::u16string_view line = body.lines[i];
    std::u16string_view t = trim(line);
    if (t.empty() || inZone(zones, body.lineOffsets[i])) continue;
    std::u16string_view token = t;
    while (!token.empty() && token.back() == u'.') token.remove_suffix(1);
    bool kanji = false;
    int value = numeralValue(token, &kanji);
    if (value < 0) continue;
    int indent = indentation(line);
    // Non-kanji numerals must sit flush left or be indented at least kBareNumeralMinCenteredIndent
    // units.
    if (!kanji && indent != 0 && indent < kBareNumeralMinCenteredIndent) continue;
    out.push_back({std::u16string(t), 1, body.baseOffset + body.lineOffsets[i] + indent});
    values.push_back(value);
  }
  // The numerals must mostly rise: values 1, 2, 3, 1, 4 give 3 non-decreasing pairs of 4, below
  // 0.85 × 4 = 3.4, so every entry is dropped.
  if (values.size() >= 2) {
    std::size_t rising = 0;
    for (std::size_t k = 1; k < values.size(); ++k) rising += values[k] >= values[k - 1] ? 1 : 0;
    if (static_cast<double>(rising) < 0.85 * static_cast<double>(values.size() - 1)) out.clear();
  }
  return out;
}

std::vector<DetectedTocEntry> scanStructural(const TextBody& body, const std::vector<ExclusionZone>& zones) {
  std::vector<DetectedTocEntry> out;
  const std::size_t n = body.lines.size();
  if (n == 0) return out;
  std::vector<bool> blank(n);
  for (std::size_t i = 0; i < n; ++i) blank[i] = isBlank(body.lines[i]);
  // Headings are sought only from three lines past the first prose start, so front matter above it
  // never yields one.
  long prose = findProse(body, blank, 0, n - 1);
  if (prose < 0) return out;
  for (std::size_t i = static_cast<std::size_t>(prose) + 3; i < n; ++i) {
    if (blank[i]) continue;
    int before = 0;
    // Counts the blank lines directly above and directly below line i.
    for (std::size_t k = i; k-- > 0 && blank[k];) ++before;
    int after = 0;
    for (std::size_t k = i + 1; k < n && blank[k]; ++k) ++after;
    // Strong spacing (three blanks above, one below) also lets a title end in a period; otherwise
    // two blanks above and one below are required.
    const bool strong = before >= 3 && after >= 1;
    std::u16string_view t = trim(body.lines[i]);
    if (!passesHeadingTest(t, strong)) continue;
    if (!strong && !(before >= 2 && after >= 1)) continue;
    // A heading must be followed by prose starting within the next 19 lines, clamped to the body's
    // end.
    if (i + 1 >= n || findProse(body, blank, i + 1, std::min(i + 19, n - 1)) < 0) continue;
    if (inZone(zones, body.lineOffsets[i])) continue;
    out.push_back({std::u16string(t), 1, body.baseOffset + body.lineOffsets[i] + indentation(body.lines[i])});
  }
  return out;
}

std::vector<DetectedTocEntry> matchTocPatterns(std::u16string_view raw, std::optional<std::string_view> code) {
  const TextBody body = textBody(raw);
  static const PatternList none;
  // With a code only its volume and chapter patterns are used; without one the patterns of every
  // code are tried, and universal patterns apply either way.
  ActivePatterns patterns{&none, &none, &getUniversalPatterns()};
  if (code) {
    patterns.volume = &getVolumePatterns(*code);
    patterns.chapter = &getChapterPatterns(*code);
  } else {
    patterns.volume = &getAllVolumePatterns();
    patterns.chapter = &getAllChapterPatterns();
  }
  const std::vector<ExclusionZone> zones = findTocZones(body);
  std::vector<DetectedTocEntry> entries = keywordScan(body, zones, patterns);
  // A book whose only headings are its printed contents still gets them.
  if (entries.empty() && !zones.empty()) entries = keywordScan(body, {}, patterns);
  // Fewer than kKeywordSparsityThreshold keyword entries give way to bare numerals, but only when
  // at least kBareNumeralMin numerals are found; otherwise the keyword entries stay.
  if (entries.size() < static_cast<std::size_t>(kKeywordSparsityThreshold)) {
    auto bare = scanBareNumerals(body, zones);
    if (bare.size() >= static_cast<std::size_t>(kBareNumeralMin)) entries = std::move(bare);
  }
  // The structural scan runs only when no earlier pass produced any entry.
  if (entries.empty()) {
    auto structural = scanStructural(body, zones);
    if (structural.size() >= static_cast<std::size_t>(kStructuralMin)) entries = std::move(structural);
  }
  // A running head repeated at a page break appears once.
  std::vector<DetectedTocEntry> kept;
  for (auto& e : entries) {
    // Compared with the last kept entry, so a chain of repeats collapses into its first one and
    // the window is measured from it.
    if (!kept.empty() && kept.back().title == e.title && e.charOffset - kept.back().charOffset < kPageBreakRepeatWindow)
      continue;
    kept.push_back(std::move(e));
  }
  return kept;
}

std::vector<BookTocEntry> resolveToc(std::u16string_view raw, const std::optional<std::vector<BookTocEntry>>& fileToc,
                                     std::optional<std::string_view> code) {
  // A non-empty table from the file is returned unchanged; an empty one counts as none.
  if (fileToc && !fileToc->empty()) return *fileToc;
  std::vector<BookTocEntry> out;
  // Titles are converted to UTF-8, while offsets stay in UTF-16 units of the raw text.
  for (const DetectedTocEntry& e : matchTocPatterns(raw, code)) out.push_back({e.level, toUtf8(e.title), e.charOffset});
  return out;
}

}  // namespace orlavin::text
