// Books, shelf queries, covers, progress, bookmarks, notes and preferences over HTTP.

#include <sodium.h>

#include "cloud/tests/cloud_fixture.h"

namespace orlavin::cloud::testing {
namespace {

using CloudLibrary = CloudTest;

// sodium_base64_ENCODED_LEN counts one extra byte for the terminating NUL that sodium_bin2base64
// writes. For the 16-byte cover, that is 24 padded characters plus 1, a 25-byte buffer.
std::string base64(const std::string& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  // Without this, the JSON string would carry a trailing NUL, and the server's base64 decoding
  // would see it as part of the cover.
  out.pop_back();  // the terminating NUL
  return out;
}

// One book is created with every optional field. The test then reads it back in three ways: the
// cover through its URL, the full detail with text and table of contents, and the shelf card after
// progress is saved.
TEST_P(CloudLibrary, CreatedBookComesBackWithTextTocCoverAndProgress) {
  auto user = registerUser();
  // The length is passed explicitly because the bytes contain NULs; the const char* constructor
  // would stop at the first one.
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  Json toc = Json::array({Json{{"level", 1}, {"title", "Chapter 1"}, {"charOffset", 0}},
                          Json{{"level", 1}, {"title", "Chapter 2"}, {"charOffset", 12}}});
  std::string text = "Erstes Kapitel. Zweites Kapitel: Ärger über Öl.";
  // The title has leading and trailing blanks and the ISBN has hyphens; the checks below expect
  // the trimmed title and the bare 13-digit isbn13.
  auto created = call("POST", "/api/v1/users/me/books",
                      Json{{"action", "create"}, {"title", "  Mein Buch "}, {"author", "Autorin"}, {"language", "de"},
                           {"text", text}, {"contentHash", "abc123"}, {"toc", toc}, {"isbn", "978-3-16-148410-0"},
                           {"cover", base64(png)}, {"coverMime", "image/png"}, {"coverExt", "png"}},
                      user.token);
  ASSERT_EQ(created.status, 201) << created.text;
  const Json& book = created.body["book"];
  const std::string id = book["id"];
  EXPECT_EQ(book["title"], "Mein Buch");
  EXPECT_EQ(book["status"], "ready");
  EXPECT_EQ(book["isbn13"], "9783161484100");
  // The cover is reached only through the coverUrl that the reply supplies, so the test does not
  // depend on how that URL is built.
  ASSERT_TRUE(book["coverUrl"].is_string());

  auto coverReply = call("GET", book["coverUrl"].get<std::string>(), std::nullopt, user.token);
  EXPECT_EQ(coverReply.status, 200);
  EXPECT_EQ(coverReply.contentType, "image/png");
  // The text is compared as bytes, including the embedded NULs, so the cover must come back
  // unaltered.
  EXPECT_EQ(coverReply.text, png);
  // The same URL without a token answers 401, so covers need a session like every other book
  // route.
  EXPECT_EQ(call("GET", book["coverUrl"].get<std::string>()).status, 401);

  auto detail = call("GET", "/api/v1/users/me/books?id=" + id, std::nullopt, user.token);
  ASSERT_EQ(detail.status, 200);
  // Only the detail reply carries the book text; the shelf card below must not carry it.
  EXPECT_EQ(detail.body["book"]["content"], text);
  EXPECT_EQ(detail.body["book"]["contentHash"], "abc123");
  EXPECT_EQ(detail.body["toc"], toc);
  // Before the first saveProgress, progress is null rather than an object with zero values.
  EXPECT_TRUE(detail.body["progress"].is_null());
  EXPECT_TRUE(detail.body["book"].contains("isbnSource"));

  // The ratio 0.5 is stored together with the anchor text and rawStart 16.
  ASSERT_EQ(call("PUT", "/api/v1/users/me/books",
                 Json{{"action", "saveProgress"}, {"bookId", id}, {"anchorText", "Zweites Kapitel"}, {"progress", 0.5}, {"rawStart", 16}},
                 user.token).status, 200);
  auto touched = call("GET", "/api/v1/users/me/books?id=" + id + "&touch=1", std::nullopt, user.token);
  // The detail's progress object holds only the anchor text and rawStart; the 0.5 ratio shows up
  // as progressRatio on the shelf card instead.
  EXPECT_EQ(touched.body["progress"], (Json{{"anchorText", "Zweites Kapitel"}, {"rawStart", 16}}));
  auto shelf = call("GET", "/api/v1/users/me/books?page=1&pageSize=20&sort=recent", std::nullopt, user.token);
  ASSERT_EQ(shelf.body["books"].size(), 1u);
  EXPECT_DOUBLE_EQ(shelf.body["books"][0]["progressRatio"].get<double>(), 0.5);
  EXPECT_EQ(shelf.body["books"][0]["rawStart"], 16);
  // After the saved progress and the touch=1 read, the card has a lastReadAt string instead of
  // null.
  EXPECT_TRUE(shelf.body["books"][0]["lastReadAt"].is_string());
  EXPECT_FALSE(shelf.body["books"][0].contains("content"));
}

// A table of refused writes, each with its expected status and an error field. The test then
// confirms that nothing was left behind, checks that a valid metadata update is converted and
// stored, and finally deletes a book and reuses its ISBN.
TEST_P(CloudLibrary, BookWritesRefuseBadInputAndDuplicateIsbn) {
  auto user = registerUser();
  // The first book holds a 10-digit ISBN; the first case gives the same ISBN as 13 digits and
  // expects 409, so both forms count as one ISBN.
  std::string first = createBook(user, "First", "en", Json{{"isbn", "0-306-40615-2"}});
  std::string second = createBook(user, "Second");
  struct Case {
    const char* name;
    const char* method;
    Json body;
    int status;
  };
  // The statuses split into three groups: 400 for bad input, 409 for an ISBN clash and 404 for an
  // unknown book id.
  const Case cases[] = {
      {"same ISBN as 13 digits", "POST", Json{{"action", "create"}, {"title", "Copy"}, {"text", "t"}, {"isbn", "9780306406157"}}, 409},
      {"empty text", "POST", Json{{"action", "create"}, {"title", "Empty"}, {"text", "   "}}, 400},
      {"text not a string", "POST", Json{{"action", "create"}, {"title", "Bad"}, {"text", 42}}, 400},
      {"bad cover MIME", "POST", Json{{"action", "create"}, {"text", "t"}, {"cover", "AAAA"}, {"coverMime", "text/html"}}, 400},
      {"cover not base64", "POST", Json{{"action", "create"}, {"text", "t"}, {"cover", "!!!"}, {"coverMime", "image/png"}}, 400},
      {"bad language", "POST", Json{{"action", "create"}, {"text", "t"}, {"language", "English"}}, 400},
      {"unknown action", "PUT", Json{{"action", "explode"}, {"bookId", first}}, 400},
      {"rename to blanks", "PUT", Json{{"action", "rename"}, {"bookId", first}, {"title", "  "}}, 400},
      {"progress above 1", "PUT", Json{{"action", "saveProgress"}, {"bookId", first}, {"progress", 1.5}}, 400},
      {"invalid ISBN", "PUT", Json{{"action", "metadata"}, {"bookId", second}, {"isbn", "12345"}}, 400},
      {"ISBN of the other book", "PUT", Json{{"action", "metadata"}, {"bookId", second}, {"isbn", "9780306406157"}}, 409},
      {"unknown book", "PUT", Json{{"action", "rename"}, {"bookId", "no-such-book"}, {"title", "X"}}, 404},
  };
  for (const auto& c : cases) {
    auto reply = call(c.method, "/api/v1/users/me/books", c.body, user.token);
    EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.text;
    // Every refusal must carry an "error" key, whatever its status.
    EXPECT_TRUE(reply.body.contains("error")) << c.name;
  }
  // Nothing of the refused writes is left behind.
  EXPECT_EQ(call("GET", "/api/v1/users/me/books", std::nullopt, user.token).body["total"], 2);

  // Hyphens and a trailing blank do not hide that this is the first book's ISBN, so the whole
  // metadata write is refused with 409.
  ASSERT_EQ(call("PUT", "/api/v1/users/me/books", Json{{"action", "metadata"}, {"bookId", second}, {"author", "Someone"}, {"language", "fr"}, {"isbn", "978-0-306-40615-7 "}}, user.token).status, 409);
  auto metadata = call("PUT", "/api/v1/users/me/books", Json{{"action", "metadata"}, {"bookId", second}, {"author", "Someone"}, {"language", "fr"}, {"isbn", "3-16-148410-1"}}, user.token);
  EXPECT_EQ(metadata.status, 400);  // wrong check digit (X is right)
  // A valid 10-digit ISBN is stored in its 13-digit form, 9780198534532. The author and language
  // sent in the same write are stored too, and isbnSource reads "manual".
  metadata = call("PUT", "/api/v1/users/me/books", Json{{"action", "metadata"}, {"bookId", second}, {"author", "Someone"}, {"language", "fr"}, {"isbn", "0-19-853453-1"}}, user.token);
  ASSERT_EQ(metadata.status, 200) << metadata.text;
  auto detail = call("GET", "/api/v1/users/me/books?id=" + second, std::nullopt, user.token);
  EXPECT_EQ(detail.body["book"]["author"], "Someone");
  EXPECT_EQ(detail.body["book"]["language"], "fr");
  EXPECT_EQ(detail.body["book"]["isbn13"], "9780198534532");
  EXPECT_EQ(detail.body["book"]["isbnSource"], "manual");
  ASSERT_EQ(call("PUT", "/api/v1/users/me/books", Json{{"action", "rename"}, {"bookId", second}, {"title", "Renamed"}}, user.token).status, 200);
  EXPECT_EQ(call("GET", "/api/v1/users/me/books?id=" + second, std::nullopt, user.token).body["book"]["title"], "Renamed");

  // Delete answers 204. Afterwards both a read and a second delete of the same id answer 404.
  EXPECT_EQ(call("DELETE", "/api/v1/users/me/books?id=" + first, std::nullopt, user.token).status, 204);
  EXPECT_EQ(call("GET", "/api/v1/users/me/books?id=" + first, std::nullopt, user.token).status, 404);
  EXPECT_EQ(call("DELETE", "/api/v1/users/me/books?id=" + first, std::nullopt, user.token).status, 404);
  // The ISBN is free again once its book is gone.
  createBook(user, "Again", "en", Json{{"isbn", "0306406152"}});
}

// Four books in three languages get two saved progress values. The test then runs one table of
// shelf queries covering sort order, case-insensitive search, language filter and paging. Another
// user's book must never appear. languageCounts and bad parameters are checked last.
TEST_P(CloudLibrary, ShelfSortsFiltersPagesAndCountsLanguages) {
  auto user = registerUser();
  std::string zebra = createBook(user, "Zebra Tales", "en", Json{{"author", "Anna Writer"}});
  std::string apple = createBook(user, "apple stories", "de");
  std::string mango = createBook(user, "Mango", "de", Json{{"author", "Bob Writer"}});
  std::string ulysses = createBook(user, "Über alles", "fr");
  // Progress 0.9 for Mango and 0.2 for apple fix the order of the first two entries under
  // sort=progress; the two books without progress follow.
  ASSERT_EQ(call("PUT", "/api/v1/users/me/books", Json{{"action", "saveProgress"}, {"bookId", mango}, {"progress", 0.9}}, user.token).status, 200);
  ASSERT_EQ(call("PUT", "/api/v1/users/me/books", Json{{"action", "saveProgress"}, {"bookId", apple}, {"progress", 0.2}}, user.token).status, 200);
  // Reading times a second apart and after every creation, so "recent" has no ties.
  ASSERT_TRUE(db().execute("UPDATE books SET last_read_at = ? WHERE id = ?", {isoDaysFromNow(1.0 / 86400), mango}).ok());
  // Apple is set two seconds ahead and Mango one second ahead, so apple is the most recent and
  // comes first under sort=recent.
  ASSERT_TRUE(db().execute("UPDATE books SET last_read_at = ? WHERE id = ?", {isoDaysFromNow(2.0 / 86400), apple}).ok());
  auto other = registerUser("other");
  // This book's title contains "Apple". It must not raise the q=APPLE total above 1.
  createBook(other, "Apple of the other user", "en");

  struct Case {
    std::string query;
    std::vector<std::string> titles;
    int total;
  };
  // The expected titles show the rules. Title order ignores case, so "apple stories" precedes
  // "Mango", and "Über" sorts between M and Z. q matches authors as well as titles, and also
  // non-ASCII text in another case (%C3%BC is ü). %25 is a literal percent sign that matches
  // nothing. Page 2 of size 3 holds only the fourth title, while total stays 4.
  const Case cases[] = {
      {"sort=title", {"apple stories", "Mango", "Über alles", "Zebra Tales"}, 4},
      {"sort=progress", {"Mango", "apple stories", "Über alles", "Zebra Tales"}, 4},
      {"sort=recent", {"apple stories", "Mango", "Über alles", "Zebra Tales"}, 4},
      {"sort=title&q=APPLE", {"apple stories"}, 1},
      {"sort=title&q=writer", {"Mango", "Zebra Tales"}, 2},
      {"sort=title&q=%C3%BCber", {"Über alles"}, 1},
      {"sort=title&q=100%25", {}, 0},
      {"sort=title&lang=de", {"apple stories", "Mango"}, 2},
      {"sort=title&lang=all", {"apple stories", "Mango", "Über alles", "Zebra Tales"}, 4},
      {"sort=title&page=2&pageSize=3", {"Zebra Tales"}, 4},
      {"sort=title&q=writer&lang=en", {"Zebra Tales"}, 1},
  };
  for (const auto& c : cases) {
    auto reply = call("GET", "/api/v1/users/me/books?" + c.query, std::nullopt, user.token);
    ASSERT_EQ(reply.status, 200) << c.query << ": " << reply.text;
    std::vector<std::string> titles;
    for (const auto& b : reply.body["books"]) titles.push_back(b["title"]);
    // Only the first two are fixed for sort=recent; the books with no reading time have no defined
    // order among themselves.
    if (c.query == "sort=recent") {
      // The two books with saved progress were read last, the most recent first.
      ASSERT_EQ(titles.size(), 4u);
      EXPECT_EQ(titles[0], "apple stories");
      EXPECT_EQ(titles[1], "Mango");
    } else {
      EXPECT_EQ(titles, c.titles) << c.query;
    }
    // total counts every match of the filters, not only the rows on this page.
    EXPECT_EQ(reply.body["total"], c.total) << c.query;
  }
  auto counted = call("GET", "/api/v1/users/me/books?sort=title&lang=fr", std::nullopt, user.token);
  // With lang=fr the counts still cover all three languages, so the language filter does not
  // narrow languageCounts. Entries come in language-code order.
  EXPECT_EQ(counted.body["languageCounts"],
            Json::parse(R"([{"language":"de","count":2},{"language":"en","count":1},{"language":"fr","count":1}])"));
  auto searched = call("GET", "/api/v1/users/me/books?q=writer", std::nullopt, user.token);
  // The q filter does narrow the counts: only the de and en books by a "Writer" are counted.
  EXPECT_EQ(searched.body["languageCounts"], Json::parse(R"([{"language":"de","count":1},{"language":"en","count":1}])"));

  // Unknown sort keys, page 0, an oversized pageSize and non-numeric paging are all refused with
  // 400.
  for (const char* bad : {"sort=size", "page=0", "pageSize=100000", "page=abc"})
    EXPECT_EQ(call("GET", std::string("/api/v1/users/me/books?") + bad, std::nullopt, user.token).status, 400) << bad;
  (void)zebra;
  (void)ulysses;
}

// Bookmarks are created with and without a text position, listed and deleted. Notes go through
// create, a partial update and delete. Finally, deleting the book must take its remaining notes
// and bookmarks with it.
TEST_P(CloudLibrary, BookmarksAndNotesOfABook) {
  auto user = registerUser();
  std::string book = createBook(user, "Annotated");
  auto plain = call("POST", "/api/v1/books/" + book + "/bookmarks", Json{{"page", 4}, {"label", "Page 4"}}, user.token);
  ASSERT_EQ(plain.status, 201) << plain.text;
  // When no rawStart is sent, it is stored as null rather than 0.
  EXPECT_TRUE(plain.body["bookmark"]["rawStart"].is_null());
  auto full = call("POST", "/api/v1/books/" + book + "/bookmarks",
                   Json{{"page", 9}, {"label", ""}, {"anchorText", "It was"}, {"rawStart", 120}}, user.token);
  ASSERT_EQ(full.status, 201);
  EXPECT_EQ(full.body["bookmark"]["rawStart"], 120);
  EXPECT_EQ(full.body["bookmark"]["bookId"], book);
  EXPECT_EQ(call("POST", "/api/v1/books/" + book + "/bookmarks", Json{{"label", "no page"}}, user.token).status, 400);
  auto list = call("GET", "/api/v1/books/" + book + "/bookmarks", std::nullopt, user.token);
  ASSERT_EQ(list.body["bookmarks"].size(), 2u);
  // Bookmarks are deleted by their own id, on a route outside the book's path.
  EXPECT_EQ(call("DELETE", "/api/v1/bookmarks/" + plain.body["bookmark"]["id"].get<std::string>(), std::nullopt, user.token).status, 204);
  EXPECT_EQ(call("GET", "/api/v1/books/" + book + "/bookmarks", std::nullopt, user.token).body["bookmarks"].size(), 1u);

  auto note = call("POST", "/api/v1/notes",
                   Json{{"bookId", book}, {"page", 2}, {"highlightedText", "two sentences"}, {"title", ""}, {"note", "why two?"},
                        {"color", "green"}, {"startOffset", 20}, {"endOffset", 33}},
                   user.token);
  ASSERT_EQ(note.status, 201) << note.text;
  const std::string noteId = note.body["note"]["id"];
  EXPECT_EQ(note.body["note"]["endOffset"], 33);
  // A start offset beyond the end offset, 5 > 2, is refused with 400.
  EXPECT_EQ(call("POST", "/api/v1/notes", Json{{"bookId", book}, {"startOffset", 5}, {"endOffset", 2}}, user.token).status, 400);
  auto updated = call("PUT", "/api/v1/notes/" + noteId, Json{{"note", "because"}}, user.token);
  ASSERT_EQ(updated.status, 200);
  EXPECT_EQ(updated.body["note"]["note"], "because");
  // The PUT sent only "note", and the color stays green, so fields left out of an update keep
  // their values.
  EXPECT_EQ(updated.body["note"]["color"], "green");
  // The timestamps are compared as strings, which follows time order only while both use the same
  // fixed-width format.
  EXPECT_GE(updated.body["note"]["updatedAt"].get<std::string>(), updated.body["note"]["createdAt"].get<std::string>());
  auto notes = call("GET", "/api/v1/books/" + book + "/notes", std::nullopt, user.token);
  ASSERT_EQ(notes.body["notes"].size(), 1u);
  EXPECT_EQ(notes.body["notes"][0]["highlightedText"], "two sentences");
  EXPECT_EQ(call("DELETE", "/api/v1/notes/" + noteId, std::nullopt, user.token).status, 204);
  // Updating a deleted note answers 404.
  EXPECT_EQ(call("PUT", "/api/v1/notes/" + noteId, Json{{"note", "x"}}, user.token).status, 404);

  // Deleting the book removes its bookmarks and notes.
  ASSERT_EQ(call("POST", "/api/v1/notes", Json{{"bookId", book}, {"highlightedText", "h"}}, user.token).status, 201);
  ASSERT_EQ(call("DELETE", "/api/v1/users/me/books?id=" + book, std::nullopt, user.token).status, 204);
  // totalAll 0 shows that the note created just before the book was deleted went with it.
  EXPECT_EQ(call("GET", "/api/v1/notes", std::nullopt, user.token).body["totalAll"], 0);
  // The bookmarks route answers 404 for a book that no longer exists, rather than an empty list.
  EXPECT_EQ(call("GET", "/api/v1/books/" + book + "/bookmarks", std::nullopt, user.token).status, 404);
}

// Four notes in two books, two languages and four ages are listed with time, text, language and
// paging filters. totalAll always reports every note of the user, whatever the filters.
TEST_P(CloudLibrary, AllNotesFilterByTimeTextAndLanguage) {
  auto user = registerUser();
  std::string english = createBook(user, "English Book", "en");
  std::string german = createBook(user, "Deutsches Buch", "de");
  // The API stamps each note with the current time, so the lambda moves created_at back ageDays
  // days directly in the database.
  auto addNote = [&](const std::string& book, const std::string& text, double ageDays) {
    auto reply = call("POST", "/api/v1/notes", Json{{"bookId", book}, {"page", 1}, {"highlightedText", text}, {"note", ""}, {"color", "blue"}}, user.token);
    EXPECT_EQ(reply.status, 201);
    std::string id = reply.body["note"]["id"];
    EXPECT_TRUE(db().execute("UPDATE notes SET created_at = ? WHERE id = ?", {isoDaysFromNow(-ageDays), id}).ok());
  };
  // The ages are 1, 40, 3 and 400 days; the newest-first order is fresh english, frisch, old
  // english, uralt.
  addNote(english, "fresh english", 1);
  addNote(english, "old english", 40);
  addNote(german, "frisch", 3);
  addNote(german, "uralt", 400);

  struct Case {
    std::string query;
    std::vector<std::string> texts;
    int total;
  };
  // Week and month both hold the 1- and 3-day notes, quarter adds the 40-day note, and the 400-day
  // note falls outside a year. q also matches the book title, so "deutsches" finds both German
  // notes.
  const Case cases[] = {
      {"page=1&pageSize=10&time=all", {"fresh english", "frisch", "old english", "uralt"}, 4},
      {"time=week", {"fresh english", "frisch"}, 2},
      {"time=month", {"fresh english", "frisch"}, 2},
      {"time=quarter", {"fresh english", "frisch", "old english"}, 3},
      {"time=year&lang=de", {"frisch"}, 1},
      {"q=ENGLISH", {"fresh english", "old english"}, 2},
      {"q=deutsches", {"frisch", "uralt"}, 2},
      {"page=2&pageSize=3", {"uralt"}, 4},
  };
  for (const auto& c : cases) {
    auto reply = call("GET", "/api/v1/notes?" + c.query, std::nullopt, user.token);
    ASSERT_EQ(reply.status, 200) << c.query << reply.text;
    std::vector<std::string> texts;
    for (const auto& n : reply.body["notes"]) texts.push_back(n["highlightedText"]);
    EXPECT_EQ(texts, c.texts) << c.query;
    EXPECT_EQ(reply.body["total"], c.total) << c.query;
    EXPECT_EQ(reply.body["totalAll"], 4) << c.query;
  }
  auto withBook = call("GET", "/api/v1/notes?time=week&lang=de", std::nullopt, user.token);
  EXPECT_EQ(withBook.body["notes"][0]["bookTitle"], "Deutsches Buch");
  EXPECT_EQ(withBook.body["notes"][0]["bookLanguage"], "de");
  // Within the week there is one note per language. The counts follow the time filter but ignore
  // lang=de; otherwise en would be missing.
  EXPECT_EQ(withBook.body["languageCounts"], Json::parse(R"([{"language":"de","count":1},{"language":"en","count":1}])"));
  // Time windows outside the known set are refused with 400.
  EXPECT_EQ(call("GET", "/api/v1/notes?time=decade", std::nullopt, user.token).status, 400);
  EXPECT_EQ(call("GET", "/api/v1/notes/summary", std::nullopt, user.token).body["total"], 4);
}

// Global reading preferences are stored and overwritten as a JSON object. Per-book settings start
// empty, come with the book's id, title and language, and appear on the shelf card only in part.
// Deleting the settings removes them from both places.
TEST_P(CloudLibrary, ReadingPreferencesAndBookSettings) {
  auto user = registerUser();
  std::string book = createBook(user, "Styled", "fr");
  // When nothing is stored, the reply is an empty prefs object rather than null or 404.
  EXPECT_EQ(call("GET", "/api/v1/preferences/reading", std::nullopt, user.token).body, Json::parse(R"({"prefs":{}})"));
  Json prefs{{"fontSize", 21}, {"fontFamily", "serif"}, {"lineHeight", 1.6}};
  auto stored = call("PUT", "/api/v1/preferences/reading", prefs, user.token);
  ASSERT_EQ(stored.status, 200);
  EXPECT_EQ(stored.body["prefs"], prefs);
  prefs["fontSize"] = 23;
  ASSERT_EQ(call("PUT", "/api/v1/preferences/reading", prefs, user.token).status, 200);
  // The second PUT's fontSize of 23 is what reads back, so a later write overwrites the stored
  // value.
  EXPECT_EQ(call("GET", "/api/v1/preferences/reading", std::nullopt, user.token).body["prefs"], prefs);
  // callRaw sends the body as raw text. A JSON array is valid JSON but not an object, and it is
  // refused.
  EXPECT_EQ(callRaw("PUT", "/api/v1/preferences/reading", "[1,2]", user.token).status, 400);

  auto empty = call("GET", "/api/v1/books/" + book + "/settings", std::nullopt, user.token);
  ASSERT_EQ(empty.status, 200);
  EXPECT_EQ(empty.body, (Json{{"prefs", Json::object()}, {"book", Json{{"id", book}, {"title", "Styled"}, {"language", "fr"}}}}));
  ASSERT_EQ(call("PUT", "/api/v1/books/" + book + "/settings", Json{{"fontSize", 30}}, user.token).status, 200);
  EXPECT_EQ(call("GET", "/api/v1/books/" + book + "/settings", std::nullopt, user.token).body["prefs"], (Json{{"fontSize", 30}}));
  // The shelf card carries the book's appearance settings, not its reading size.
  const Json appearance{{"readerBgColorLight", "#f0e0c0"}, {"readerTexture", "cream-paper"}, {"fontPerLanguage", {{"fr", "literata"}}}};
  Json withLook = appearance;
  withLook["fontSize"] = 30;
  // The settings hold the appearance keys plus fontSize 30. The shelf card's prefs must equal the
  // appearance alone, so fontSize is left off the card.
  ASSERT_EQ(call("PUT", "/api/v1/books/" + book + "/settings", withLook, user.token).status, 200);
  auto shelf = call("GET", "/api/v1/users/me/books?page=1&pageSize=10", std::nullopt, user.token);
  ASSERT_EQ(shelf.body["books"].size(), 1u);
  EXPECT_EQ(shelf.body["books"][0]["prefs"], appearance);
  EXPECT_EQ(call("DELETE", "/api/v1/books/" + book + "/settings", std::nullopt, user.token).status, 204);
  EXPECT_EQ(call("GET", "/api/v1/books/" + book + "/settings", std::nullopt, user.token).body["prefs"], Json::object());
  // After the DELETE, the card has no prefs key at all, not an empty object.
  EXPECT_FALSE(call("GET", "/api/v1/users/me/books?page=1&pageSize=10", std::nullopt, user.token).body["books"][0].contains("prefs"));
}

INSTANTIATE_TEST_SUITE_P(Backends, CloudLibrary, ::testing::Values(Backend::Sqlite, Backend::Postgres), backendName);

}  // namespace
}  // namespace orlavin::cloud::testing
