#pragma once
// The multilingual heading-pattern table used to find chapter and volume headings in plain
// text, keyed by ISO 639-3 code, and its compiled form (PCRE2, UTF-16, Unicode properties,
// JIT). Patterns are compiled once, on first use, and are safe to match from any thread.

#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orlavin::text {

// A numbered keyword: the keyword, white space, then one of the extras or a numeral
// (capital Roman letters or digits), optionally not followed by `rejectAfter`, then white
// space, one of . , ; : ) - or the end of the line.
struct NumberedKeyword {
  std::u16string_view num;
  std::vector<std::u16string_view> extras;
  std::u16string_view rejectAfter;
};

// A literal keyword (none of . { + * [ \) or a pattern fragment (any of them), or a
// numbered keyword.
struct PatternEntry {
  PatternEntry(const char16_t* text) : text(text) {}  // NOLINT: table rows read as plain strings
  PatternEntry(NumberedKeyword n) : numbered(std::move(n)), isNumbered(true) {}  // NOLINT
  std::u16string_view text;
  NumberedKeyword numbered;
  bool isNumbered = false;
};

struct LanguageRow {
  std::string_view code;
  std::vector<PatternEntry> entries;
};

// The table itself (data only).
const std::vector<LanguageRow>& chapterKeywordRows();
const std::vector<LanguageRow>& volumeKeywordRows();
std::span<const std::u16string_view> universalPatternSources();
std::span<const std::u16string_view> tocMarkerSources();
std::span<const std::string_view> caseInsensitiveLangs();

bool isCaseInsensitiveLanguage(std::string_view code);

enum class PatternKind { Keyword, Structural };

// One compiled line pattern, anchored at the start of the (trimmed) line.
class LinePattern {
 public:
  LinePattern(std::u16string source, PatternKind kind, bool caseInsensitive);
  ~LinePattern();
  LinePattern(const LinePattern&) = delete;
  LinePattern& operator=(const LinePattern&) = delete;

  bool matches(std::u16string_view line) const;
  const std::u16string& source() const { return source_; }
  PatternKind kind() const { return kind_; }
  bool caseInsensitive() const { return caseInsensitive_; }

 private:
  std::u16string source_;
  PatternKind kind_;
  bool caseInsensitive_;
  void* code_ = nullptr;  // pcre2_code_16
};

using PatternList = std::vector<const LinePattern*>;

// The compiled patterns of one language; empty for a code without a row.
const PatternList& getChapterPatterns(std::string_view code);
const PatternList& getVolumePatterns(std::string_view code);
// The structural patterns of all languages, duplicates (same text and case rule) removed.
const PatternList& getAllChapterPatterns();
const PatternList& getAllVolumePatterns();
const PatternList& getUniversalPatterns();
// Printed-contents title lines: the marker, an optional period, the end of the line.
const PatternList& getTocMarkers();

// The line-pattern source an entry compiles to (exposed for tests).
std::u16string expandEntry(const PatternEntry& entry, PatternKind* kind);

}  // namespace orlavin::text
