#pragma once
// What every book parser returns: the raw content and what the file says about itself.
//
// The raw content is UTF-16 because every offset the rest of the core stores (table of
// contents, sentences, anchors, notes, search) counts UTF-16 code units of this string, and
// it is kept exactly as the parser produced it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orlavin {

// One entry of a table of contents, as stored with a book and exchanged with the cloud.
struct BookTocEntry {
  int level = 1;                        // 1 is the top level of a file's own contents
  std::string title;                    // UTF-8, trimmed
  std::optional<std::int64_t> charOffset;  // UTF-16 offset into the raw content; absent when unresolved

  friend bool operator==(const BookTocEntry&, const BookTocEntry&) = default;
};

struct BookCover {
  std::string data;  // the image file's bytes
  std::string ext;   // "jpg", "png", "gif", "webp" or "svg"
};

struct ParseResult {
  std::u16string text;                // the raw content
  std::optional<std::string> title;   // UTF-8, trimmed, absent when empty
  std::optional<std::string> author;  // UTF-8, trimmed, absent when empty
  std::optional<std::string> isbn;    // EPUB only, as written
  std::optional<BookCover> cover;     // EPUB only
  std::optional<std::vector<BookTocEntry>> toc;  // absent when the file has none that maps
};

}  // namespace orlavin
