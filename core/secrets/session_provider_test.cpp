/*
 * Tests the session provider against a MemoryCredentialStore. Each test builds several providers
 * on one shared store, so a later provider plays the next run reading what an earlier one stored.
 */
#include "core/secrets/session_provider.h"

#include <gtest/gtest.h>

#include "core/base/json.h"

namespace orlavin {
namespace {

constexpr const char* kCloud = "https://cloud.example.org";

TEST(SessionProvider, KeepsTheStoreInStepAndRecordsTheOriginThatIssuedTheSession) {
  MemoryCredentialStore store;
  SecretSessionProvider session(store, kCloud);
  EXPECT_FALSE(session.hasSession());
  // Establishing writes the JSON item {origin, secret}, which is checked below by parsing the
  // stored text back.
  session.onSessionEstablished("next");
  EXPECT_EQ(session.getRequestHeaders(), (Headers{{"Authorization", "Bearer next"}}));
  auto item = nlohmann::json::parse(*store.get(kSessionSecretName));
  EXPECT_EQ(item, (nlohmann::json{{"origin", kCloud}, {"secret", "next"}}));

  // The next run against the same cloud is signed in.
  SecretSessionProvider nextRun(store, kCloud);
  EXPECT_EQ(nextRun.getRequestHeaders(), (Headers{{"Authorization", "Bearer next"}}));
  nextRun.onSessionCleared();
  EXPECT_TRUE(nextRun.getRequestHeaders().empty());  // no header at all without a session
  EXPECT_FALSE(store.get(kSessionSecretName).has_value());
}

TEST(SessionProvider, ASessionIsSentOnlyToTheCloudThatIssuedIt) {
  MemoryCredentialStore store;
  // A temporary provider stores the session and is destroyed at once; the item stays in the store.
  SecretSessionProvider(store, kCloud).onSessionEstablished("mine");
  SecretSessionProvider elsewhere(store, "http://attacker.example");
  EXPECT_TRUE(elsewhere.getRequestHeaders().empty());
  EXPECT_FALSE(elsewhere.hasSession());
  // The other cloud still learns which origin issued the stored item, though it gets no secret.
  EXPECT_EQ(elsewhere.storedOrigin(), kCloud);
  // Still there for the cloud it belongs to.
  EXPECT_TRUE(SecretSessionProvider(store, kCloud).hasSession());
}

TEST(SessionProvider, ABareSecretFromAnEarlierReleaseBelongsToTheApplicationsCloud) {
  MemoryCredentialStore store;
  store.set(kSessionSecretName, "from-last-run");
  SecretSessionProvider session(store, kCloud);
  EXPECT_EQ(session.getRequestHeaders(), (Headers{{"Authorization", "Bearer from-last-run"}}));
  // A damaged item is no session.
  store.set(kSessionSecretName, "{\"origin\": 3}");
  EXPECT_FALSE(SecretSessionProvider(store, kCloud).hasSession());
}

}  // namespace
}  // namespace orlavin
