/*
 * Drives each account use case against the loopback server of `net::testing::ClientHarness`, with
 * a real Session over the harness's secret store and a settings file in a test directory. Canned
 * replies are set per method and path before each call. The assertions then read back what the
 * screen would show, what was logged, where the platform navigated, what reached the server and
 * how the session ended. The translator prefixes every key with "t:", so a catalogue message
 * ("t:login.failed") can be told apart from the cloud's own `error` text.
 */
#include "core/account/auth_use_cases.h"

#include <gtest/gtest.h>

#include "core/base/test_dir.h"
#include "core/account/session_test_support.h"
#include "core/net/test_harness.h"

namespace orlavin::account {
namespace {

struct AuthFixture : testing::SessionTest {
  AuthContext ctx() {
    // `analytics` is left at its default null, so these use cases run with no analytics listener;
    // `h.session` is the harness's secret store, `*session` the Session wrapping it.
    return AuthContext{h.client, h.registry, *session, [](std::string_view key) { return "t:" + std::string(key); }};
  }
  std::optional<std::string> login() { return h.run(account::login(ctx(), "ada", "pw123456")); }
  std::vector<std::string> errorsLogged(std::string_view prefix) { return h.logger->linesStartingWith(prefix); }
};

TEST_F(AuthFixture, LoginResultsBecomeTheMessagesTheScreenShows) {
  struct Case {
    int status;
    const char* body;
    std::optional<std::string> message;
    bool logs5xx;
  } cases[] = {
      {200, R"({"user":{"id":"u1","username":"ada"},"sessionToken":"tok"})", std::nullopt, false},
      {401, R"({"error":"Invalid username or password"})", "Invalid username or password", false},
      {401, "not json", "t:login.failed", false},
      {503, R"({"error":"maintenance"})", "maintenance", true},
      {500, "", "t:login.failed", true},
  };
  // The list and the navigations are cleared each round, so each round checks only what its own
  // sign-in logged and where it went.
  for (const auto& c : cases) {
    h.server.reply("POST", "/api/v1/auth/login", c.status, c.body);
    h.logger->lines.clear();
    h.platform->navigations.clear();
    EXPECT_EQ(login(), c.message) << c.status << " " << c.body;
    // Only the 503 and 500 rows expect the "login non-ok 5xx" line; a 401 is an ordinary refusal
    // and logs nothing under that prefix.
    EXPECT_EQ(!errorsLogged("[authForm] login non-ok 5xx").empty(), c.logs5xx) << c.status;
    // A sign-in that yields no message navigates exactly once, to "/"; any row with a message
    // leaves the navigations empty.
    EXPECT_EQ(h.platform->navigations, c.message ? std::vector<std::string>{} : std::vector<std::string>{"/"});
  }
  // The later rows all fail, and the secret from the first row's "tok" is still held, so a failed
  // sign-in leaves the stored secret as it was.
  EXPECT_EQ(h.session->secret, "tok");  // the first, successful sign-in
}

TEST_F(AuthFixture, SigningInForgetsTheLastUserBeforeAnythingCouldSendTheirChanges) {
  // The same settings key Session keeps its cached user under, seeded directly to stand for a user
  // from an earlier session.
  settings.set("orlavin_cached_user", R"({"id":"previous","username":"bob"})");
  h.server.reply("POST", "/api/v1/auth/login", 401, R"({"error":"Invalid username or password"})");
  login();
  // The refused sign-in runs first and the cached user survives it; only the successful one below,
  // which establishes a session, clears it.
  EXPECT_TRUE(settings.get("orlavin_cached_user").has_value()) << "a refused sign-in changes nobody";
  h.server.reply("POST", "/api/v1/auth/login", 200, R"({"user":{"id":"u2","username":"ada"},"sessionToken":"tok"})");
  EXPECT_EQ(login(), std::nullopt);
  EXPECT_FALSE(settings.get("orlavin_cached_user").has_value());
}

TEST_F(AuthFixture, AnUnreachableCloudIsANetworkError) {
  h.registry.setApiOrigin("http://127.0.0.1:1");  // nothing listens there
  EXPECT_EQ(login(), "t:login.networkError");
  EXPECT_EQ(errorsLogged("[authForm] login network error").size(), 1u);
  EXPECT_EQ(h.run(requestPasswordRecovery(ctx(), "a@b.c")), "t:login.networkError");
  // Recovery reports a network failure as "login.networkError", but a reset that cannot reach the
  // cloud gets its own "resetPassword.failed".
  EXPECT_EQ(h.run(resetPassword(ctx(), "u1", "s", "pw123456")), "t:resetPassword.failed");
}

TEST_F(AuthFixture, RegistrationConflictsReadAsTakenNames) {
  struct Case {
    int status;
    const char* body;
    std::optional<std::string> message;
  } cases[] = {
      {409, "{}", "t:register.usernameTaken"},
      {409, R"({"error":"This e-mail address is already registered"})", "t:register.usernameTaken"},
      // Only the route's status decides; a word in the text does not.
      {400, R"({"error":"Email already registered"})", "Email already registered"},
      {400, R"({"error":"Username must be 3-100 characters"})", "Username must be 3-100 characters"},
      {400, "oops", "t:register.failed"},
      {201, R"({"user":{"id":"u2","username":"bob"},"sessionToken":"t2"})", std::nullopt},
  };
  // Both 409 rows map to the catalogue's "usernameTaken" whatever the body says, while a 400
  // passes the cloud's `error` text through, or "register.failed" when the body has none.
  for (const auto& c : cases) {
    h.server.reply("POST", "/api/v1/auth/register", c.status, c.body);
    EXPECT_EQ(h.run(registerUser(ctx(), "bob", "bob@example.org", "pw123456")), c.message) << c.body;
  }
}

TEST_F(AuthFixture, RecoveryAsksForTheAppsOwnResetAddress) {
  h.server.reply("POST", "/api/v1/auth/recovery", 204, "");
  EXPECT_EQ(h.run(requestPasswordRecovery(ctx(), "ada@example.org")), std::nullopt);
  auto body = nlohmann::json::parse(h.server.last().body);
  EXPECT_EQ(body["email"], "ada@example.org");
  EXPECT_EQ(body.dump().find("orlavin://localhost/reset-password") != std::string::npos, true) << body.dump();
}

TEST_F(AuthFixture, CurrentUserStaysSignedInOfflineButNotAfterARefusal) {
  // No stored session: nothing is asked.
  EXPECT_EQ(h.run(fetchCurrentUser(ctx())).value(), std::nullopt);
  // With no secret held, the call returns an empty user without sending any request.
  EXPECT_TRUE(h.server.requests().empty());

  h.session->onSessionEstablished("tok");
  h.server.reply("GET", "/api/v1/auth/me", 200, R"({"user":{"id":"u1","username":"ada","nickname":"Ada"}})");
  auto first = h.run(fetchCurrentUser(ctx()));
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(first->has_value());
  EXPECT_EQ((*first)->nickname, "Ada");

  // The cloud fails: the user of the last answer, still signed in.
  h.server.reply("GET", "/api/v1/auth/me", 503, "{}");
  auto offline = h.run(fetchCurrentUser(ctx()));
  ASSERT_TRUE(offline.ok());
  ASSERT_TRUE(offline->has_value());
  EXPECT_EQ((*offline)->id, "u1");
  // A 503 counts as the cloud not answering: the cached "u1" comes back and one "fetchUser network
  // error" line is logged.
  EXPECT_EQ(errorsLogged("[authUser] fetchUser network error").size(), 1u);

  // The cloud refuses the session: signed out, and the cached user is forgotten.
  h.server.reply("GET", "/api/v1/auth/me", 401, R"({"error":"unauthorized"})");
  EXPECT_EQ(h.run(fetchCurrentUser(ctx())).value(), std::nullopt);
  // The refusal has forgotten the cached user, so a later cloud failure has no offline user to
  // fall back on and is expected as an error.
  h.server.reply("GET", "/api/v1/auth/me", 503, "{}");
  EXPECT_FALSE(h.run(fetchCurrentUser(ctx())).ok());
}

TEST_F(AuthFixture, NicknameOfSpacesSendsNothing) {
  // Three spaces trim to nothing, so the result is an empty success and no PUT is sent.
  auto result = h.run(updateUserNickname(ctx(), "   "));
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(*result, std::nullopt);
  EXPECT_TRUE(h.server.requests().empty());
  h.server.reply("PUT", "/api/v1/auth/me", 200, "{}");
  // The text is trimmed before it is both returned and sent: "  Lovelace " goes out as "Lovelace".
  EXPECT_EQ(h.run(updateUserNickname(ctx(), "  Lovelace ")).value(), "Lovelace");
  EXPECT_EQ(nlohmann::json::parse(h.server.last().body)["nickname"], "Lovelace");
}

TEST_F(AuthFixture, ANicknameChangeKeepsTheUserNameAndTheEmail) {
  session->onSessionEstablished("tok");
  h.server.reply("GET", "/api/v1/auth/me", 200,
                 R"({"user":{"id":"u1","username":"ada","nickname":null,"email":"ada@example.org"}})");
  // This fetch caches the full user, so the rename below has a cached user to change.
  ASSERT_TRUE(h.run(fetchCurrentUser(ctx())).ok());
  h.server.reply("PUT", "/api/v1/auth/me", 200, "{}");
  ASSERT_TRUE(h.run(updateUserNickname(ctx(), "Lovelace")).ok());
  auto cached = session->cachedUser();
  ASSERT_TRUE(cached);
  EXPECT_EQ(cached->username, "ada");
  EXPECT_EQ(cached->nickname, "Lovelace");
  // Only the nickname changes in the cached user; the user name and email come through from the
  // fetched user.
  EXPECT_EQ(cached->email, "ada@example.org");
}

TEST_F(AuthFixture, SignOutEndsTheSessionOnceEvenWhenTheCloudIsUnreachable) {
  session->onSessionEstablished("tok");
  session->rememberUser({"u1", "ada", std::nullopt, false});
  h.registry.setApiOrigin("http://127.0.0.1:1");
  // `logoutUser` yields nothing, so it is awaited inside a coroutine that returns an int.
  h.run([this]() -> asio::awaitable<int> {
    auto op = logoutUser(ctx());
    co_await std::move(op);
    co_return 0;
  }());
  EXPECT_FALSE(h.session->secret.has_value());
  EXPECT_FALSE(session->cachedUser());
  // Although the cloud is unreachable, the session still ends exactly once, with SignedOut, and
  // both the secret and the cached user are gone.
  EXPECT_EQ(ended, std::vector<SessionEnd>{SessionEnd::SignedOut});
  // Where to go is the interface's decision.
  EXPECT_TRUE(h.platform->navigations.empty());
}

TEST_F(AuthFixture, AFailedDeletionChangesNothing) {
  h.session->onSessionEstablished("tok");
  h.server.reply("DELETE", "/api/v1/auth/me", 500, "{}");
  // After a 500 the secret "tok" is still held and no end is announced; the later 204 ends the
  // session with AccountDeleted and navigates nowhere.
  EXPECT_FALSE(h.run(deleteAccount(ctx())).ok());
  EXPECT_EQ(h.session->secret, "tok");
  EXPECT_TRUE(ended.empty());
  h.server.reply("DELETE", "/api/v1/auth/me", 204, "");
  EXPECT_TRUE(h.run(deleteAccount(ctx())).ok());
  EXPECT_FALSE(h.session->secret.has_value());
  EXPECT_EQ(ended, std::vector<SessionEnd>{SessionEnd::AccountDeleted});
  EXPECT_TRUE(h.platform->navigations.empty());
}

}  // namespace
}  // namespace orlavin::account
