/*
 * Tests for the Book helpers: withMetadata applies a MetadataEdit to a book and returns the
 * result, the pure helpers read display values from a book or from nothing, and tocToJson and
 * tocFromJson convert a contents list to JSON and back. Every case starts from sampleBook, so a
 * test can build the expected book the same way and compare it whole.
 */
#include "core/formats/book.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace orlavin {
namespace {

// Every field is set, the ISBN and bibliography ones included, so a test can tell which fields an
// edit keeps and which it clears.
Book sampleBook() {
  Book book;
  book.id = "b1";
  book.title = "Old";
  book.author = "Author";
  book.language = "ru";
  book.isbn = "123";
  book.isbn13 = "9780000000123";
  book.isbnSource = "lookup";
  book.publisher = "Pub";
  book.publishedYear = 1900;
  book.subjects = std::vector<std::string>{"Fiction"};
  return book;
}

TEST(Book, EditingOnlyTheLanguageKeepsIsbnAndBibliography) {
  MetadataEdit edit;
  edit.language = "de";
  Book edited = withMetadata(sampleBook(), edit);
  Book expected = sampleBook();
  expected.language = "de";
  EXPECT_EQ(edited, expected);
}

// The first edit sets a new ISBN. It is copied into isbn13, isbnSource becomes "manual", and
// publisher, year and subjects are all dropped.
TEST(Book, IsbnEditsSetSourceAndClearBibliography) {
  MetadataEdit typed;
  typed.isbn = std::optional<std::string>("978-1");
  Book a = withMetadata(sampleBook(), typed);
  EXPECT_EQ(a.isbn, "978-1");
  EXPECT_EQ(a.isbn13, "978-1");
  EXPECT_EQ(a.isbnSource, "manual");
  EXPECT_FALSE(a.publisher);
  EXPECT_FALSE(a.publishedYear);
  EXPECT_FALSE(a.subjects);

  // An empty string and an empty optional both clear the ISBN. Neither leaves an ISBN, an ISBN-13,
  // a source or a publisher behind.
  for (auto cleared : {std::optional<std::string>(""), std::optional<std::string>()}) {
    MetadataEdit edit;
    edit.isbn = cleared;
    Book b = withMetadata(sampleBook(), edit);
    EXPECT_FALSE(b.isbn);
    EXPECT_FALSE(b.isbn13);
    EXPECT_FALSE(b.isbnSource);
    EXPECT_FALSE(b.publisher);
  }

  MetadataEdit authorRemoved;
  // An author set to an empty optional is removed, while a field the edit never sets stays as it
  // was. Because the ISBN is not touched here, its "lookup" source survives.
  authorRemoved.author = std::optional<std::string>();
  authorRemoved.title = "New";
  Book c = withMetadata(sampleBook(), authorRemoved);
  EXPECT_FALSE(c.author);
  EXPECT_EQ(c.title, "New");
  EXPECT_EQ(c.isbnSource, "lookup");
}

TEST(Book, PureHelpers) {
  Book book = sampleBook();
  EXPECT_FALSE(isBookInteractive(&book));  // Russian is read-only
  book.language = "fr";
  EXPECT_TRUE(isBookInteractive(&book));
  EXPECT_TRUE(isBookInteractive(nullptr));  // a missing book counts as German
  EXPECT_EQ(getBookLanguage(nullptr), "de");
  EXPECT_EQ(getBookTitle(nullptr), "");
  EXPECT_EQ(resolveBookTitle(std::nullopt, &book), "Old");
  EXPECT_EQ(resolveBookTitle("Override", &book), "Override");
  EXPECT_TRUE(isBookDisabled("processing"));
  EXPECT_TRUE(isBookDisabled("error"));
  EXPECT_FALSE(isBookDisabled("ready"));
  EXPECT_FALSE(isBookDisabled(std::nullopt));
  EXPECT_TRUE(shouldShowBookmark(0.1, "ready"));
  EXPECT_FALSE(shouldShowBookmark(0.1, "processing"));
  EXPECT_FALSE(shouldShowBookmark(0, std::nullopt));
  // The ISBN-13 is shown when there is one. Once it is reset, the plain "123" is shown.
  EXPECT_EQ(getDisplayIsbn(book), "9780000000123");
  book.isbn13.reset();
  EXPECT_EQ(getDisplayIsbn(book), "123");
  // A default Book gives empty strings and no subjects rather than failing. A set year is shown as
  // its decimal text, so 1900 gives "1900".
  auto bibliography = getBibliographyDisplay(Book{});
  EXPECT_EQ(bibliography.publisher, "");
  EXPECT_EQ(bibliography.year, "");
  EXPECT_TRUE(bibliography.subjects.empty());
  EXPECT_EQ(getBibliographyDisplay(sampleBook()).year, "1900");
}

TEST(Book, TocJsonRoundTrip) {
  // The second entry has no offset, so its JSON object leaves out "charOffset". nlohmann::json
  // keeps object keys sorted, which fixes the order in the dump.
  std::vector<BookTocEntry> toc{{1, "One", 0}, {2, "Two", std::nullopt}};
  auto json = tocToJson(toc);
  EXPECT_EQ(json.dump(), R"([{"charOffset":0,"level":1,"title":"One"},{"level":2,"title":"Two"}])");
  auto back = tocFromJson(json);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, toc);
  // An entry that gives only a title, with no level, fails to parse.
  EXPECT_FALSE(tocFromJson(nlohmann::json::parse(R"([{"title":"x"}])")).ok());
}

}  // namespace
}  // namespace orlavin
