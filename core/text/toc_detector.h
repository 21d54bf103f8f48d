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

inline constexpr int kBlankRunTerminatesToc = 3;
inline constexpr int kPageBreakRepeatWindow = 500;
inline constexpr int kKeywordSparsityThreshold = 3;
inline constexpr int kBareNumeralMin = 3;
inline constexpr int kStructuralMin = 3;
inline constexpr int kBareNumeralMinCenteredIndent = 20;
inline constexpr int kStructuralMaxHeadingLen = 40;
inline constexpr int kStructuralProseLines = 3;
inline constexpr int kStructuralProseChars = 50;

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
