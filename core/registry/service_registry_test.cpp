/*
 * Checks the registry's contract through its public calls alone. Unfilled slots throw
 * RegistryError with a message that names the setter to call, and API URLs follow the origin
 * rules. Repository and storage handles resolve late, setRepositories merges while
 * setStorageProviders replaces, and the session facade swallows provider failures. Each test
 * builds its own ServiceRegistry, so no state carries from one to the next.
 */
#include "core/registry/service_registry.h"

#include <gtest/gtest.h>

namespace orlavin {
namespace {

// Returns the RegistryError message that f threw, or "<no failure>" when f returns normally; any
// other exception type escapes and gtest reports it, so the expected messages are compared
// exactly.
std::string failureOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const RegistryError& e) {
    return e.what();
  }
  return "<no failure>";
}

TEST(ServiceRegistry, ApiOriginMustBeRegistered) {
  ServiceRegistry r;
  const std::string expected = "core: apiOrigin not registered — call setApiOrigin at boot";
  // The getter and resolveApiUrl fail with the same message, so a URL is never built against an
  // origin that was never set.
  EXPECT_EQ(failureOf([&] { (void)r.getApiOrigin(); }), expected);
  EXPECT_EQ(failureOf([&] { (void)r.resolveApiUrl("/api/v1/books"); }), expected);
}

TEST(ServiceRegistry, ResolveApiUrlRules) {
  struct Case {
    const char* origin;
    const char* path;
    const char* expected;
  } cases[] = {
      {"https://cloud.example///", "/api/v1/books", "https://cloud.example/api/v1/books"},
      {"https://cloud.example", "https://other.example/x", "https://other.example/x"},
      {"", "/api/v1/books", "/api/v1/books"},
      {"/", "/api/v1/me", "/api/v1/me"},
  };
  // The first case strips the trailing slashes before joining, the second passes a path without a
  // leading "/" through unchanged, and the last strips "/" down to an empty origin, which returns
  // the path as given.
  for (const auto& c : cases) {
    ServiceRegistry r;
    r.setApiOrigin(c.origin);
    EXPECT_EQ(r.resolveApiUrl(c.path), c.expected) << c.origin << " + " << c.path;
  }
  ServiceRegistry r;
  r.setApiOrigin("http://127.0.0.1:8787//");
  // getApiOrigin already returns the stripped value, so the stripping happens in setApiOrigin and
  // not only in resolveApiUrl.
  EXPECT_EQ(r.getApiOrigin(), "http://127.0.0.1:8787");
}

struct FakeAuth : AuthRepository {
  int id = 0;
};
struct FakeNotes : NotesRepository {};
// The registry only hands pointers around, so a stand-in address serves as a store here.
std::shared_ptr<SentenceStore> standInStore() {
  static int somewhere;
  // The aliasing constructor with an empty owner means nothing is ever deleted through this
  // pointer; the test below only compares it with nullptr.
  return std::shared_ptr<SentenceStore>(std::shared_ptr<void>(), reinterpret_cast<SentenceStore*>(&somewhere));
}

TEST(ServiceRegistry, RepositoryHandlesFailOnUseNotOnTake) {
  ServiceRegistry r;
  // Taking a handle does not look up the slot; only get() or -> does, and that is when the error
  // is thrown.
  auto auth = r.getAuthRepository();  // taken before registration: fine
  auto vocab = r.getVocabularyRepository();
  EXPECT_EQ(failureOf([&] { (void)auth.get(); }),
            "core: authRepository not registered — call setRepositories at boot");
  EXPECT_EQ(failureOf([&] { (void)vocab.get(); }),
            "core: vocabularyRepository not registered — call setRepositories at boot");

  auto first = std::make_shared<FakeAuth>();
  first->id = 1;
  r.setRepositories({.auth = first});
  // The handle taken before registration now sees the object, because every get() looks up the
  // slot again.
  EXPECT_EQ(static_cast<FakeAuth*>(auth.get())->id, 1);  // the early handle now resolves
}

TEST(ServiceRegistry, SetRepositoriesMergesKeys) {
  ServiceRegistry r;
  auto notes = std::make_shared<FakeNotes>();
  r.setRepositories({.auth = std::make_shared<FakeAuth>(), .notes = notes});
  auto replacement = std::make_shared<FakeAuth>();
  // Only auth is filled in here; the other fields stay null and are skipped by the merge, so notes
  // keeps its earlier value.
  r.setRepositories({.auth = replacement});
  EXPECT_EQ(r.getAuthRepository().get(), replacement.get());
  EXPECT_EQ(r.getNotesRepository().get(), notes.get());  // kept
}

TEST(ServiceRegistry, SetStorageProvidersReplacesTheWholeMap) {
  ServiceRegistry r;
  auto sentences = r.getSentenceStore();
  EXPECT_EQ(failureOf([&] { (void)sentences.get(); }),
            "core: sentenceStore not registered — call setStorageProviders at boot");
  r.setStorageProviders({.sentenceStore = standInStore()});
  EXPECT_NE(sentences.get(), nullptr);
  // An empty StorageProviders clears every slot, so the handle that resolved a moment ago fails
  // again.
  r.setStorageProviders({});
  EXPECT_EQ(failureOf([&] { (void)sentences.get(); }),
            "core: sentenceStore not registered — call setStorageProviders at boot");
  EXPECT_EQ(failureOf([&] { (void)r.getDictCache().get(); }),
            "core: dictCache not registered — call setStorageProviders at boot");
  EXPECT_EQ(failureOf([&] { (void)r.getSearchService().get(); }),
            "core: searchService not registered — call setStorageProviders at boot");
}

// Every overridden hook throws, to show that the facade catches the failure instead of passing it
// on.
struct ThrowingSession : SessionProvider {
  Headers getRequestHeaders() override { throw std::runtime_error("broken"); }
  void onSessionEstablished(const std::string&) override { throw std::runtime_error("broken"); }
  void onSessionCleared() override { throw std::runtime_error("broken"); }
};

// Turns the secret given to onSessionEstablished into a bearer Authorization header;
// onSessionCleared drops the secret, which gives an empty header map.
struct BearerSession : SessionProvider {
  std::optional<std::string> secret;
  Headers getRequestHeaders() override {
    if (!secret) return {};
    return {{"Authorization", "Bearer " + *secret}};
  }
  void onSessionEstablished(const std::string& s) override { secret = s; }
  void onSessionCleared() override { secret.reset(); }
};

TEST(ServiceRegistry, SessionFacadeNeverFails) {
  ServiceRegistry r;
  // No provider has been registered yet, and the facade still answers with empty headers instead
  // of throwing.
  EXPECT_TRUE(r.sessionProvider().getRequestHeaders().empty());  // default: no headers
  r.setSessionProvider(std::make_shared<ThrowingSession>());
  EXPECT_TRUE(r.sessionProvider().getRequestHeaders().empty());
  EXPECT_NO_THROW(r.sessionProvider().onSessionEstablished("s"));
  EXPECT_NO_THROW(r.sessionProvider().onSessionCleared());

  r.setSessionProvider(std::make_shared<BearerSession>());
  // The facade reads the slot on every call, so it uses the provider set on the line above.
  r.sessionProvider().onSessionEstablished("abc");
  EXPECT_EQ(r.sessionProvider().getRequestHeaders().at("Authorization"), "Bearer abc");
  r.sessionProvider().onSessionCleared();
  EXPECT_TRUE(r.sessionProvider().getRequestHeaders().empty());
}

TEST(ServiceRegistry, DefaultsBeforeRegistration) {
  ServiceRegistry r;
  EXPECT_FALSE(r.getSource().has_value());
  EXPECT_EQ(r.getAnalyticsClient().name(), "noop");
  EXPECT_EQ(r.platform().origin(), "");
  // The default platform adapter accepts the write but keeps nothing, so the read after it finds
  // no value.
  r.platform().storageSet("orlavin-theme", "dark");
  EXPECT_FALSE(r.platform().storageGet("orlavin-theme").has_value());  // stores nothing
  r.setSource("desktop");
  EXPECT_EQ(r.getSource(), "desktop");
}

}  // namespace
}  // namespace orlavin
