#pragma once
// The index of a dictd dictionary: one line per headword, "headword TAB offset TAB length",
// offset and length in dictd's base-64 digits, lines sorted by headword. The FreeDict files
// are made with headwords in lower case and sorted by their bytes, so a lookup lower-cases
// its word and binary-searches the raw file.
//
// The file is mapped, not read: opening costs a few system calls whatever the size, and a
// lookup touches only the ~20 pages its binary search visits (line starts are found by
// stepping back to the previous line end). Entries named "00database…" (or "00-database-…")
// are the dictionary's own description and are never returned for a word.
//
// A DictIndex is immutable after opening and may be searched from any thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"

namespace orlavin::dict {

struct IndexEntry {
  std::string_view headword;  // points into the index; lives as long as the DictIndex
  std::uint64_t offset = 0;
  std::uint32_t length = 0;
};

// One line without its line end. A line with other than three fields, an empty or invalid
// base-64 number, or a number beyond 2^48 gives nothing.
std::optional<IndexEntry> parseIndexLine(std::string_view line);

// dictd's base-64 number ("B" = 1, "BA" = 64); nothing for an empty text, a character outside
// the alphabet or a value beyond 2^48.
std::optional<std::uint64_t> decodeDictdNumber(std::string_view digits);

// Whether a headword names one of the dictionary's description entries.
bool isMetaHeadword(std::string_view headword);

class DictIndex {
 public:
  static Result<std::unique_ptr<DictIndex>> open(const std::string& path);
  // An index held in memory (tests, fuzzing); `text` is kept.
  static std::unique_ptr<DictIndex> fromText(std::string text);
  ~DictIndex();
  DictIndex(const DictIndex&) = delete;
  DictIndex& operator=(const DictIndex&) = delete;

  // Every well-formed entry whose headword equals `key` (already lower-cased as the index
  // stores it), in file order; malformed lines are skipped. Meta entries are never returned.
  std::vector<IndexEntry> find(std::string_view key) const;

  // Every distinct headword of a well-formed line, meta entries left out, in file order; the
  // views point into the index. For reading a whole dictionary (the shared dictionary's seed).
  std::vector<std::string_view> headwords() const;

  // The description entry `name` ("short", "info", "url"…), looked up as "00database<name>"
  // and then "00-database-<name>".
  std::optional<IndexEntry> meta(std::string_view name) const;

  std::size_t sizeBytes() const { return text_.size(); }

 private:
  DictIndex(std::string_view text, void* mapping, std::size_t mappingLength, std::string owned);
  std::vector<IndexEntry> equalRange(std::string_view key) const;

  std::string_view text_;
  void* mapping_ = nullptr;
  std::size_t mappingLength_ = 0;
  std::string owned_;
};

}  // namespace orlavin::dict
