// Every record of a user's own data is reachable only with that user's session: another
// user's identifiers answer 404 and change nothing; without a session, 401.

#include "cloud/tests/cloud_fixture.h"

namespace orlavin::cloud::testing {
namespace {

using CloudIsolation = CloudTest;

// The owner builds one of every kind of private record: a book with a cover, a bookmark, a note, a
// vocabulary entry and book settings. The intruder then tries each route against those
// identifiers. After that, the test checks that the intruder's own lists stay empty and that every
// owner record still reads back exactly as it was written.
TEST_P(CloudIsolation, AnotherUsersRecordsAreNotFoundAndStayUnchanged) {
  auto owner = registerUser("owner");
  auto intruder = registerUser("intruder");
  // The cover is stored so that the cover route has something to serve; the final owner check
  // expects 200 for it.
  std::string book = createBook(owner, "Private", "de", Json{{"cover", "iVBORw0KGgo="}, {"coverMime", "image/png"}});
  // The bookmark, note and entry ids are read from the owner's create replies and are reused as
  // the intruder's targets in the cases below.
  std::string bookmark = call("POST", "/api/v1/books/" + book + "/bookmarks", Json{{"page", 1}, {"label", "mine"}}, owner.token).body["bookmark"]["id"];
  std::string note = call("POST", "/api/v1/notes", Json{{"bookId", book}, {"highlightedText", "secret passage"}, {"note", "mine"}}, owner.token).body["note"]["id"];
  std::string entry = call("POST", "/api/v1/vocabulary", Json{{"bookId", book}, {"word", "Geheimnis"}, {"language", "de"}, {"page", 1}}, owner.token).body["entry"]["id"];
  // Font size 19 is the value that the final owner check expects; the intruder's PUT of 40 and its
  // DELETE must leave it in place.
  ASSERT_EQ(call("PUT", "/api/v1/books/" + book + "/settings", Json{{"fontSize", 19}}, owner.token).status, 200);
  // With one book of its own, the intruder's shelf total is 1 rather than 0, and its own bookmarks
  // route has a real book to answer for.
  std::string intruderBook = createBook(intruder, "Own", "de");

  // One attempted request; a nullopt body means the call sends no body.
  struct Case {
    const char* method;
    std::string path;
    std::optional<Json> body;
  };
  // Reads, edits and deletes of each record kind, plus creates that would file new records under
  // the owner's book. All of them expect 404, so a foreign identifier answers the same way as an
  // unknown one.
  const Case cases[] = {
      {"GET", "/api/v1/users/me/books?id=" + book, std::nullopt},
      {"GET", "/api/v1/users/me/books?id=" + book + "&touch=1", std::nullopt},
      {"PUT", "/api/v1/users/me/books", Json{{"action", "saveProgress"}, {"bookId", book}, {"progress", 1.0}}},
      {"PUT", "/api/v1/users/me/books", Json{{"action", "rename"}, {"bookId", book}, {"title", "Stolen"}}},
      {"PUT", "/api/v1/users/me/books", Json{{"action", "metadata"}, {"bookId", book}, {"author", "Thief"}}},
      {"POST", "/api/v1/users/me/books", Json{{"action", "saveProgress"}, {"bookId", book}, {"progress", 1.0}}},
      {"DELETE", "/api/v1/users/me/books?id=" + book, std::nullopt},
      {"GET", "/api/v1/books/" + book + "/cover", std::nullopt},
      {"GET", "/api/v1/books/" + book + "/bookmarks", std::nullopt},
      {"POST", "/api/v1/books/" + book + "/bookmarks", Json{{"page", 2}}},
      {"DELETE", "/api/v1/bookmarks/" + bookmark, std::nullopt},
      {"GET", "/api/v1/books/" + book + "/notes", std::nullopt},
      {"POST", "/api/v1/notes", Json{{"bookId", book}, {"highlightedText", "x"}}},
      {"PUT", "/api/v1/notes/" + note, Json{{"note", "defaced"}}},
      {"DELETE", "/api/v1/notes/" + note, std::nullopt},
      {"GET", "/api/v1/vocabulary?bookId=" + book, std::nullopt},
      {"POST", "/api/v1/vocabulary", Json{{"bookId", book}, {"word", "x"}, {"language", "de"}, {"page", 1}}},
      {"PATCH", "/api/v1/vocabulary/" + entry, Json{{"rawStart", 1}}},
      {"DELETE", "/api/v1/vocabulary/" + entry, std::nullopt},
      {"GET", "/api/v1/reviews/due?bookId=" + book, std::nullopt},
      {"POST", "/api/v1/reviews/grades", Json{{"entryId", entry}, {"grade", "know"}}},
      {"GET", "/api/v1/books/" + book + "/settings", std::nullopt},
      {"PUT", "/api/v1/books/" + book + "/settings", Json{{"fontSize", 40}}},
      {"DELETE", "/api/v1/books/" + book + "/settings", std::nullopt},
  };
  // Every case is sent with the intruder's token only.
  for (const auto& c : cases) {
    auto reply = call(c.method, c.path, c.body, intruder.token);
    // EXPECT rather than ASSERT, so one run reports every route that answers wrongly; the message
    // names the method, the path and the reply text.
    EXPECT_EQ(reply.status, 404) << c.method << " " << c.path << ": " << reply.text;
  }

  // The intruder's own lists show nothing of the owner.
  EXPECT_EQ(call("GET", "/api/v1/users/me/books", std::nullopt, intruder.token).body["total"], 1);
  // totalAll is 0, so the refused POST to /notes that named the owner's book filed no note under
  // the intruder either.
  EXPECT_EQ(call("GET", "/api/v1/notes", std::nullopt, intruder.token).body["totalAll"], 0);
  EXPECT_EQ(call("GET", "/api/v1/vocabulary/summary", std::nullopt, intruder.token).body["total"], 0);
  EXPECT_EQ(call("GET", "/api/v1/vocabulary/all", std::nullopt, intruder.token).body["entries"].size(), 0u);
  EXPECT_EQ(call("GET", "/api/v1/reviews/due?showAll=1", std::nullopt, intruder.token).body["count"], 0);
  EXPECT_EQ(call("GET", "/api/v1/reviews/stats", std::nullopt, intruder.token).body["total"], 0);
  EXPECT_EQ(call("GET", "/api/v1/notes/summary", std::nullopt, intruder.token).body["total"], 0);
  // The intruder cannot file records of their own under the owner's book either (checked
  // above), nor attach their own records to it through their own book's routes.
  EXPECT_EQ(call("GET", "/api/v1/books/" + intruderBook + "/bookmarks", std::nullopt, intruder.token).body["bookmarks"].size(), 0u);

  // Everything of the owner is as it was.
  auto detail = call("GET", "/api/v1/users/me/books?id=" + book, std::nullopt, owner.token);
  // Each check below pairs with one attempt above: the title against the rename to "Stolen", and
  // the author against the metadata write of "Thief".
  EXPECT_EQ(detail.body["book"]["title"], "Private");
  EXPECT_TRUE(detail.body["book"]["author"].is_null());
  // Progress stays null despite both saveProgress attempts, the PUT and the POST.
  EXPECT_TRUE(detail.body["progress"].is_null());
  // No reading time was recorded by the intruder's touch=1 read or its progress writes.
  EXPECT_EQ(call("GET", "/api/v1/users/me/books", std::nullopt, owner.token).body["books"][0]["lastReadAt"], nullptr);
  // Still exactly one bookmark: the intruder's POST of page 2 added none, and its DELETE removed
  // none.
  EXPECT_EQ(call("GET", "/api/v1/books/" + book + "/bookmarks", std::nullopt, owner.token).body["bookmarks"].size(), 1u);
  auto notes = call("GET", "/api/v1/books/" + book + "/notes", std::nullopt, owner.token);
  ASSERT_EQ(notes.body["notes"].size(), 1u);
  // The note text is still "mine", not the "defaced" that the intruder's PUT sent.
  EXPECT_EQ(notes.body["notes"][0]["note"], "mine");
  auto vocabulary = call("GET", "/api/v1/vocabulary?bookId=" + book, std::nullopt, owner.token);
  ASSERT_EQ(vocabulary.body["total"], 1);
  // rawStart is still null after the intruder's PATCH of 1.
  EXPECT_TRUE(vocabulary.body["entries"][0]["rawStart"].is_null());
  // reviewCount 0 shows that the intruder's "know" grade was not counted.
  EXPECT_EQ(call("GET", "/api/v1/reviews/due", std::nullopt, owner.token).body["entries"][0]["reviewCount"], 0);
  // The stored 19 survived both the PUT of 40 and the DELETE.
  EXPECT_EQ(call("GET", "/api/v1/books/" + book + "/settings", std::nullopt, owner.token).body["prefs"]["fontSize"], 19);
  EXPECT_EQ(call("GET", "/api/v1/books/" + book + "/cover", std::nullopt, owner.token).status, 200);
}

// Without a token, every private route must answer 401 with the same error text. Routes that take
// an id use the placeholder x, so the session check has to come before any lookup: a missing
// session answers 401, not 404.
TEST_P(CloudIsolation, EveryPrivateEndpointNeedsASession) {
  const std::pair<const char*, const char*> cases[] = {
      {"GET", "/api/v1/auth/me"},
      {"PUT", "/api/v1/auth/me"},
      {"DELETE", "/api/v1/auth/me"},
      {"GET", "/api/v1/users/me/books"},
      {"POST", "/api/v1/users/me/books"},
      {"PUT", "/api/v1/users/me/books"},
      {"DELETE", "/api/v1/users/me/books?id=x"},
      {"GET", "/api/v1/books/x/cover"},
      {"GET", "/api/v1/books/x/bookmarks"},
      {"POST", "/api/v1/books/x/bookmarks"},
      {"DELETE", "/api/v1/bookmarks/x"},
      {"GET", "/api/v1/books/x/notes"},
      {"GET", "/api/v1/notes"},
      {"GET", "/api/v1/notes/summary"},
      {"POST", "/api/v1/notes"},
      {"PUT", "/api/v1/notes/x"},
      {"DELETE", "/api/v1/notes/x"},
      {"GET", "/api/v1/vocabulary?bookId=x"},
      {"POST", "/api/v1/vocabulary"},
      {"PATCH", "/api/v1/vocabulary/x"},
      {"DELETE", "/api/v1/vocabulary/x"},
      {"GET", "/api/v1/vocabulary/summary"},
      {"GET", "/api/v1/vocabulary/all"},
      {"GET", "/api/v1/reviews/due"},
      {"GET", "/api/v1/reviews/stats"},
      {"POST", "/api/v1/reviews/grades"},
      {"GET", "/api/v1/preferences/reading"},
      {"PUT", "/api/v1/preferences/reading"},
      {"GET", "/api/v1/books/x/settings"},
      {"PUT", "/api/v1/books/x/settings"},
      {"DELETE", "/api/v1/books/x/settings"},
      {"GET", "/api/v1/dictionary/entries?word=a&language=de&targetLang=en"},
      {"POST", "/api/v1/dictionary/entries"},
      {"PATCH", "/api/v1/dictionary/entries/forms"},
  };
  for (const auto& [method, path] : cases) {
    // callRaw sends "{}" as the raw body, so routes that need a body fail on the missing session
    // rather than on a missing body.
    auto reply = callRaw(method, path, "{}");
    EXPECT_EQ(reply.status, 401) << method << " " << path;
    // value() returns an empty string when the reply has no "error" key, so a missing key fails
    // this comparison instead of throwing.
    EXPECT_EQ(reply.body.value("error", std::string()), "Not signed in") << method << " " << path;
  }
}

// Each test runs once per backend, SQLite and PostgreSQL; backendName names each instance.
INSTANTIATE_TEST_SUITE_P(Backends, CloudIsolation, ::testing::Values(Backend::Sqlite, Backend::Postgres), backendName);

}  // namespace
}  // namespace orlavin::cloud::testing
