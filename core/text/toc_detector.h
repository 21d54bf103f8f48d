#pragma once
// Detection of chapter headings in plain text, for books whose file brings no table of
// contents: the heading-pattern table first, then bare numerals, then the page layout of
// the text (short lines framed by blank lines).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/toc_types.h"

namespace orlavin::text {

inline constexpr int BLANK_RUN_TERMINATES_TOC = 3;
inline constexpr int PAGE_BREAK_REPEAT_WINDOW = 500;
inline constexpr int KEYWORD_SPARSITY_THRESHOLD = 3;
inline constexpr int BARE_NUMERAL_MIN = 3;
inline constexpr int STRUCTURAL_MIN = 3;
inline constexpr int BARE_NUMERAL_MIN_CENTERED_INDENT = 20;
inline constexpr int STRUCTURAL_MAX_HEADING_LEN = 40;
inline constexpr int STRUCTURAL_PROSE_LINES = 3;
inline constexpr int STRUCTURAL_PROSE_CHARS = 50;

struct DetectedTocEntry {
  std::u16string title;
  int level = 1;    // 0 volume-level, 1 chapter-level
  int charOffset = 0;  // raw offset of the heading's first visible character

  friend bool operator==(const DetectedTocEntry&, const DetectedTocEntry&) = default;
};

// The raw content without Project Gutenberg front and back matter, split at "\n" (a "\r"
// before the "\n" stays on its line). `lineOffsets` has one more entry than `lines`.
struct TextBody {
  std::vector<std::u16string_view> lines;
  std::vector<int> lineOffsets;
  int baseOffset = 0;
};

// Printed tables of contents: [start, end) body offsets; a line is excluded when its start
// lies inside one.
struct ExclusionZone {
  int start = 0;
  int end = 0;
};

TextBody textBody(std::u16string_view rawContent);
std::vector<ExclusionZone> findTocZones(const TextBody& body);

std::vector<DetectedTocEntry> matchTocPatterns(std::u16string_view rawContent, std::optional<std::string_view> iso639_3);
std::vector<DetectedTocEntry> scanBareNumerals(const TextBody& body, const std::vector<ExclusionZone>& zones);
std::vector<DetectedTocEntry> scanStructural(const TextBody& body, const std::vector<ExclusionZone>& zones);

// The file's own list when present and not empty; otherwise the detected headings.
std::vector<BookTocEntry> resolveToc(std::u16string_view rawContent, const std::optional<std::vector<BookTocEntry>>& fileToc,
                                     std::optional<std::string_view> iso639_3);

}  // namespace orlavin::text
