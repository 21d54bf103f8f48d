/*
 * Reads a dictd index that is either mapped from a file or held in memory, always through the one
 * view text_. A lookup binary-searches line starts in that view, then walks forward over the run
 * of lines with the wanted headword, parsing each with parseIndexLine and dropping malformed ones.
 * headwords instead scans every line. Offsets and lengths are decoded by decodeDictdNumber through
 * a table that maps each alphabet character to its position and every other byte to -1.
 */
#include "core/dict/dict_index.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace orlavin::dict {
namespace {

constexpr std::string_view kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint64_t kNumberLimit = std::uint64_t{1} << 48;

constexpr std::array<std::int8_t, 256> makeDigitTable() {
  std::array<std::int8_t, 256> table{};
  for (auto& v : table) v = -1;
  for (std::size_t i = 0; i < kDigits.size(); ++i) table[static_cast<unsigned char>(kDigits[i])] = static_cast<std::int8_t>(i);
  return table;
}
constexpr auto kDigitValue = makeDigitTable();

std::string_view headwordOf(std::string_view line) {
  const auto tab = line.find('\t');
  // A line without a tab is its own headword, so blank or tabless lines still take part in the
  // comparisons of the search.
  return tab == std::string_view::npos ? line : line.substr(0, tab);
}

}  // namespace

std::optional<std::uint64_t> decodeDictdNumber(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    const int digit = kDigitValue[static_cast<unsigned char>(c)];
    if (digit < 0) return std::nullopt;
    value = value * 64 + static_cast<std::uint64_t>(digit);
    // Checked after each digit, the value stays below 2^48 before the next multiply, so it never
    // nears the 64-bit limit. Eight digits of 63 give 2^48 - 1, and a ninth pushes it past the
    // limit.
    if (value >= kNumberLimit) return std::nullopt;
  }
  return value;
}

std::optional<IndexEntry> parseIndexLine(std::string_view line) {
  // Index files written with CRLF line ends still parse.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const auto first = line.find('\t');
  if (first == std::string_view::npos) return std::nullopt;
  const auto second = line.find('\t', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  if (line.find('\t', second + 1) != std::string_view::npos) return std::nullopt;
  const auto offset = decodeDictdNumber(line.substr(first + 1, second - first - 1));
  const auto length = decodeDictdNumber(line.substr(second + 1));
  // The length must also fit the entry's 32-bit field.
  if (!offset || !length || *length > 0xffffffffu) return std::nullopt;
  return IndexEntry{line.substr(0, first), *offset, static_cast<std::uint32_t>(*length)};
}

bool isMetaHeadword(std::string_view headword) {
  return headword.starts_with("00database") || headword.starts_with("00-database-");
}

Result<std::unique_ptr<DictIndex>> DictIndex::open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Error::of(ErrorCode::NotFound, "dictionary index: cannot open " + path + ": " + std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return Error::of("dictionary index: cannot read " + path);
  }
  const auto length = static_cast<std::size_t>(st.st_size);
  // An empty file gets an empty index without mapping, since mmap rejects a length of zero.
  if (length == 0) {
    ::close(fd);
    return std::unique_ptr<DictIndex>(new DictIndex({}, nullptr, 0, {}));
  }
  void* mapping = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  // The descriptor is already closed here; the mapping stays valid without it until munmap in the
  // destructor.
  if (mapping == MAP_FAILED) return Error::of("dictionary index: cannot map " + path + ": " + std::strerror(errno));
  // Lookups jump around the file; read-ahead of whole neighbourhoods would only cost memory.
  ::madvise(mapping, length, MADV_RANDOM);
  return std::unique_ptr<DictIndex>(
      new DictIndex(std::string_view(static_cast<const char*>(mapping), length), mapping, length, {}));
}

std::unique_ptr<DictIndex> DictIndex::fromText(std::string text) {
  auto index = std::unique_ptr<DictIndex>(new DictIndex({}, nullptr, 0, std::move(text)));
  // The view is taken only once the string sits in its final place inside the object. A view of
  // the argument taken before the move could be left pointing at the old buffer.
  index->text_ = index->owned_;
  return index;
}

DictIndex::DictIndex(std::string_view text, void* mapping, std::size_t mappingLength, std::string owned)
    : text_(text), mapping_(mapping), mappingLength_(mappingLength), owned_(std::move(owned)) {}

DictIndex::~DictIndex() {
  // Indexes made by fromText or from an empty file hold no mapping.
  if (mapping_ != nullptr) ::munmap(mapping_, mappingLength_);
}

std::vector<IndexEntry> DictIndex::equalRange(std::string_view key) const {
  std::vector<IndexEntry> out;
  const std::string_view text = text_;
  auto lineStartAt = [&](std::size_t pos) {
    while (pos > 0 && text[pos - 1] != '\n') --pos;
    return pos;
  };
  auto lineAt = [&](std::size_t start) {
    const auto end = text.find('\n', start);
    return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
  };
  // Lower bound over line starts: `lo` is always a line start, so the line start found by
  // stepping back from any position in [lo, hi) is never before `lo`.
  std::size_t lo = 0;
  std::size_t hi = text.size();
  // Example with "a\tB\tB\nb\tC\tC" and key "b": the probe at 5 steps back to 0, and "a" < "b"
  // moves lo to 6. The next probe at 8 steps back to 6, where "b" is not below the key, so hi
  // becomes 6 and the search ends with lo at 6.
  while (lo < hi) {
    const std::size_t mid = lineStartAt(lo + (hi - lo) / 2);
    const std::string_view line = lineAt(mid);
    // std::min keeps lo at text.size() when the last line has no line end.
    if (headwordOf(line) < key) lo = std::min(text.size(), mid + line.size() + 1);
    else hi = mid;
  }
  for (std::size_t pos = lo; pos < text.size();) {
    const std::string_view line = lineAt(pos);
    // A line with the key but a malformed rest is skipped without ending the run, since sorting
    // keeps every line of this headword together.
    if (headwordOf(line) != key) break;
    if (auto entry = parseIndexLine(line)) out.push_back(*entry);
    pos += line.size() + 1;
  }
  return out;
}

std::vector<IndexEntry> DictIndex::find(std::string_view key) const {
  // Meta names are refused here so only meta() reaches them; an empty key returns nothing.
  if (key.empty() || isMetaHeadword(key)) return {};
  return equalRange(key);
}

std::vector<std::string_view> DictIndex::headwords() const {
  std::vector<std::string_view> out;
  const std::string_view text = text_;
  for (std::size_t pos = 0; pos < text.size();) {
    auto end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    if (auto entry = parseIndexLine(text.substr(pos, end - pos));
        entry && !isMetaHeadword(entry->headword) && (out.empty() || out.back() != entry->headword)) {
      out.push_back(entry->headword);
    }
    pos = end + 1;
  }
  return out;
}

std::optional<IndexEntry> DictIndex::meta(std::string_view name) const {
  for (std::string_view prefix : {"00database", "00-database-"}) {
    // Calls equalRange directly, passing by the meta filter that find applies.
    auto found = equalRange(std::string(prefix) + std::string(name));
    if (!found.empty()) return found.front();
  }
  return std::nullopt;
}

}  // namespace orlavin::dict
