#pragma once
// The replaceable services that domain code reaches through the service registry. Each is an
// abstract interface; the folders that build a service derive from it (the SQLite sentence
// store from SentenceStore, the offline-first vocabulary repository from VocabularyRepository…)
// and add their operations here as they are built.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace orlavin {

using Headers = std::map<std::string, std::string>;

// Supplies the session's request headers and hears when a session begins or ends.
class SessionProvider {
 public:
  virtual ~SessionProvider() = default;
  virtual Headers getRequestHeaders() = 0;
  virtual void onSessionEstablished(const std::string& secret) = 0;
  virtual void onSessionCleared() = 0;
};

// The host's key-value storage and the window's navigation and theme. Owned by one process.
class PlatformAdapter {
 public:
  virtual ~PlatformAdapter() = default;
  virtual std::optional<std::string> storageGet(std::string_view key) = 0;
  virtual void storageSet(std::string_view key, std::string_view value) = 0;
  virtual void storageRemove(std::string_view key) = 0;
  virtual void navigate(std::string_view path) = 0;
  virtual std::string origin() const = 0;
  virtual void setTheme(std::string_view theme) = 0;
};

enum class LogLevel { Debug, Info, Warn, Error };

// The facade every component logs through; `report` also sends the record to the cloud relay.
class ClientLogger {
 public:
  virtual ~ClientLogger() = default;
  virtual void log(LogLevel level, std::string_view message) = 0;
  virtual void report(LogLevel level, std::string_view message) = 0;
};

class AnalyticsClient {
 public:
  virtual ~AnalyticsClient() = default;
  virtual std::string_view name() const = 0;
};

// Storage providers.
class SentenceStore {
 public:
  virtual ~SentenceStore() = default;
};
class SearchService {
 public:
  virtual ~SearchService() = default;
};
class DictCache {
 public:
  virtual ~DictCache() = default;
};

// Repositories: four plain cloud repositories (auth, catalog, dictionary, library) and six
// offline-first ones with the same operations (bookmarks, notes, vocabulary, books,
// preferences, review).
class AuthRepository {
 public:
  virtual ~AuthRepository() = default;
};
class BookmarksRepository {
 public:
  virtual ~BookmarksRepository() = default;
};
class BooksRepository {
 public:
  virtual ~BooksRepository() = default;
};
class CatalogRepository {
 public:
  virtual ~CatalogRepository() = default;
};
class DictionaryRepository {
 public:
  virtual ~DictionaryRepository() = default;
};
class LibraryRepository {
 public:
  virtual ~LibraryRepository() = default;
};
class NotesRepository {
 public:
  virtual ~NotesRepository() = default;
};
class PreferencesRepository {
 public:
  virtual ~PreferencesRepository() = default;
};
class ReviewRepository {
 public:
  virtual ~ReviewRepository() = default;
};
class VocabularyRepository {
 public:
  virtual ~VocabularyRepository() = default;
};

}  // namespace orlavin
