#pragma once
// The book record the rest of the system reads, its pure helpers, and the metadata edit.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/base/result.h"
#include "core/formats/parse_result.h"

namespace orlavin {

struct Book {
  std::string id;      // cloud id, or "local_" + UUID for a device-only book
  std::string userId;
  std::string title;
  std::optional<std::string> author;
  std::string language;  // "de", "en", "fr", "es", "it", "pt", "nl", "ru", "zh", "ja", "ko"
  std::u16string content;  // the raw content, exactly as parsed
  std::string createdAt;   // ISO 8601
  std::optional<std::string> coverUrl;
  std::optional<std::string> contentHash;
  std::optional<std::string> status;  // "processing", "error", "ready" or the cloud's own
  std::optional<std::string> isbn;
  std::optional<std::string> isbn13;
  std::optional<std::string> isbnSource;  // "manual" when typed by the user
  std::optional<std::string> publisher;
  std::optional<std::int64_t> publishedYear;
  std::optional<std::vector<std::string>> subjects;

  friend bool operator==(const Book&, const Book&) = default;
};

// A missing book (nullptr) counts as a German one where a language is needed.
bool isBookInteractive(const Book* book);  // the book's language has the "full" feature level
std::string getBookTitle(const Book* book);
std::string getBookLanguage(const Book* book);
bool isBookDisabled(const std::optional<std::string>& status);  // "processing" or "error"
bool shouldShowBookmark(double progressRatio, const std::optional<std::string>& status);
std::string resolveBookTitle(const std::optional<std::string>& titleOverride, const Book* book);
std::string getDisplayIsbn(const Book& book);
std::optional<std::string> getIsbnSource(const Book& book);

struct BibliographyDisplay {
  std::string publisher;
  std::string year;
  std::vector<std::string> subjects;
};
BibliographyDisplay getBibliographyDisplay(const Book& book);

// The fields of a metadata edit; an unset field was not changed. For author and isbn the
// inner optional is the new value, nullopt meaning "cleared".
struct MetadataEdit {
  std::optional<std::string> title;
  std::optional<std::optional<std::string>> author;
  std::optional<std::string> language;
  std::optional<std::optional<std::string>> isbn;
};

// Title and language replace the old values when given; a given author replaces it (null
// removes it); a given isbn sets isbn and isbn13 (null when empty), isbnSource "manual" (null
// when empty) and clears publisher, publishedYear and subjects.
Book withMetadata(Book book, const MetadataEdit& edit);

// Tables of contents as JSON: [{"level":1,"title":"…","charOffset":0}], charOffset omitted
// when absent (the cloud's and the bridge's shape).
nlohmann::json tocToJson(const std::vector<BookTocEntry>& toc);
Result<std::vector<BookTocEntry>> tocFromJson(const nlohmann::json& json);

}  // namespace orlavin
