/*
 * Holds the services that core code reaches at run time and hands them out with fallbacks. A
 * detached platform adapter, a console logger and a no-op analytics client stand in until real
 * ones are set, and setting null brings them back. SessionFacade calls the session provider, does
 * nothing when the slot is empty, and swallows every exception. Storage providers and repositories
 * come out as StandBy wrappers. Each wrapper holds a function that reads the registry's slot each
 * time it is called and throws RegistryError while that slot is empty.
 */
#include "core/registry/service_registry.h"

#include "core/log/log_facility.h"

namespace orlavin {

namespace {

// Stands in when no platform is set: storage is always empty, navigation and theme are ignored,
// and the origin is empty.
class DetachedPlatformAdapter final : public PlatformAdapter {
 public:
  std::optional<std::string> storageGet(std::string_view) override { return std::nullopt; }
  void storageSet(std::string_view, std::string_view) override {}
  void storageRemove(std::string_view) override {}
  void navigate(std::string_view) override {}
  std::string origin() const override { return {}; }
  void setTheme(std::string_view) override {}
};

// Writes the record's message to the log facility; relays nothing.
class ConsoleLogger final : public ClientLogger {
 public:
  // The record's stack and context are not written, only its message.
  void log(LogLevel level, const LogRecord& record) override { log::write(toFacilityLevel(level), record.message, "core"); }
  void report(LogLevel level, const LogRecord& record, const std::optional<std::string>&) override {
    log::write(toFacilityLevel(level), record.message, "core");
  }
};

class NoopAnalyticsClient final : public AnalyticsClient {
 public:
  std::string_view name() const override { return "noop"; }
  void track(std::string_view, const nlohmann::json&) override {}
};

// For key "auth" the message reads "core: authRepository not registered — call setRepositories at
// boot".
[[noreturn]] void missingRepository(std::string_view key) {
  throw RegistryError("core: " + std::string(key) + "Repository not registered — call setRepositories at boot");
}

[[noreturn]] void missingStorage(std::string_view key) {
  throw RegistryError("core: " + std::string(key) + " not registered — call setStorageProviders at boot");
}

// The function keeps the slot's address rather than its pointer, so it sees a repository
// registered later. For the same reason it must not outlive the registry.
template <class T>
StandBy<T> standByRepository(const std::shared_ptr<T>* slot, std::string_view key) {
  return StandBy<T>([slot, key]() -> T* {
    if (!*slot) missingRepository(key);
    return slot->get();
  });
}

// Works like standByRepository but with the storage message: key "dictCache" gives "core:
// dictCache not registered — …".
template <class T>
StandBy<T> standByStorage(const std::shared_ptr<T>* slot, std::string_view key) {
  return StandBy<T>([slot, key]() -> T* {
    if (!*slot) missingStorage(key);
    return slot->get();
  });
}

// An empty pointer in `from` leaves the slot as it was, so repositories can be registered a few at
// a time.
template <class T>
void mergeSlot(std::shared_ptr<T>& into, const std::shared_ptr<T>& from) {
  if (from) into = from;
}

}  // namespace

log::Level toFacilityLevel(LogLevel level) {
  switch (level) {
    case LogLevel::Debug: return log::Level::Debug;
    case LogLevel::Info: return log::Level::Info;
    case LogLevel::Warn: return log::Level::Warn;
    case LogLevel::Error: return log::Level::Error;
  }
  // Reached only for a value outside the four enumerators, such as one cast from an integer.
  return log::Level::Info;
}

std::shared_ptr<PlatformAdapter> makeDetachedPlatformAdapter() { return std::make_shared<DetachedPlatformAdapter>(); }
std::shared_ptr<ClientLogger> makeConsoleLogger() { return std::make_shared<ConsoleLogger>(); }
std::shared_ptr<AnalyticsClient> makeNoopAnalyticsClient() { return std::make_shared<NoopAnalyticsClient>(); }

Headers SessionFacade::getRequestHeaders() const {
  // Provider exceptions are swallowed, so a failing provider leaves the request without session
  // headers instead of failing it.
  try {
    if (*slot_) return (*slot_)->getRequestHeaders();
  } catch (...) {
  }
  return {};
}

// As with every SessionFacade call, an empty slot does nothing and exceptions are swallowed.
void SessionFacade::onSessionEstablished(const std::string& secret) const {
  try {
    if (*slot_) (*slot_)->onSessionEstablished(secret);
  } catch (...) {
  }
}

void SessionFacade::onSessionCleared() const {
  try {
    if (*slot_) (*slot_)->onSessionCleared();
  } catch (...) {
  }
}

void SessionFacade::onSessionRefused(const Headers& sent) const {
  try {
    if (*slot_) (*slot_)->onSessionRefused(sent);
  } catch (...) {
  }
}

// Starts with the fallback services, so logging, platform calls and analytics work before boot. No
// session provider and no API origin are set yet.
ServiceRegistry::ServiceRegistry()
    : platform_(makeDetachedPlatformAdapter()), logger_(makeConsoleLogger()), analytics_(makeNoopAnalyticsClient()) {}

void ServiceRegistry::setApiOrigin(std::string_view origin) {
  while (!origin.empty() && origin.back() == '/') origin.remove_suffix(1);
  apiOrigin_ = std::string(origin);
}

const std::string& ServiceRegistry::getApiOrigin() const {
  // An unset origin throws. An empty one is allowed and leaves every path unresolved.
  if (!apiOrigin_) throw RegistryError("core: apiOrigin not registered — call setApiOrigin at boot");
  return *apiOrigin_;
}

std::string ServiceRegistry::resolveApiUrl(std::string_view path) const {
  const std::string& origin = getApiOrigin();
  // The path comes back unchanged when the origin is empty or the path does not start with '/', so
  // an absolute URL passes through as it is.
  if (origin.empty() || path.empty() || path.front() != '/') return std::string(path);
  return origin + std::string(path);
}

void ServiceRegistry::setSource(std::optional<std::string> source) { source_ = std::move(source); }
const std::optional<std::string>& ServiceRegistry::getSource() const { return source_; }

// Unlike the other setters, null is stored as it is and no fallback provider is made.
void ServiceRegistry::setSessionProvider(std::shared_ptr<SessionProvider> provider) { session_ = std::move(provider); }

void ServiceRegistry::setPlatformAdapter(std::shared_ptr<PlatformAdapter> adapter) {
  // Null brings back the detached adapter, so platform_ is never empty.
  platform_ = adapter ? std::move(adapter) : makeDetachedPlatformAdapter();
}

void ServiceRegistry::setClientLogger(std::shared_ptr<ClientLogger> logger) {
  logger_ = logger ? std::move(logger) : makeConsoleLogger();
}

void ServiceRegistry::setAnalyticsClient(std::shared_ptr<AnalyticsClient> client) {
  analytics_ = client ? std::move(client) : makeNoopAnalyticsClient();
}

// Replaces all three storage slots at once, unlike setRepositories, which merges. An empty slot in
// `providers` unregisters that service.
void ServiceRegistry::setStorageProviders(StorageProviders providers) { storage_ = std::move(providers); }

// These getters never throw themselves; the StandBy throws when it reads an empty slot.
StandBy<SentenceStore> ServiceRegistry::getSentenceStore() const { return standByStorage(&storage_.sentenceStore, "sentenceStore"); }
StandBy<SearchService> ServiceRegistry::getSearchService() const { return standByStorage(&storage_.searchService, "searchService"); }
StandBy<DictCache> ServiceRegistry::getDictCache() const { return standByStorage(&storage_.dictCache, "dictCache"); }

void ServiceRegistry::setRepositories(const Repositories& r) {
  mergeSlot(repositories_.auth, r.auth);
  mergeSlot(repositories_.bookmarks, r.bookmarks);
  mergeSlot(repositories_.books, r.books);
  mergeSlot(repositories_.catalog, r.catalog);
  mergeSlot(repositories_.dictionary, r.dictionary);
  mergeSlot(repositories_.library, r.library);
  mergeSlot(repositories_.notes, r.notes);
  mergeSlot(repositories_.preferences, r.preferences);
  mergeSlot(repositories_.review, r.review);
  mergeSlot(repositories_.vocabulary, r.vocabulary);
}

// As with the storage getters, the StandBy reads the slot at call time, so repositories merged in
// after this getter are still found.
StandBy<AuthRepository> ServiceRegistry::getAuthRepository() const { return standByRepository(&repositories_.auth, "auth"); }
StandBy<BookmarksRepository> ServiceRegistry::getBookmarksRepository() const { return standByRepository(&repositories_.bookmarks, "bookmarks"); }
StandBy<BooksRepository> ServiceRegistry::getBooksRepository() const { return standByRepository(&repositories_.books, "books"); }
StandBy<CatalogRepository> ServiceRegistry::getCatalogRepository() const { return standByRepository(&repositories_.catalog, "catalog"); }
StandBy<DictionaryRepository> ServiceRegistry::getDictionaryRepository() const { return standByRepository(&repositories_.dictionary, "dictionary"); }
StandBy<LibraryRepository> ServiceRegistry::getLibraryRepository() const { return standByRepository(&repositories_.library, "library"); }
StandBy<NotesRepository> ServiceRegistry::getNotesRepository() const { return standByRepository(&repositories_.notes, "notes"); }
StandBy<PreferencesRepository> ServiceRegistry::getPreferencesRepository() const { return standByRepository(&repositories_.preferences, "preferences"); }
StandBy<ReviewRepository> ServiceRegistry::getReviewRepository() const { return standByRepository(&repositories_.review, "review"); }
StandBy<VocabularyRepository> ServiceRegistry::getVocabularyRepository() const { return standByRepository(&repositories_.vocabulary, "vocabulary"); }

}  // namespace orlavin
