/*
 * Exercises Session through the `SessionTest` fixture: how a new secret drops the known user,
 * which refusals end a session, and that a refusal reported by the HTTP client ends it without
 * navigating. The last test spawns a request on the harness loop and holds its reply at the
 * server. The user signs in again while the request waits, and the refusal then arrives carrying
 * the old secret.
 */
#include "core/account/session.h"

#include <gtest/gtest.h>

#include <asio/detached.hpp>

#include "core/base/test_dir.h"
#include "core/account/session_test_support.h"
#include "core/net/test_harness.h"

namespace orlavin::account {
namespace {

struct SessionFixture : testing::SessionTest {
  // The secret must be established before the user is remembered, because establishing a secret
  // clears the cached user.
  void signIn(const std::string& secret, const std::string& userId) {
    session->onSessionEstablished(secret);
    session->rememberUser({userId, "ada", std::nullopt, false});
  }
};

TEST_F(SessionFixture, ANewSessionForgetsTheLastUserUntilTheCloudSaysWhoItIs) {
  signIn("tok", "u1");
  EXPECT_EQ(session->signedInUserId(), "u1");
  session->onSessionEstablished("tok-2");
  EXPECT_EQ(session->signedInUserId(), std::nullopt);
  EXPECT_TRUE(ended.empty()) << "a new session is not the end of one";
  // Without a secret nobody is signed in, whatever was cached.
  session->rememberUser({"u2", "bob", std::nullopt, false});
  // Clearing the secret in the harness store directly, with no end announced, shows that
  // signedInUserId() also needs a secret, not just a cached user.
  h.session->secret.reset();
  EXPECT_EQ(session->signedInUserId(), std::nullopt);
}

TEST_F(SessionFixture, OnlyARefusalOfTheSecretHeldNowEndsTheSession) {
  struct Case {
    const char* what;
    Headers sent;
    bool ends;
  } cases[] = {
      {"the secret held now", {{"Authorization", "Bearer tok-now"}}, true},
      {"an earlier session's secret, sent before the sign-in", {{"Authorization", "Bearer tok-before"}}, false},
      {"no session at all", {}, false},
  };
  for (const auto& c : cases) {
    // Each row signs in afresh, since the row before may have ended the session.
    signIn("tok-now", "u1");
    ended.clear();
    session->onSessionRefused(c.sent);
    EXPECT_EQ(ended, c.ends ? std::vector<SessionEnd>{SessionEnd::Refused} : std::vector<SessionEnd>{}) << c.what;
    EXPECT_EQ(h.session->secret.has_value(), !c.ends) << c.what;
    EXPECT_EQ(session->cachedUser().has_value(), !c.ends) << c.what;
  }
}

TEST_F(SessionFixture, ACloudRefusalEndsTheSessionWithoutMovingTheWindow) {
  signIn("tok", "u1");
  h.server.reply("GET", "/api/v1/books", 401, R"({"error":"Not signed in"})");
  auto refused = h.run(h.client.get("/api/v1/books"));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().code, ErrorCode::Unauthenticated);
  EXPECT_EQ(ended, std::vector<SessionEnd>{SessionEnd::Refused});
  EXPECT_FALSE(h.session->secret.has_value());
  EXPECT_EQ(session->signedInUserId(), std::nullopt);
  EXPECT_TRUE(h.platform->navigations.empty());

  // Nothing more to end: a later refusal (no session sent) is only an answer.
  auto again = h.run(h.client.get("/api/v1/books"));
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(ended.size(), 1u);
}

TEST_F(SessionFixture, ARefusalInFlightAcrossASignInLeavesTheNewSessionAlone) {
  signIn("tok-old", "u1");
  h.server.reply("GET", "/api/v1/books", 401, R"({"error":"Not signed in"})");
  h.server.hold("GET", "/api/v1/books");
  std::optional<Result<nlohmann::json>> reply;
  asio::co_spawn(
      h.loop, [&]() -> asio::awaitable<void> {
        auto request = h.client.get(std::string("/api/v1/books"));
        reply.emplace(co_await std::move(request));
      },
      asio::detached);
  // Runs the loop in 5 ms slices, for up to 2000 of them, until the condition holds, and fails the
  // test if it never does.
  auto runUntil = [&](auto done) {
    for (int i = 0; i < 2000 && !done(); ++i) {
      h.loop.restart();
      h.loop.run_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(done());
  };
  // Once the server has recorded the request, it was sent with "tok-old"'s headers; its reply is
  // still held back.
  runUntil([&] { return !h.server.requests().empty(); });
  // The user signs out and in again while the request waits for its answer.
  signIn("tok-new", "u2");
  h.server.release();
  runUntil([&] { return reply.has_value(); });
  ASSERT_FALSE(reply->ok());
  // The 401 came back for headers carrying "tok-old", which no longer match "tok-new", so the new
  // session and "u2" remain.
  EXPECT_TRUE(ended.empty());
  EXPECT_EQ(h.session->secret, "tok-new");
  EXPECT_EQ(session->signedInUserId(), "u2");
}

}  // namespace
}  // namespace orlavin::account
