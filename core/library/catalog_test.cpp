// The catalogue against a loopback server: cover lookups at Open Library and adding a
// catalogue book through the cloud pipeline.

#include <gtest/gtest.h>

#include "core/base/test_dir.h"
#include "core/library/bookshelf.h"
#include "core/library/catalog.h"
#include "core/library/cover_resolver.h"
#include "core/net/test_harness.h"

namespace orlavin::library {
namespace {

using net::testing::ClientHarness;

// A Gutenberg-sourced book whose title has an accented letter, so the tests can check that
// non-ASCII text survives query building and upload.
api::CatalogBook gutenbergBook(std::string id, std::string number) {
  api::CatalogBook book;
  book.id = std::move(id);
  book.title = "Les Misérables";
  book.authors = {{"Hugo, Victor"}};
  book.formats.txt = "txt";
  book.source = "gutenberg";
  book.sourceId = std::move(number);
  return book;
}

class CatalogTest : public ::testing::Test {
 protected:
  // Points cloud paths at the loopback server. endpoints() routes Open Library searches there too,
  // while the covers origin is only used to build addresses.
  void SetUp() override { h.registry.setApiOrigin(h.server.origin()); }
  OpenLibraryEndpoints endpoints() const { return {h.server.origin(), "https://covers.example"}; }

  ClientHarness h;
};

// Traces the query rule. Source gutenberg with number 135 gives the id query. Another source falls
// back to quoted title and first author, then title alone, and an empty title gives nothing.
TEST(OpenLibraryQuery, GutenbergNumberFirstThenTitleAndAuthor) {
  api::CatalogBook book = gutenbergBook("g135", "135");
  EXPECT_EQ(openLibraryQuery(book), "id_project_gutenberg:135");
  book.source = "other";
  EXPECT_EQ(openLibraryQuery(book), "title:\"Les Misérables\" author:\"Hugo, Victor\"");
  book.authors.clear();
  EXPECT_EQ(openLibraryQuery(book), "title:\"Les Misérables\"");
  book.title.clear();
  EXPECT_EQ(openLibraryQuery(book), std::nullopt);
}

// Only the first doc counts. A cover_i in the second doc, a string or fractional cover_i, a
// non-array docs, a non-object reply and unparsable or empty text all give nothing.
TEST(CoverFromSearchReply, OnlyAFirstResultWithACoverIdGivesAnAddress) {
  const std::string covers = "https://covers.example";
  EXPECT_EQ(coverFromSearchReply(R"({"docs":[{"cover_i":12345,"key":"/works/1"}]})", covers),
            "https://covers.example/b/id/12345-M.jpg");
  for (const char* reply : {R"({"docs":[{"key":"/works/1"},{"cover_i":1}]})", R"({"docs":[]})", R"({"docs":{}})",
                            R"({"docs":[{"cover_i":"12"}]})", R"({"docs":[{"cover_i":1.5}]})", "[1]", "not json", ""})
    EXPECT_EQ(coverFromSearchReply(reply, covers), std::nullopt) << reply;
}

// Two resolves of one book send a single request, because the second is answered from the cache.
TEST_F(CatalogTest, OpenLibraryIsAskedOncePerCatalogueBookWithoutCredentials) {
  h.registry.setApiOrigin("http://127.0.0.1:1");  // Open Library is not the cloud
  h.server.reply("GET", "/search.json", 200, R"({"docs":[{"cover_i":777}]})");
  OpenLibraryCoverResolver resolver(h.client, endpoints());
  const api::CatalogBook book = gutenbergBook("g135", "135");
  EXPECT_EQ(h.run(resolver.resolve(book)), "https://covers.example/b/id/777-M.jpg");
  EXPECT_EQ(h.run(resolver.resolve(book)), "https://covers.example/b/id/777-M.jpg");
  const auto requests = h.server.requests();
  ASSERT_EQ(requests.size(), 1u);
  // The query is percent-encoded: ':' becomes %3A and ',' becomes %2C.
  EXPECT_EQ(requests[0].query, "q=id_project_gutenberg%3A135&fields=cover_i%2Ccover_edition_key%2Ckey&limit=1");
  EXPECT_FALSE(requests[0].header("Authorization"));
  // Neither the session header nor the source header reaches the outside search host.
  EXPECT_FALSE(requests[0].header("X-Orlavin-Source"));
}

// With capacity 2 and every search failing with 500, no-cover answers are cached too, and
// insertion-order eviction decides which ids are asked again.
TEST_F(CatalogTest, NoCoverIsRememberedAndTheOldestEntryLeavesAFullCache) {
  h.server.reply("GET", "/search.json", 500, "{}");
  OpenLibraryCoverResolver resolver(h.client, endpoints(), 2);
  for (const char* id : {"a", "b", "a", "c", "b", "a"}) EXPECT_EQ(h.run(resolver.resolve(gutenbergBook(id, "1"))), std::nullopt);
  // a, b asked; a cached; c drops a; b cached; a asked again.
  EXPECT_EQ(resolver.requestsSent(), 4u);
}

// Open Library answers with no docs, so the chain falls through to the catalogue cover. Book g1
// has none and gets nothing, while g2, a fresh id, has one.
TEST_F(CatalogTest, ChainFallsBackToTheCatalogueCoverWhenOpenLibraryHasNone) {
  h.server.reply("GET", "/search.json", 200, R"({"docs":[]})");
  auto chain = createDefaultCoverResolver(h.client, endpoints());
  api::CatalogBook book = gutenbergBook("g1", "1");
  EXPECT_EQ(h.run(chain->resolve(book)), std::nullopt);
  book.id = "g2";
  book.formats.cover = "https://gutenberg.example/cover.jpg";
  auto address = h.run(chain->resolve(book));
  EXPECT_EQ(address, "https://gutenberg.example/cover.jpg");
  // coverSource classifies by prefix, so any address outside the covers origin counts as
  // gutenberg.
  EXPECT_EQ(coverSource(address, endpoints()), "gutenberg");
  EXPECT_EQ(coverSource("https://covers.example/b/id/1-M.jpg", endpoints()), "open-library");
  EXPECT_EQ(coverSource(std::nullopt, endpoints()), "none");
}

// The served text wraps the book between Gutenberg start and end markers inside licence lines.
// Only the body between the markers is sent, under the catalogue title and author, and the upload
// reports language fr.
TEST_F(CatalogTest, AddedBookKeepsTheCatalogueTitleAndAuthorAndLosesTheLicence) {
  h.server.reply("GET", "/api/v1/library/catalog-bytes",
                 {200,
                  "Licence header\n*** START OF THE PROJECT GUTENBERG EBOOK LES MISÉRABLES ***\n"
                  "Tome I. Fantine. Le texte du livre commence ici et il est en français.\n"
                  "*** END OF THE PROJECT GUTENBERG EBOOK LES MISÉRABLES ***\nLicence text",
                  "text/plain"});
  h.server.reply("POST", "/api/v1/users/me/books", 200, R"({"book":{"id":"b-42"}})");
  // No user-id function is given; this path only needs the cloud create request.
  CloudLibraryBackend backend(h.client, nullptr);
  EXPECT_EQ(h.run(addCatalogToLibrary(h.client, backend, gutenbergBook("g135", "135"))), "b-42");
  const auto sent = nlohmann::json::parse(h.server.last().body);
  EXPECT_EQ(sent["title"], "Les Misérables");
  EXPECT_EQ(sent["author"], "Hugo, Victor");
  EXPECT_EQ(sent["text"], "Tome I. Fantine. Le texte du livre commence ici et il est en français.");
  EXPECT_EQ(sent["language"], "fr");
}

// A 404 for the text, and then a 409 for the upload, each end in nothing rather than an error.
TEST_F(CatalogTest, MissingTextOrRefusedUploadGivesNothing) {
  CloudLibraryBackend backend(h.client, nullptr);
  h.server.reply("GET", "/api/v1/library/catalog-bytes", 404, "{}");
  EXPECT_EQ(h.run(addCatalogToLibrary(h.client, backend, gutenbergBook("g1", "1"))), std::nullopt);
  h.server.reply("GET", "/api/v1/library/catalog-bytes", {200, "Some text of the book.", "text/plain"});
  h.server.reply("POST", "/api/v1/users/me/books", 409, R"({"error":"duplicate"})");
  EXPECT_EQ(h.run(addCatalogToLibrary(h.client, backend, gutenbergBook("g1", "1"))), std::nullopt);
}

// A 200 gives a page with its total, while a 503 gives an ok result holding nothing.
TEST_F(CatalogTest, SearchGivesNothingForAnHttpError) {
  h.server.reply("GET", "/api/v1/books", 200, R"({"hits":[],"totalHits":78000})");
  auto page = h.run(searchCatalog(h.client, "  hugo ", kCatalogPageSize));
  ASSERT_TRUE(page.ok());
  ASSERT_TRUE(*page);
  EXPECT_EQ((*page)->totalHits, 78000);
  // The query arrives trimmed, with pageSize before q.
  EXPECT_EQ(h.server.last().query, "pageSize=40&q=hugo");
  h.server.reply("GET", "/api/v1/books", 503, "{}");
  auto refused = h.run(searchCatalog(h.client, "hugo", kCatalogPageSize));
  ASSERT_TRUE(refused.ok());
  EXPECT_FALSE(*refused);
}

// A title of only spaces is refused before the repository is used, so the server sees no request.
TEST_F(CatalogTest, RenameToSpacesSendsNothing) {
  TestDir dir;
  SqliteHost db(dir.path() / "orlavin.db");
  // A repository on a temporary SQLite database with fixed user u1 and a no-op callback.
  sync::HybridBooksRepository books({db, h.client, [] { return std::optional<std::string>("u1"); }, [] {}});
  EXPECT_FALSE(h.run(renameBook(BooksAccess{books}, "b1", "   ")));
  EXPECT_TRUE(h.server.requests().empty());
}

}  // namespace
}  // namespace orlavin::library
