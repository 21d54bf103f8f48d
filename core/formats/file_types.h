#pragma once
// The kinds of book file the application accepts, and how a file name maps to one.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orlavin {

enum class BookFormat { Text, Epub, Pdf, Html };

struct FileType {
  std::array<std::string_view, 2> extensions;  // with the dot; the second may be empty
  std::string_view mimeType;
  BookFormat format;
};

// In the order the file chooser lists them.
inline constexpr std::array<FileType, 4> FILE_TYPES{{
    {{".txt", ".text"}, "text/plain", BookFormat::Text},
    {{".epub", ""}, "application/epub+zip", BookFormat::Epub},
    {{".pdf", ""}, "application/pdf", BookFormat::Pdf},
    {{".html", ".htm"}, "text/html", BookFormat::Html},
}};

inline constexpr std::array<std::string_view, 6> SUPPORTED_EXTS{".txt", ".text", ".epub", ".pdf", ".html", ".htm"};

// ".txt,.text,.epub,.pdf,.html,.htm": what the import dialog's file chooser accepts.
extern const std::string kAcceptAttribute;

// Files above this size are refused before parsing and again when an import starts.
inline constexpr std::uint64_t MAX_FILE_BYTES = 100ull * 1024 * 1024;

// The name's extension from its last "." on, lower-cased; empty when the name has no ".".
std::string fileExtension(std::string_view fileName);

// The format for an extension as returned by fileExtension; nullopt when none parses it.
std::optional<BookFormat> formatForExtension(std::string_view extension);

}  // namespace orlavin
