#pragma once
// Table-of-contents records: the stored form (per book, pointing into the raw content) and
// the reader's form (pointing at compiled sentences).

#include <cstdint>
#include <optional>
#include <string>

namespace orlavin::text {

// Two chapter starts closer than this (in sentences) keep only the first: table-of-contents
// breaks, and lines that pass the heading rule.
inline constexpr int kMinBreakGapSentences = 5;

// Stored with a book and exchanged with the cloud. Detected entries always carry an offset
// and use level 0 for volume-level and 1 for chapter-level headings; a file's own entries
// keep the file's levels (1 and deeper).
struct BookTocEntry {
  int level = 1;
  std::string title;                       // UTF-8, trimmed
  std::optional<std::int64_t> charOffset;  // UTF-16 offset into the raw content

  friend bool operator==(const BookTocEntry&, const BookTocEntry&) = default;
};

// The reader's entry: where in the compiled book the section begins.
struct TocEntry {
  std::string title;
  int level = 1;
  int sentenceIndex = 0;

  friend bool operator==(const TocEntry&, const TocEntry&) = default;
};

}  // namespace orlavin::text
