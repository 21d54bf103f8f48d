// One bad request must not harm the next: wrong-typed fields, bodies nested too deeply or too
// large, deep JSON already in the store, and creates retried with the same Idempotency-Key.

#include <atomic>
#include <thread>

#include "cloud/tests/cloud_fixture.h"

namespace orlavin::cloud::testing {
namespace {

using CloudRobustness = CloudTest;

std::string nested(std::size_t depth, const std::string& inner = "") {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

TEST_P(CloudRobustness, WrongTypedFieldIsRefusedAndLeavesTheConnectionClean) {
  auto user = registerUser();
  struct Case {
    const char* name;
    const char* method;
    const char* path;
    std::string body;
    const char* errorPart;
  };
  const Case cases[] = {
      {"number as action", "POST", "/api/v1/users/me/books", R"({"action":1})", "action must be a string"},
      {"list as action", "PUT", "/api/v1/users/me/books", R"({"action":["rename"]})", "action must be a string"},
      {"number as title", "POST", "/api/v1/users/me/books", R"({"action":"create","title":5,"text":"x"})", "title must be a string"},
      {"text as page", "POST", "/api/v1/notes", R"({"bookId":"b","page":"one"})", "page must be an integer"},
      {"object as word", "POST", "/api/v1/vocabulary", R"({"bookId":"b","word":{"a":1}})", "word must be a string"},
      {"number as forms", "PATCH", "/api/v1/dictionary/entries/forms", R"({"word":"w","language":"de","targetLang":"en","forms":[1]})", "forms"},
  };
  for (const auto& c : cases) {
    auto reply = callRaw(c.method, c.path, c.body, user.token);
    EXPECT_EQ(reply.status, 400) << c.name << ": " << reply.text;
    EXPECT_NE(reply.body.value("error", std::string()).find(c.errorPart), std::string::npos) << c.name << ": " << reply.text;
    // The same pooled connection serves the next write: it must not still be in a transaction.
    auto next = call("POST", "/api/v1/auth/register",
                     Json{{"username", std::string("after_") + std::to_string(&c - cases)}, {"email", "after" + std::to_string(&c - cases) + "@example.org"},
                          {"password", "secret12"}});
    EXPECT_EQ(next.status, 201) << c.name << ": " << next.text;
  }
}

TEST_P(CloudRobustness, DeeplyNestedBodiesAreRefusedAndTheServiceKeepsServing) {
  auto user = registerUser();
  std::string book = createBook(user, "Shallow");
  const std::string deep = nested(200'000);
  struct Case {
    const char* name;
    const char* method;
    std::string path;
    std::string body;
  };
  const Case cases[] = {
      {"toc", "POST", "/api/v1/users/me/books", R"({"action":"create","title":"Deep","text":"Some text.","toc":)" + deep + "}"},
      {"verb table", "POST", "/api/v1/vocabulary", R"({"bookId":")" + book + R"(","word":"w","verbTable":)" + deep + "}"},
      {"preferences", "PUT", "/api/v1/preferences/reading", R"({"theme":)" + deep + "}"},
      {"book settings", "PUT", "/api/v1/books/" + book + "/settings", R"({"x":)" + nested(65) + "}"},
      {"client log context", "POST", "/api/v1/client-logs", R"({"level":"info","message":"m","context":)" + nested(5'000) + "}"},
  };
  for (const auto& c : cases) {
    auto reply = callRaw(c.method, c.path, c.body, user.token);
    EXPECT_EQ(reply.status, 400) << c.name << ": " << reply.text.substr(0, 200);
    EXPECT_NE(reply.body.value("error", std::string()).find("nested too deeply"), std::string::npos) << c.name;
  }
  EXPECT_EQ(call("GET", "/api/v1/auth/me", std::nullopt, user.token).status, 200);
  EXPECT_EQ(call("GET", "/api/v1/users/me/books", std::nullopt, user.token).body["total"], 1);
  // 64 levels in all (the body object counts) are accepted.
  auto deepest = callRaw("PUT", "/api/v1/preferences/reading", R"({"x":)" + nested(63) + "}", user.token);
  EXPECT_EQ(deepest.status, 200) << deepest.text.substr(0, 200);
}

TEST_P(CloudRobustness, DeepJsonAlreadyInTheStoreIsReadBackWithoutCrashing) {
  auto user = registerUser();
  std::string book = createBook(user, "Stored");
  ASSERT_EQ(call("POST", "/api/v1/vocabulary", Json{{"bookId", book}, {"word", "w"}, {"page", 1}}, user.token).status, 201);
  ASSERT_EQ(call("PUT", "/api/v1/books/" + book + "/settings", Json{{"fontSize", 20}}, user.token).status, 200);
  const std::string deep = nested(200'000);
  ASSERT_TRUE(db().execute("UPDATE book_texts SET toc = ?", {deep}).ok());
  ASSERT_TRUE(db().execute("UPDATE vocabulary SET verb_table = ?", {deep}).ok());
  ASSERT_TRUE(db().execute("UPDATE book_settings SET prefs = ?", {"{\"a\":" + deep + "}"}).ok());
  ASSERT_TRUE(db().execute("INSERT INTO reading_prefs (user_id, prefs, updated_at) VALUES (?, ?, ?)",
                           {user.id, "{\"a\":" + deep + "}", nowIso()}).ok());

  auto detail = call("GET", "/api/v1/users/me/books?id=" + book, std::nullopt, user.token);
  ASSERT_EQ(detail.status, 200);
  EXPECT_EQ(detail.body["toc"], Json::array());
  auto words = call("GET", "/api/v1/vocabulary?bookId=" + book, std::nullopt, user.token);
  ASSERT_EQ(words.status, 200);
  EXPECT_TRUE(words.body["entries"][0]["verbTable"].is_null());
  EXPECT_EQ(call("GET", "/api/v1/preferences/reading", std::nullopt, user.token).body["prefs"], Json::object());
  EXPECT_EQ(call("GET", "/api/v1/books/" + book + "/settings", std::nullopt, user.token).body["prefs"], Json::object());
  EXPECT_EQ(call("GET", "/api/v1/users/me/books", std::nullopt, user.token).status, 200);
}

TEST_P(CloudRobustness, OnlyTheBookUploadTakesLargeBodies) {
  auto user = registerUser();
  std::string book = createBook(user, "Small");
  const std::string large(2u * 1024u * 1024u, 'a');  // above the 1 MiB of small routes, below the fixture's 4 MiB
  for (const auto& [method, path] : std::vector<std::pair<std::string, std::string>>{
           {"POST", "/api/v1/notes"}, {"PUT", "/api/v1/preferences/reading"}, {"POST", "/api/v1/auth/login"},
           {"POST", "/api/v1/vocabulary"}}) {
    auto reply = call(method, path, Json{{"bookId", book}, {"note", large}}, user.token);
    EXPECT_EQ(reply.status, 413) << method << " " << path;
    EXPECT_NE(reply.body.value("error", std::string()).find("too large"), std::string::npos) << reply.text;
  }
  auto upload = call("POST", "/api/v1/users/me/books", Json{{"action", "create"}, {"title", "Large"}, {"text", large}}, user.token);
  EXPECT_EQ(upload.status, 201) << upload.text.substr(0, 200);
}

TEST_P(CloudRobustness, RepeatedIdempotencyKeyAnswersTheFirstReplyWithoutASecondRecord) {
  auto user = registerUser();
  auto other = registerUser("other");
  const httplib::Headers key{{"Idempotency-Key", "temp_4a1c2f9e-0000-4000-8000-000000000001"}};
  Json book{{"action", "create"}, {"title", "Once"}, {"text", "Only one copy of this."}};
  auto first = call("POST", "/api/v1/users/me/books", book, user.token, key);
  ASSERT_EQ(first.status, 201) << first.text;
  auto again = call("POST", "/api/v1/users/me/books", book, user.token, key);
  EXPECT_EQ(again.status, 201);
  EXPECT_EQ(again.body, first.body);
  EXPECT_EQ(call("GET", "/api/v1/users/me/books", std::nullopt, user.token).body["total"], 1);
  // Another user's same key is another request.
  auto theirs = call("POST", "/api/v1/users/me/books", book, other.token, key);
  EXPECT_EQ(theirs.status, 201);
  EXPECT_NE(theirs.body["book"]["id"], first.body["book"]["id"]);
  // The same key on another route is a client mistake, not a replay.
  auto misused = call("POST", "/api/v1/notes", Json{{"bookId", first.body["book"]["id"]}, {"note", "n"}}, user.token, key);
  EXPECT_EQ(misused.status, 422) << misused.text;
  // A refused create (a note on a missing book) keeps no reply: the key stays free.
  const httplib::Headers noteKey{{"Idempotency-Key", "note-1"}};
  EXPECT_EQ(call("POST", "/api/v1/notes", Json{{"bookId", "missing"}, {"note", "n"}}, user.token, noteKey).status, 404);
  auto note = call("POST", "/api/v1/notes", Json{{"bookId", first.body["book"]["id"]}, {"note", "n"}}, user.token, noteKey);
  EXPECT_EQ(note.status, 201) << note.text;
  // After a day the key is forgotten.
  ASSERT_TRUE(db().execute("UPDATE idempotent_replies SET created_at = ?", {isoDaysFromNow(-2)}).ok());
  EXPECT_EQ(call("POST", "/api/v1/users/me/books", book, user.token, key).status, 201);
  EXPECT_EQ(call("GET", "/api/v1/users/me/books", std::nullopt, user.token).body["total"], 2);

  for (const std::string& bad : {std::string(201, 'k'), std::string("caf\xC3\xA9"), std::string("tab\there")}) {
    auto refused = call("POST", "/api/v1/users/me/books", book, user.token, {{"Idempotency-Key", bad}});
    EXPECT_EQ(refused.status, 400) << "key of " << bad.size() << " bytes";
  }
  EXPECT_EQ(call("GET", "/api/v1/users/me/books", std::nullopt, user.token).body["total"], 2);
}

TEST_P(CloudRobustness, ConcurrentDuplicatesOfOneCreateMakeOneRecordAndEqualReplies) {
  auto user = registerUser();
  std::string book = createBook(user, "Target");
  constexpr int kClients = 6;
  std::vector<HttpReply> replies(kClients);
  std::vector<std::thread> threads;
  for (int i = 0; i < kClients; ++i)
    threads.emplace_back([&, i] {
      replies[static_cast<std::size_t>(i)] =
          call("POST", "/api/v1/books/" + book + "/bookmarks", Json{{"page", 7}, {"label", "same"}}, user.token,
               {{"Idempotency-Key", "outbox-entry-42"}});
    });
  for (auto& t : threads) t.join();
  for (const auto& reply : replies) {
    EXPECT_EQ(reply.status, 201) << reply.text;
    EXPECT_EQ(reply.body, replies[0].body);
  }
  EXPECT_EQ(call("GET", "/api/v1/books/" + book + "/bookmarks", std::nullopt, user.token).body["bookmarks"].size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Backends, CloudRobustness, ::testing::Values(Backend::Sqlite, Backend::Postgres), backendName);

}  // namespace
}  // namespace orlavin::cloud::testing
