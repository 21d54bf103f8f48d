// Accounts over HTTP: registration rules, sign-in by name or e-mail, sessions, the current
// user, the sign-in slow-down, guests and password recovery through the mail directory.

#include <fstream>
#include <regex>

#include "cloud/tests/cloud_fixture.h"
#include "core/log/log_facility.h"

namespace orlavin::cloud::testing {
namespace {

using CloudAuth = CloudTest;

// Each case sends a raw body and expects both the status and a word of the error text.
TEST_P(CloudAuth, RegistrationRefusesBadInputWithAnErrorText) {
  registerUser("taken");  // "taken1_…"
  // Registering "Holder" with a known e-mail lets the cases below collide on a name or address
  // that differs only in case.
  auto first = call("POST", "/api/v1/auth/register",
                    Json{{"username", "Holder"}, {"email", "holder@example.org"}, {"password", "secret12"}});
  ASSERT_EQ(first.status, 201);

  struct Case {
    const char* name;
    std::string body;
    int status;
    const char* errorPart;
  };
  // The bounds sit one step past each limit: 2 and 101 characters for the name, and a 7-character
  // password against the minimum of 8.
  const Case cases[] = {
      {"username taken, other case", R"({"username":"holder","email":"x@example.org","password":"secret12"})", 409, "already"},
      {"e-mail taken", R"({"username":"other","email":"HOLDER@example.org","password":"secret12"})", 409, "already"},
      {"username too short", R"({"username":"ab","email":"y@example.org","password":"secret12"})", 400, "3 to 100"},
      {"username too long", R"({"username":")" + std::string(101, 'a') + R"(","email":"y@example.org","password":"secret12"})", 400, "3 to 100"},
      {"password too short", R"({"username":"newbie","email":"y@example.org","password":"1234567"})", 400, "at least 8"},
      {"username with @", R"({"username":"someone@example.org","email":"z@example.org","password":"secret12"})", 400, "\"@\""},
      {"bad e-mail", R"({"username":"newbie","email":"not-an-address","password":"secret12"})", 400, "e-mail"},
      {"missing password", R"({"username":"newbie","email":"y@example.org"})", 400, "password"},
      {"malformed JSON", R"({"username":)", 400, "Malformed"},
      {"not an object", R"(["a"])", 400, "object"},
  };
  // callRaw sends the text unchanged, which the malformed JSON and non-object cases need.
  for (const auto& c : cases) {
    auto reply = callRaw("POST", "/api/v1/auth/register", c.body);
    EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.text;
    ASSERT_TRUE(reply.body.is_object()) << c.name;
    // Every refusal must carry an "error" field that contains the case's expected word.
    EXPECT_NE(reply.body.value("error", std::string()).find(c.errorPart), std::string::npos) << c.name << ": " << reply.text;
  }
}

// Checks sign-in by either name or address, logout, forged tokens and how sessions are stored.
TEST_P(CloudAuth, SignInByNameOrEmailGivesASessionThatLogoutEnds) {
  auto user = registerUser("reader");
  // Both the name and the address go in the "email" field, which therefore accepts either.
  for (const std::string& identity : {user.username, user.username + "@example.org"}) {
    auto login = call("POST", "/api/v1/auth/login", Json{{"email", identity}, {"password", "secret12"}});
    ASSERT_EQ(login.status, 200) << login.text;
    std::string token = login.body["sessionToken"];
    EXPECT_EQ(token.size(), 43u);  // 256 bits in URL-safe base64
    auto me = call("GET", "/api/v1/auth/me", std::nullopt, token);
    ASSERT_EQ(me.status, 200);
    EXPECT_EQ(me.body["user"]["id"], user.id);
    EXPECT_EQ(me.body["user"]["isGuest"], false);
    // Logout answers 204, and the same token is refused right after.
    EXPECT_EQ(call("POST", "/api/v1/auth/logout", std::nullopt, token).status, 204);
    EXPECT_EQ(call("GET", "/api/v1/auth/me", std::nullopt, token).status, 401);
  }
  // The first session is untouched by the logouts of the others.
  EXPECT_EQ(call("GET", "/api/v1/auth/me", std::nullopt, user.token).status, 200);

  auto wrong = call("POST", "/api/v1/auth/login", Json{{"email", user.username}, {"password", "wrong-password"}});
  EXPECT_EQ(wrong.status, 401);
  EXPECT_TRUE(wrong.body.contains("error"));
  auto unknown = call("POST", "/api/v1/auth/login", Json{{"email", "nobody"}, {"password", "secret12"}});
  EXPECT_EQ(unknown.status, 401);
  // A wrong password and an unknown name must get identical replies, so the reply does not show
  // whether an account exists.
  EXPECT_EQ(unknown.body, wrong.body);
  EXPECT_EQ(call("GET", "/api/v1/auth/me", std::nullopt, "forged-token").status, 401);

  // Sessions are stored only as digests.
  auto rows = db().query("SELECT token_hash FROM sessions WHERE token_hash = ?", {user.token});
  ASSERT_TRUE(rows.ok());
  EXPECT_TRUE(rows->empty());
}

// Five wrong passwords make even the right one refused with 429 on the sixth attempt.
TEST_P(CloudAuth, RepeatedFailedSignInsAreSlowedDown) {
  auto user = registerUser("target");
  // Each of the five guesses is an ordinary 401 before the slow-down starts.
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(call("POST", "/api/v1/auth/login", Json{{"email", user.username}, {"password", "guess" + std::to_string(i)}}).status, 401);
  auto locked = call("POST", "/api/v1/auth/login", Json{{"email", user.username}, {"password", "secret12"}});
  EXPECT_EQ(locked.status, 429) << locked.text;
  EXPECT_NE(locked.body.value("error", std::string()).find("try again"), std::string::npos);
  // Another account is not affected.
  auto other = registerUser("bystander");
  EXPECT_EQ(call("POST", "/api/v1/auth/login", Json{{"email", other.username}, {"password", "secret12"}}).status, 200);
}

// Checks nickname trimming and that deleting the account removes every row tied to the user.
TEST_P(CloudAuth, NicknameChangeAndAccountDeletion) {
  auto user = registerUser("deleter");
  // Surrounding spaces are trimmed, so "  Reader  " is stored as "Reader".
  auto renamed = call("PUT", "/api/v1/auth/me", Json{{"nickname", "  Reader  "}}, user.token);
  ASSERT_EQ(renamed.status, 200);
  EXPECT_EQ(renamed.body["user"]["nickname"], "Reader");
  // A nickname of spaces only is refused, and the previous nickname stays.
  EXPECT_EQ(call("PUT", "/api/v1/auth/me", Json{{"nickname", "   "}}, user.token).status, 400);
  EXPECT_EQ(call("GET", "/api/v1/auth/me", std::nullopt, user.token).body["user"]["nickname"], "Reader");

  // Fill every kind of record, then delete the account: nothing of the user is left.
  std::string book = createBook(user, "Doomed", "de");
  ASSERT_EQ(call("POST", "/api/v1/books/" + book + "/bookmarks", Json{{"page", 3}, {"label", "x"}}, user.token).status, 201);
  ASSERT_EQ(call("POST", "/api/v1/notes", Json{{"bookId", book}, {"page", 1}, {"highlightedText", "h"}, {"note", "n"}, {"color", "yellow"}}, user.token).status, 201);
  ASSERT_EQ(call("POST", "/api/v1/vocabulary", Json{{"bookId", book}, {"word", "Haus"}, {"language", "de"}, {"page", 1}}, user.token).status, 201);
  ASSERT_EQ(call("PUT", "/api/v1/preferences/reading", Json{{"fontSize", 20}}, user.token).status, 200);
  ASSERT_EQ(call("PUT", "/api/v1/books/" + book + "/settings", Json{{"fontSize", 22}}, user.token).status, 200);
  ASSERT_EQ(call("DELETE", "/api/v1/auth/me", std::nullopt, user.token).status, 204);
  EXPECT_EQ(call("GET", "/api/v1/auth/me", std::nullopt, user.token).status, 401);
  // Each entry completes the query, for example "SELECT COUNT(*) FROM users WHERE id = ?".
  for (const char* table : {"users WHERE id", "sessions WHERE user_id", "books WHERE user_id", "bookmarks WHERE user_id",
                            "notes WHERE user_id", "vocabulary WHERE user_id", "reading_prefs WHERE user_id",
                            "book_settings WHERE user_id"}) {
    auto rows = db().query(std::string("SELECT COUNT(*) FROM ") + table + " = ?", {user.id});
    ASSERT_TRUE(rows.ok()) << rows.error().message;
    EXPECT_EQ(rows->at(0).integer(0), 0) << table;
  }
  // The deleted account can no longer sign in with its old password.
  EXPECT_EQ(call("POST", "/api/v1/auth/login", Json{{"email", user.username}, {"password", "secret12"}}).status, 401);
}

// A guest is refused a second book and a sixth word with 403, while a registered member may create
// two books.
TEST_P(CloudAuth, GuestKeepsOneBookAndFiveWords) {
  auto visitor = guest();
  auto me = call("GET", "/api/v1/auth/me", std::nullopt, visitor.token);
  EXPECT_EQ(me.body["user"]["isGuest"], true);
  std::string book = createBook(visitor, "Only book");
  auto second = call("POST", "/api/v1/users/me/books",
                     Json{{"action", "create"}, {"title", "Second"}, {"language", "en"}, {"text", "More text."}}, visitor.token);
  EXPECT_EQ(second.status, 403);
  EXPECT_TRUE(second.body.contains("error"));
  // Five words, w0 to w4, are all accepted.
  for (int i = 0; i < 5; ++i) {
    auto added = call("POST", "/api/v1/vocabulary",
                      Json{{"bookId", book}, {"word", "w" + std::to_string(i)}, {"language", "en"}, {"page", 1}}, visitor.token);
    EXPECT_EQ(added.status, 201) << added.text;
  }
  auto sixth = call("POST", "/api/v1/vocabulary", Json{{"bookId", book}, {"word", "w6"}, {"language", "en"}, {"page", 1}}, visitor.token);
  EXPECT_EQ(sixth.status, 403);
  EXPECT_TRUE(sixth.body.contains("error"));
  // The refused sixth word left no row behind: the total stays 5.
  EXPECT_EQ(call("GET", "/api/v1/vocabulary?bookId=" + book, std::nullopt, visitor.token).body["total"], 5);
  // A registered user has no such limit.
  auto member = registerUser("member");
  createBook(member, "One");
  createBook(member, "Two");
}

// Concatenates every .eml file in `dir`, in directory order, and gives an empty string when the
// directory does not exist.
std::string readMail(const std::filesystem::path& dir) {
  std::string all;
  if (!std::filesystem::exists(dir)) return all;
  for (const auto& item : std::filesystem::directory_iterator(dir)) {
    if (item.path().extension() != ".eml") continue;
    std::ifstream in(item.path());
    all += std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  return all;
}

// Checks the full recovery path: request, mail, link, reset and the effects of the reset.
TEST_P(CloudAuth, PasswordRecoveryRoundTripThroughTheMailDirectory) {
  auto user = registerUser("forgetful");
  const std::string email = user.username + "@example.org";
  // An unknown address gets the same answer and no mail.
  auto unknown = call("POST", "/api/v1/auth/recovery", Json{{"email", "nobody@example.org"}, {"redirectUrl", "orlavin://localhost/reset-password"}});
  EXPECT_EQ(unknown.status, 200);
  // No mail is written for an address that has no account.
  EXPECT_EQ(readMail(config_.mailDir), "");

  auto asked = call("POST", "/api/v1/auth/recovery", Json{{"email", email}, {"redirectUrl", "orlavin://localhost/reset-password"}});
  EXPECT_EQ(asked.status, 200);
  // A known address gets the same reply as an unknown one.
  EXPECT_EQ(asked.body, unknown.body);
  std::string mail = readMail(config_.mailDir);
  EXPECT_NE(mail.find("To: " + email), std::string::npos);
  std::smatch link;
  // Captures the user id and the secret from the link in the mail.
  ASSERT_TRUE(std::regex_search(mail, link, std::regex(R"(orlavin://localhost/reset-password\?userId=([0-9a-f-]+)&secret=([A-Za-z0-9_-]+))")))
      << mail;
  const std::string userId = link[1];
  const std::string secret = link[2];
  EXPECT_EQ(userId, user.id);

  // A secret with one extra character is refused.
  EXPECT_EQ(call("POST", "/api/v1/auth/recovery/reset", Json{{"userId", userId}, {"secret", secret + "x"}, {"password", "newpass1"}}).status, 400);
  // A valid secret with a 3-character password is refused, and the secret still works for the next
  // reset.
  EXPECT_EQ(call("POST", "/api/v1/auth/recovery/reset", Json{{"userId", userId}, {"secret", secret}, {"password", "123"}}).status, 400);
  auto reset = call("POST", "/api/v1/auth/recovery/reset", Json{{"userId", userId}, {"secret", secret}, {"password", "newpass1"}});
  ASSERT_EQ(reset.status, 200) << reset.text;
  // One use only; old password and old sessions are gone.
  auto again = call("POST", "/api/v1/auth/recovery/reset", Json{{"userId", userId}, {"secret", secret}, {"password", "other123"}});
  EXPECT_EQ(again.status, 400);
  EXPECT_TRUE(again.body.contains("error"));
  // The session made before the reset no longer works.
  EXPECT_EQ(call("GET", "/api/v1/auth/me", std::nullopt, user.token).status, 401);
  EXPECT_EQ(call("POST", "/api/v1/auth/login", Json{{"email", email}, {"password", "secret12"}}).status, 401);
  EXPECT_EQ(call("POST", "/api/v1/auth/login", Json{{"email", email}, {"password", "newpass1"}}).status, 200);
}

// Checks that foreign redirect addresses fall back to the configured page, that the secret never
// reaches the log, and that the secret stops working once it expires.
TEST_P(CloudAuth, RecoveryLinkIgnoresForeignRedirectAndExpires) {
  auto logFile = dir_.path() / "service.log";
  log::Config logConfig;
  logConfig.toStdout = false;
  logConfig.file = logFile;
  // The service log is written to a file in the test directory so its text can be searched below.
  ASSERT_TRUE(log::Facility::instance().configure(logConfig));
  auto user = registerUser("phished");
  const std::string email = user.username + "@example.org";
  // None of these addresses may appear in a mail: a foreign host, a host hidden behind user info,
  // a plain http address, and the app's own scheme with user info.
  for (const char* redirect : {"https://evil.example/steal", "http://localhost:@evil.example/r", "http://127.0.0.1:8080/r",
                               "orlavin://localhost@evil.example/r"}) {
    // Removing the mail directory makes each read see only the mail of this pass.
    std::filesystem::remove_all(config_.mailDir);
    ASSERT_EQ(call("POST", "/api/v1/auth/recovery", Json{{"email", email}, {"redirectUrl", redirect}}).status, 200);
    std::string mail = readMail(config_.mailDir);
    EXPECT_EQ(mail.find("evil.example"), std::string::npos) << redirect;
    // The link falls back to the configured reset page.
    EXPECT_NE(mail.find("orlavin://localhost/reset-password?userId="), std::string::npos) << redirect;
  }
  // The directory now holds only the mail of the last pass.
  std::string mail = readMail(config_.mailDir);
  std::smatch link;
  ASSERT_TRUE(std::regex_search(mail, link, std::regex(R"(reset-password\?userId=[0-9a-f-]+&secret=([A-Za-z0-9_-]+))")));
  const std::string secret = link[1];
  // The page opened from the link reports its address to the log relay: the secret stays out
  // of the service's log.
  ASSERT_EQ(call("POST", "/api/v1/client-logs",
                 Json{{"level", "error"}, {"url", "orlavin://localhost/reset-password?userId=" + user.id + "&secret=" + secret},
                      {"message", "failed at orlavin://localhost/reset-password?userId=u&secret=" + secret}}).status, 204);
  // The default log configuration is restored before the file is read.
  log::Facility::instance().configure(log::Config{});
  std::ifstream in(logFile);
  std::string logged((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(logged.find("[auth] recovery mail"), std::string::npos);
  // The logged address keeps only the path, ending before the query that carries the secret.
  EXPECT_NE(logged.find("url=orlavin://localhost/reset-password "), std::string::npos) << logged;
  EXPECT_EQ(logged.find(secret), std::string::npos) << logged;
  // An hour later the secret no longer works.
  ASSERT_TRUE(db().execute("UPDATE recovery_secrets SET expires_at = ?", {isoDaysFromNow(-0.001)}).ok());
  EXPECT_EQ(call("POST", "/api/v1/auth/recovery/reset", Json{{"userId", user.id}, {"secret", secret}, {"password", "newpass1"}}).status, 400);
}

// Every test of the suite runs once against SQLite and once against PostgreSQL.
INSTANTIATE_TEST_SUITE_P(Backends, CloudAuth, ::testing::Values(Backend::Sqlite, Backend::Postgres), backendName);

}  // namespace
}  // namespace orlavin::cloud::testing
