#pragma once
// The service registry: replaceable slots through which domain code reaches the cloud origin,
// the session, the platform, logging, analytics, storage providers and repositories. The
// application fills every slot once at start-up, before any screen asks for one.
//
// Reading a slot that was never filled is a programming error: it throws RegistryError with a
// message that says which call was forgotten. Repository and storage getters hand out a
// stand-by handle that looks the slot up again on every use, so a handle taken early works
// once the slot is filled, and fails only when used before that.
//
// Threading: filled during start-up on the core loop, read from the core loop afterwards.

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/log/log_facility.h"
#include "core/registry/ports.h"

namespace orlavin {

class RegistryError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// A handle that resolves its slot on every member access.
template <class T>
class StandBy {
 public:
  explicit StandBy(std::function<T*()> resolve) : resolve_(std::move(resolve)) {}
  T* operator->() const { return resolve_(); }
  T& operator*() const { return *resolve_(); }
  T* get() const { return resolve_(); }

 private:
  std::function<T*()> resolve_;
};

struct Repositories {
  std::shared_ptr<AuthRepository> auth;
  std::shared_ptr<BookmarksRepository> bookmarks;
  std::shared_ptr<BooksRepository> books;
  std::shared_ptr<CatalogRepository> catalog;
  std::shared_ptr<DictionaryRepository> dictionary;
  std::shared_ptr<LibraryRepository> library;
  std::shared_ptr<NotesRepository> notes;
  std::shared_ptr<PreferencesRepository> preferences;
  std::shared_ptr<ReviewRepository> review;
  std::shared_ptr<VocabularyRepository> vocabulary;
};

struct StorageProviders {
  std::shared_ptr<SentenceStore> sentenceStore;
  std::shared_ptr<SearchService> searchService;
  std::shared_ptr<DictCache> dictCache;
};

// Forwards to the registered session provider and never fails: a provider that throws
// yields no headers, and its notifications' failures are swallowed.
class SessionFacade {
 public:
  explicit SessionFacade(const std::shared_ptr<SessionProvider>* slot) : slot_(slot) {}
  Headers getRequestHeaders() const;
  void onSessionEstablished(const std::string& secret) const;
  void onSessionCleared() const;
  void onSessionRefused(const Headers& sent) const;

 private:
  const std::shared_ptr<SessionProvider>* slot_;
};

class ServiceRegistry {
 public:
  ServiceRegistry();

  // Cloud origin. Trailing "/" are stripped when stored.
  void setApiOrigin(std::string_view origin);
  const std::string& getApiOrigin() const;
  // Empty origin → the path as given; a path not beginning with "/" (an absolute address) →
  // unchanged; otherwise origin + path.
  std::string resolveApiUrl(std::string_view path) const;

  // Request source tag ("desktop"); absent until set, and then no source header is sent.
  void setSource(std::optional<std::string> source);
  const std::optional<std::string>& getSource() const;

  void setSessionProvider(std::shared_ptr<SessionProvider> provider);
  const SessionFacade& sessionProvider() const { return sessionFacade_; }

  void setPlatformAdapter(std::shared_ptr<PlatformAdapter> adapter);
  PlatformAdapter& platform() const { return *platform_; }

  void setClientLogger(std::shared_ptr<ClientLogger> logger);
  ClientLogger& clientLogger() const { return *logger_; }

  void setAnalyticsClient(std::shared_ptr<AnalyticsClient> client);
  AnalyticsClient& getAnalyticsClient() const { return *analytics_; }

  // Replaces the whole map.
  void setStorageProviders(StorageProviders providers);
  StandBy<SentenceStore> getSentenceStore() const;
  StandBy<SearchService> getSearchService() const;
  StandBy<DictCache> getDictCache() const;

  // Merges: the given (non-null) repositories replace registered ones, the others stay.
  void setRepositories(const Repositories& repositories);
  StandBy<AuthRepository> getAuthRepository() const;
  StandBy<BookmarksRepository> getBookmarksRepository() const;
  StandBy<BooksRepository> getBooksRepository() const;
  StandBy<CatalogRepository> getCatalogRepository() const;
  StandBy<DictionaryRepository> getDictionaryRepository() const;
  StandBy<LibraryRepository> getLibraryRepository() const;
  StandBy<NotesRepository> getNotesRepository() const;
  StandBy<PreferencesRepository> getPreferencesRepository() const;
  StandBy<ReviewRepository> getReviewRepository() const;
  StandBy<VocabularyRepository> getVocabularyRepository() const;

 private:
  std::optional<std::string> apiOrigin_;
  std::optional<std::string> source_;
  std::shared_ptr<SessionProvider> session_;
  SessionFacade sessionFacade_{&session_};
  std::shared_ptr<PlatformAdapter> platform_;
  std::shared_ptr<ClientLogger> logger_;
  std::shared_ptr<AnalyticsClient> analytics_;
  StorageProviders storage_;
  Repositories repositories_;
};

// The log facility's level for a logger level.
log::Level toFacilityLevel(LogLevel level);

// The defaults a registry starts with, also usable on their own.
std::shared_ptr<PlatformAdapter> makeDetachedPlatformAdapter();  // stores nothing, empty origin
std::shared_ptr<ClientLogger> makeConsoleLogger();               // writes to the log facility
std::shared_ptr<AnalyticsClient> makeNoopAnalyticsClient();      // named "noop"

}  // namespace orlavin
