/*
 * Pure helpers over the Book record. Book-level helpers treat a missing book as a German one, and
 * status checks decide whether a book is disabled or shows a bookmark. withMetadata applies an
 * edit by value and drops the bibliographic fields whenever an ISBN is given. Tables of contents
 * are converted to and from JSON, and each entry is checked while reading.
 */
#include "core/formats/book.h"

#include <nlohmann/json.hpp>

namespace orlavin {

namespace {
// The book languages whose feature level is "full": the interactive study features exist for
// them only.
bool hasFullFeatureLevel(const std::string& language) {
  return language == "de" || language == "en" || language == "fr";
}
}  // namespace

// A null book falls back to "de", which has the full level, so no book still counts as
// interactive.
bool isBookInteractive(const Book* book) { return hasFullFeatureLevel(book ? book->language : "de"); }

std::string getBookTitle(const Book* book) { return book ? book->title : std::string(); }

std::string getBookLanguage(const Book* book) { return book ? book->language : std::string("de"); }

bool isBookDisabled(const std::optional<std::string>& status) {
  // A missing status equals neither string, so a book without a status is never disabled.
  return status == "processing" || status == "error";
}

bool shouldShowBookmark(double progressRatio, const std::optional<std::string>& status) {
  // A missing status differs from "processing", so any positive progress shows the bookmark;
  // progress 0 never does.
  return progressRatio > 0 && status != "processing";
}

std::string resolveBookTitle(const std::optional<std::string>& titleOverride, const Book* book) {
  if (titleOverride) return *titleOverride;
  return getBookTitle(book);
}

std::string getDisplayIsbn(const Book& book) {
  // isbn13 is preferred; an empty string is returned when neither is set.
  if (book.isbn13) return *book.isbn13;
  if (book.isbn) return *book.isbn;
  return {};
}

std::optional<std::string> getIsbnSource(const Book& book) { return book.isbnSource; }

BibliographyDisplay getBibliographyDisplay(const Book& book) {
  BibliographyDisplay out;
  out.publisher = book.publisher.value_or("");
  out.year = book.publishedYear ? std::to_string(*book.publishedYear) : "";
  out.subjects = book.subjects.value_or(std::vector<std::string>{});
  return out;
}

Book withMetadata(Book book, const MetadataEdit& edit) {
  if (edit.title) book.title = *edit.title;
  if (edit.language) book.language = *edit.language;
  if (edit.author) book.author = *edit.author;
  if (edit.isbn) {
    const std::optional<std::string>& isbn = *edit.isbn;
    // An empty string is treated like null: both clear all three ISBN fields instead of storing
    // "".
    if (isbn && !isbn->empty()) {
      book.isbn = *isbn;
      book.isbn13 = *isbn;
      book.isbnSource = "manual";
    } else {
      book.isbn.reset();
      book.isbn13.reset();
      book.isbnSource.reset();
    }
    // Runs for any given isbn, whether it was set or cleared, so an old publisher, year or subject
    // list never stays next to a new ISBN.
    book.publisher.reset();
    book.publishedYear.reset();
    book.subjects.reset();
  }
  return book;
}

nlohmann::json tocToJson(const std::vector<BookTocEntry>& toc) {
  auto out = nlohmann::json::array();
  for (const auto& entry : toc) {
    nlohmann::json item{{"level", entry.level}, {"title", entry.title}};
    if (entry.charOffset) item["charOffset"] = *entry.charOffset;
    out.push_back(std::move(item));
  }
  return out;
}

Result<std::vector<BookTocEntry>> tocFromJson(const nlohmann::json& json) {
  // Any malformed entry fails the whole list; no partial table is returned.
  if (!json.is_array()) return Error::of("table of contents is not a list");
  std::vector<BookTocEntry> out;
  for (const auto& item : json) {
    if (!item.is_object() || !item.contains("level") || !item["level"].is_number_integer() ||
        !item.contains("title") || !item["title"].is_string())
      return Error::of("table of contents entry lacks level or title");
    BookTocEntry entry{item["level"].get<int>(), item["title"].get<std::string>(), std::nullopt};
    if (entry.level < 0) return Error::of("table of contents entry has a negative level");
    // A null charOffset is read the same as a missing one, so JSON written by tocToJson or holding
    // explicit nulls both parse.
    if (auto offset = item.find("charOffset"); offset != item.end() && !offset->is_null()) {
      if (!offset->is_number_integer()) return Error::of("table of contents entry has a malformed charOffset");
      entry.charOffset = offset->get<std::int64_t>();
    }
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace orlavin
