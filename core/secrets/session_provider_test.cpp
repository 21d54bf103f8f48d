#include "core/secrets/session_provider.h"

#include <gtest/gtest.h>

namespace orlavin {
namespace {

TEST(SessionProvider, ReadsTheStoredSecretAtStartAndKeepsTheStoreInStep) {
  MemoryCredentialStore store;
  store.set(kSessionSecretName, "from-last-run");
  SecretSessionProvider session(store);
  EXPECT_TRUE(session.hasSession());
  EXPECT_EQ(session.getRequestHeaders(), (Headers{{"Authorization", "Bearer from-last-run"}}));
  session.onSessionEstablished("next");
  EXPECT_EQ(store.get(kSessionSecretName), "next");
  session.onSessionCleared();
  EXPECT_TRUE(session.getRequestHeaders().empty());  // no header at all without a session
  EXPECT_FALSE(store.get(kSessionSecretName).has_value());
}

}  // namespace
}  // namespace orlavin
