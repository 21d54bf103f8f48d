/*
 * Exercises the Secret Service credential store in two ways: against a real keyring when a session
 * bus is present, and against a bus address where nothing listens, where secrets must fall back to
 * memory. The second test also routes the log to a file in a temporary directory and checks that
 * the secret never appears in the log or in any file there.
 */
#include "host/platform/credentials.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "core/base/atomic_file.h"
#include "core/base/test_dir.h"
#include "core/log/log_facility.h"
#include "core/secrets/session_provider.h"

namespace orlavin::host {
namespace {

// Two random draws make the application attribute unique per run, so entries left in a shared
// keyring by earlier runs cannot answer these lookups.
std::string uniqueApplication() {
  std::random_device rd;
  return "com.orlavinread.desktop.test-" + std::to_string(rd()) + std::to_string(rd());
}

// True when a Secret Service answers on the session bus (the test script starts an
// unlocked gnome-keyring in a private bus).
bool secretServiceAvailable() { return std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr; }

TEST(CredentialStore, SecretsSurviveANewStoreAndCanBeRemoved) {
  if (!secretServiceAvailable()) GTEST_SKIP() << "no session bus";
  const auto app = uniqueApplication();
  {
    // This store is destroyed at the end of the scope, so the reads below must come from the
    // Secret Service and not from a store's in-memory fallback.
    auto store = makeSecretServiceStore(app);
    store->set(kSessionSecretName, "s3cret-session");
    store->set(kAiKeySecretName, "sk-test-key");
  }
  auto store = makeSecretServiceStore(app);
  EXPECT_EQ(store->get(kSessionSecretName), "s3cret-session");
  EXPECT_EQ(store->get(kAiKeySecretName), "sk-test-key");
  store->remove(kSessionSecretName);
  // A fresh store is used so the missing value proves the removal reached the service.
  EXPECT_FALSE(makeSecretServiceStore(app)->get(kSessionSecretName).has_value());
  store->remove(kAiKeySecretName);
  // Another installation's secrets are separate.
  EXPECT_FALSE(makeSecretServiceStore(uniqueApplication())->get(kAiKeySecretName).has_value());
}

TEST(CredentialStore, WithoutASecretServiceSecretsStayInMemoryAndOutOfTheLog) {
  TestDir dir;
  auto logFile = dir.path() / "Orlavin.log";
  // Debug level to a file, so any log line carrying the secret would be caught below.
  ASSERT_TRUE(log::Facility::instance().configure({log::Level::Debug, false, logFile, log::kMaxFileBytes}));
  // A bus address where nothing listens: every call fails.
  const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  std::string savedValue = saved ? saved : "";
  // A socket path inside the test directory that nothing creates, so every libsecret call fails
  // and the store falls back to memory.
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (dir.path() / "no-bus").string()).c_str(), 1);
  {
    auto store = makeSecretServiceStore(uniqueApplication());
    SecretSessionProvider session(*store, "https://cloud.example.org");
    EXPECT_TRUE(session.getRequestHeaders().empty());
    session.onSessionEstablished("super-secret-value");
    EXPECT_EQ(session.getRequestHeaders().at("Authorization"), "Bearer super-secret-value");
    // The value is still readable from the store, so it was kept in memory rather than lost.
    EXPECT_NE(store->get(kSessionSecretName).value_or("").find("super-secret-value"), std::string::npos);
    session.onSessionCleared();
    EXPECT_TRUE(session.getRequestHeaders().empty());
  }
  // The variable is restored, or unset if it was unset before, so later tests see the original
  // bus.
  if (saved) setenv("DBUS_SESSION_BUS_ADDRESS", savedValue.c_str(), 1);
  else unsetenv("DBUS_SESSION_BUS_ADDRESS");
  log::Facility::instance().configure({log::Level::Info, false, std::nullopt, log::kMaxFileBytes});

  auto logged = readWholeFile(logFile).valueOr("");
  EXPECT_NE(logged.find("kept in memory for this run"), std::string::npos);  // warned once
  EXPECT_EQ(logged.find("super-secret-value"), std::string::npos);
  // Nothing was written in the clear next to the log either.
  for (auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
    if (entry.is_regular_file()) {
      // Every regular file under the test directory is checked, the log included.
      EXPECT_EQ(readWholeFile(entry.path())->find("super-secret-value"), std::string::npos);
    }
}

}  // namespace
}  // namespace orlavin::host
