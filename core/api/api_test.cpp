// The cloud API client against a loopback server: what goes on the wire and how each
// operation reads the answer.

#include <gtest/gtest.h>

#include "core/api/auth_api.h"
#include "core/api/bookmarks_api.h"
#include "core/api/books_api.h"
#include "core/api/catalog_api.h"
#include "core/api/client_logs_api.h"
#include "core/api/notes_api.h"
#include "core/api/review_api.h"
#include "core/api/vocabulary_api.h"
#include "core/net/test_harness.h"

namespace orlavin::api {
namespace {

using net::testing::CannedReply;
using net::testing::ClientHarness;
using nlohmann::json;

// Fixture: each test gets a fresh harness holding a loopback server, session and platform fakes,
// and an HTTP client. `http` is declared after `h` so it binds to a client that already exists.
class ApiTest : public ::testing::Test {
 protected:
  ClientHarness h;
  HttpClient& http = h.client;
};

// Canned reply for a signed-in user; the login test splices it after a sessionToken key.
const char* kUser = R"({"user":{"id":"u1","username":"ann","nickname":null,"email":"a@x.org","isGuest":false}})";

TEST_F(ApiTest, ShelfQueryCarriesOptionalKeysOnlyWhenTheyMatter) {
  h.server.reply("GET", "/api/v1/users/me/books", 200, R"({"books":[],"total":0,"languageCounts":[]})");
  struct Case {
    ShelfQuery query;
    std::string expected;
  };
  // ShelfQuery fields in order: page, page size, sort, search text, language.
  const Case cases[] = {
      {{1, 20, "recent", "", "all"}, "page=1&pageSize=20&sort=recent"},
      {{1, 20, "recent", "", std::nullopt}, "page=1&pageSize=20&sort=recent"},
      {{2, 50, "title", "war & peace", "de"}, "page=2&pageSize=50&sort=title&q=war+%26+peace&lang=de"},
      {{1, 20, "progress", "", ""}, "page=1&pageSize=20&sort=progress"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(h.run(books::loadShelf(http, c.query)).ok());
    EXPECT_EQ(h.server.last().query, c.expected);
  }
}

TEST_F(ApiTest, ShelfReplyIsReadIntoRecords) {
  h.server.reply("GET", "/api/v1/users/me/books", 200, R"({"books":[{"id":"b1","userId":"u1","title":"Emma",
    "author":null,"language":"en","createdAt":"2024-01-01T00:00:00Z","coverUrl":null,"progressRatio":0.25,
    "rawStart":120,"lastReadAt":null,"status":"ready"}],"total":1,"languageCounts":[{"language":"en","count":1}]})");
  auto shelf = h.run(books::loadShelf(http, {}));
  ASSERT_TRUE(shelf.ok()) << shelf.error().message;
  ASSERT_EQ(shelf->books.size(), 1u);
  EXPECT_EQ(shelf->books[0].title, "Emma");
  EXPECT_FALSE(shelf->books[0].author);
  EXPECT_EQ(shelf->books[0].progressRatio, 0.25);
  EXPECT_EQ(shelf->books[0].rawStart, 120);
  EXPECT_EQ(shelf->languageCounts, (std::vector<LanguageCount>{{"en", 1}}));
}

TEST_F(ApiTest, DueQueryHasNoQuestionMarkWhenEmpty) {
  h.server.reply("GET", "/api/v1/reviews/due", 200, R"({"entries":[],"count":0})");
  ASSERT_TRUE(h.run(review::fetchDue(http, {})).ok());
  EXPECT_EQ(h.server.last().target, "/api/v1/reviews/due");
  // Fields in order: book id, category, show-all flag; the flag is sent as 1.
  ASSERT_TRUE(h.run(review::fetchDue(http, {"b 1", "noun", true})).ok());
  EXPECT_EQ(h.server.last().target, "/api/v1/reviews/due?bookId=b+1&posCategory=noun&showAll=1");
}

TEST_F(ApiTest, DueFailureShowsTheCloudMessageOrTheStatus) {
  // A JSON reply with an "error" key gives that text as the message, and the status is kept.
  h.server.reply("GET", "/api/v1/reviews/due", 500, R"({"error":"Scheduler offline"})");
  auto withMessage = h.run(review::fetchDue(http, {}));
  ASSERT_FALSE(withMessage.ok());
  EXPECT_EQ(withMessage.error().message, "Scheduler offline");
  EXPECT_EQ(withMessage.error().status, 500);
  // A non-JSON body leaves only the status for the message, "HTTP 502".
  h.server.reply("GET", "/api/v1/reviews/due", CannedReply{502, "Bad gateway", "text/plain"});
  auto bare = h.run(review::fetchDue(http, {}));
  ASSERT_FALSE(bare.ok());
  EXPECT_EQ(bare.error().message, "HTTP 502");
}

TEST_F(ApiTest, BookmarkBodyLeavesOutEmptyLabelEmptyAnchorAndAbsentOffset) {
  h.server.reply("POST", "/api/v1/books/b1/bookmarks", 201,
                 R"({"bookmark":{"id":"m1","bookId":"b1","userId":"u1","page":3,"label":"Ch. 2","anchorText":null,
                     "rawStart":null,"createdAt":"2024-01-01T00:00:00Z"}})");
  // Fields in order: page, label, anchor text, raw start. Empty strings and an absent offset are
  // left out of the body.
  auto created = h.run(bookmarks::create(http, "b1", {3, "Ch. 2", "", std::nullopt}));
  ASSERT_TRUE(created.ok()) << created.error().message;
  EXPECT_EQ(json::parse(h.server.last().body), (json{{"page", 3}, {"label", "Ch. 2"}}));
  EXPECT_EQ(created->id, "m1");
  EXPECT_FALSE(created->anchorText);

  ASSERT_TRUE(h.run(bookmarks::create(http, "b1", {3, "Ch. 2", "It was", 40})).ok());
  EXPECT_EQ(json::parse(h.server.last().body), (json{{"page", 3}, {"label", "Ch. 2"}, {"anchorText", "It was"}, {"rawStart", 40}}));
  ASSERT_TRUE(h.run(bookmarks::create(http, "b1", {1, "", "", std::nullopt})).ok());
  EXPECT_EQ(json::parse(h.server.last().body), (json{{"page", 1}})) << "no label is no label, not an empty one";
}

TEST_F(ApiTest, NoteUpdateSendsOnlyWhatWasGiven) {
  const char* reply = R"({"note":{"id":"n1","userId":"u1","bookId":"b1","page":1,"highlightedText":"h","title":"t",
      "note":"new","color":"yellow","startOffset":1,"endOffset":5,"createdAt":"c","updatedAt":"u"}})";
  h.server.reply("PUT", "/api/v1/notes/n1", 200, reply);
  // Only the note text is given; absent colour and title leave no keys in the PUT body.
  auto updated = h.run(notes::update(http, "n1", {"new", std::nullopt, std::nullopt}));
  ASSERT_TRUE(updated.ok()) << updated.error().message;
  EXPECT_EQ(json::parse(h.server.last().body), (json{{"note", "new"}}));
  EXPECT_EQ(updated->endOffset, 5);
  ASSERT_TRUE(h.run(notes::update(http, "n1", {"new", "blue", "T"})).ok());
  EXPECT_EQ(json::parse(h.server.last().body), (json{{"note", "new"}, {"color", "blue"}, {"title", "T"}}));
}

TEST_F(ApiTest, PathIdentifiersAreEncodedAsUriComponents) {
  h.server.reply("GET", "/api/v1/books/a/b c/bookmarks", 200, R"({"bookmarks":[]})");
  h.server.reply("DELETE", "/api/v1/users/me/books", 204, "");
  ASSERT_TRUE(h.run(bookmarks::listByBook(http, "a/b c")).ok());
  // An id in the path is encoded as a URI component: '/' becomes %2F and a blank %20, unlike the
  // '+' used in query strings.
  EXPECT_EQ(h.server.last().target, "/api/v1/books/a%2Fb%20c/bookmarks");
  ASSERT_TRUE(h.run(books::remove(http, "x&y=1")).ok());
  // books::remove puts the id in the query, where '&' and '=' are encoded so they cannot add keys.
  EXPECT_EQ(h.server.last().target, "/api/v1/users/me/books?id=x%26y%3D1");
}

TEST_F(ApiTest, VocabularyQueriesAndBodies) {
  h.server.reply("GET", "/api/v1/vocabulary", 200, R"({"entries":[],"total":0})");
  ASSERT_TRUE(h.run(vocabulary::listByBook(http, "b1")).ok());
  EXPECT_EQ(h.server.last().query, "bookId=b1");
  ASSERT_TRUE(h.run(vocabulary::listByBook(http, "b1", 2, 30)).ok());
  EXPECT_EQ(h.server.last().query, "bookId=b1&page=2&pageSize=30");
  // Without a query the summary path has no query string at all.
  EXPECT_EQ(vocabulary::summaryPath(std::nullopt), "/api/v1/vocabulary/summary");
  EXPECT_EQ(vocabulary::summaryPath(VocabSummaryQuery{1, 10, "week", "", "all"}),
            "/api/v1/vocabulary/summary?page=1&pageSize=10&time=week");
  EXPECT_EQ(notes::listAllPath(NotesQuery{1, 10, "all", "tea", "fr"}), "/api/v1/notes?page=1&pageSize=10&time=all&q=tea&lang=fr");

  // Fields in order: book id, word, base form, language, page, meaning; optional fields left unset
  // stay out of the body.
  NewVocabularyEntry entry{"b1", "Häuser", "Haus", "de", 4, "houses"};
  EXPECT_EQ(vocabulary::createBody(entry),
            (json{{"bookId", "b1"}, {"word", "Häuser"}, {"baseForm", "Haus"}, {"language", "de"}, {"page", 4}, {"meaning", "houses"}}));
  entry.posCategory = "noun";
  entry.nounInfo = json{{"gender", "n"}};
  entry.rawStart = 17;
  auto body = vocabulary::createBody(entry);
  EXPECT_EQ(body["posCategory"], "noun");
  EXPECT_EQ(body["nounInfo"], (json{{"gender", "n"}}));
  EXPECT_EQ(body["rawStart"], 17);
  EXPECT_FALSE(body.contains("verbTable"));
  EXPECT_FALSE(body.contains("pos"));
}

TEST_F(ApiTest, SignInHandsTheSecretOverBeforeReturning) {
  // kUser + 1 skips the user object's opening brace, so the sessionToken key and the user key form
  // one JSON object.
  h.server.reply("POST", "/api/v1/auth/login", 200, std::string(R"({"sessionToken":"tok-1",)") + (kUser + 1));
  h.server.reply("GET", "/api/v1/auth/me", 200, kUser);
  auto result = h.run(auth::login(http, "ann", "pw"));
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(*result, AuthResult{true});
  // The identity goes to the cloud under "email" even when it is a user name.
  EXPECT_EQ(json::parse(h.server.last().body), (json{{"email", "ann"}, {"password", "pw"}}));
  // The session secret is stored before login returns, so the next request is already signed.
  EXPECT_EQ(h.session->secret, "tok-1");
  auto user = h.run(auth::fetchCurrentUser(http));
  ASSERT_TRUE(user.ok());
  ASSERT_TRUE(user->has_value());
  EXPECT_EQ((*user)->username, "ann");
  // The follow-up request carries the stored secret as a bearer token.
  EXPECT_EQ(h.server.last().header("Authorization"), "Bearer tok-1");
}

TEST_F(ApiTest, RefusedSignInIsAResultNotAFailure) {
  h.server.reply("POST", "/api/v1/auth/login", 401, R"({"error":"Invalid username/e-mail or password"})");
  auto result = h.run(auth::login(http, "ann", "bad"));
  // A 401 is a successful call whose AuthResult says ok false, with the status and raw body kept.
  ASSERT_TRUE(result.ok());
  EXPECT_FALSE(result->ok);
  EXPECT_EQ(result->status, 401);
  EXPECT_EQ(result->body, R"({"error":"Invalid username/e-mail or password"})");
  EXPECT_EQ(json(*result), (json{{"ok", false}, {"status", 401}, {"body", result->body}}));
  // A refused sign-in neither starts a session nor makes the platform navigate anywhere.
  EXPECT_EQ(h.session->established, 0);
  EXPECT_TRUE(h.platform->navigations.empty());
}

TEST_F(ApiTest, SignInWithoutNetworkPassesTheFailureOn) {
  // Port 1 on loopback refuses the connection. The failure is not an HTTP error, so login passes
  // it on instead of turning it into a refusal.
  h.registry.setApiOrigin("http://127.0.0.1:1");
  auto result = h.run(auth::login(http, "ann", "pw"));
  ASSERT_FALSE(result.ok());
  EXPECT_FALSE(net::isHttpError(result.error()));
}

TEST_F(ApiTest, LogoutClearsTheSessionEvenWhenTheCloudFails) {
  // The secret is set before logout so the test can check both the clearing and the header sent.
  h.session->secret = "tok-1";
  h.server.reply("POST", "/api/v1/auth/logout", 500, R"({"error":"down"})");
  auto result = h.run(auth::logout(http));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().status, 500);
  EXPECT_EQ(h.session->cleared, 1);
  EXPECT_FALSE(h.session->secret);
  // The request itself still carried the session, so the cloud can end it.
  EXPECT_EQ(h.server.last().header("Authorization"), "Bearer tok-1");
}

TEST_F(ApiTest, CurrentUserIsNullOnRefusalAndFailsOnServerError) {
  // A 401 means "signed out": an empty optional, not a failure, and no navigation.
  h.server.reply("GET", "/api/v1/auth/me", 401, R"({"error":"Unauthorized"})");
  auto signedOut = h.run(auth::fetchCurrentUser(http));
  ASSERT_TRUE(signedOut.ok());
  EXPECT_FALSE(signedOut->has_value());
  EXPECT_TRUE(h.platform->navigations.empty());

  // A 200 reply without a "user" key also reads as nobody signed in.
  h.server.reply("GET", "/api/v1/auth/me", 200, "{}");
  auto none = h.run(auth::fetchCurrentUser(http));
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->has_value());

  h.server.reply("GET", "/api/v1/auth/me", 500, "oops");
  auto failed = h.run(auth::fetchCurrentUser(http));
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().status, 500);
}

TEST_F(ApiTest, CatalogBytesAreTextOrNothingOrAnHttpError) {
  const std::string path = "/api/v1/library/catalog-bytes";
  // A byte that is not valid UTF-8 is replaced in the returned text, while the valid multi-byte
  // character is kept.
  h.server.reply("GET", path, CannedReply{200, "Caf\xC3\xA9 \xFF!", "text/plain"});
  auto text = h.run(library::fetchCatalogBytes(http, "pg 11"));
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text, std::optional<std::string>("Caf\xC3\xA9 \xEF\xBF\xBD!"));
  EXPECT_EQ(h.server.last().query, "id=pg%2011&format=txt");
  // 403 and 404 mean the catalog has no text for this id: an empty optional, not a failure.
  for (int status : {403, 404}) {
    h.server.reply("GET", path, status, R"({"error":"no"})");
    auto none = h.run(library::fetchCatalogBytes(http, "pg11"));
    ASSERT_TRUE(none.ok()) << status;
    EXPECT_FALSE(none->has_value()) << status;
  }
  h.server.reply("GET", path, 500, "boom");
  auto failed = h.run(library::fetchCatalogBytes(http, "pg11"));
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().status, 500);
  EXPECT_EQ(failed.error().body, "boom");
  // Other statuses fail with the body kept and a message naming the status and full target.
  EXPECT_EQ(failed.error().message, "HTTP 500 from /api/v1/library/catalog-bytes?id=pg11&format=txt");
}

TEST_F(ApiTest, CatalogSearchReturnsNothingOnRefusal) {
  // With no page size given the default 40 is sent.
  EXPECT_EQ(catalog::searchPath({}), "/api/v1/books?pageSize=40");
  EXPECT_EQ(catalog::searchPath({"  ", std::nullopt}), "/api/v1/books");
  EXPECT_EQ(catalog::searchPath({" Jane Austen ", 10}), "/api/v1/books?pageSize=10&q=Jane+Austen");
  // A refused search (503 here) gives an empty optional, not a failure.
  h.server.reply("GET", "/api/v1/books", 503, "");
  auto refused = h.run(catalog::search(http, {"emma"}));
  ASSERT_TRUE(refused.ok());
  EXPECT_FALSE(refused->has_value());
  h.server.reply("GET", "/api/v1/books", 200,
                 R"({"hits":[{"id":"pg158","title":"Emma","authors":[{"name":"Jane Austen"}],"formats":{},"source":"gutenberg","sourceId":"158"}],"totalHits":1})");
  auto found = h.run(catalog::search(http, {"emma"}));
  ASSERT_TRUE(found.ok());
  ASSERT_TRUE(found->has_value());
  EXPECT_EQ((*found)->hits.at(0).authors.at(0).name, "Jane Austen");
  EXPECT_FALSE((*found)->hits.at(0).formats.txt);
}

TEST_F(ApiTest, ReplyOfTheWrongShapeIsAClearError) {
  // The id is a number where a string is expected, so decoding fails with a message that names the
  // path.
  h.server.reply("GET", "/api/v1/books/b1/notes", 200, R"({"notes":[{"id":5}]})");
  auto result = h.run(notes::listByBook(http, "b1"));
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().message.starts_with("Unexpected reply from /api/v1/books/b1/notes: ")) << result.error().message;
}

TEST_F(ApiTest, LogRelaySendsNoSessionHeader) {
  // The secret is set, yet the log relay must not send it.
  h.session->secret = "tok-1";
  h.server.reply("POST", "/api/v1/client-logs", 204, "");
  ASSERT_TRUE(h.run(clientlogs::send(http, ClientLogRecord{"warn", "clientLogger dropped 1 records due to rate limit"})).ok());
  auto sent = h.server.last();
  EXPECT_FALSE(sent.header("Authorization"));
  EXPECT_EQ(json::parse(sent.body), (json{{"level", "warn"}, {"message", "clientLogger dropped 1 records due to rate limit"}}));
}

}  // namespace
}  // namespace orlavin::api
