#pragma once
// The replaceable services that domain code reaches through the service registry. Each is an
// abstract interface; the folders that build a service derive from it (the SQLite sentence
// store from SentenceStore, the offline-first vocabulary repository from VocabularyRepository…)
// and add their operations here as they are built.

#include <asio/awaitable.hpp>
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/json.h"
#include <vector>

#include "core/base/result.h"

namespace orlavin {

using Headers = std::map<std::string, std::string>;

// Supplies the session's request headers and hears when a session begins or ends.
class SessionProvider {
 public:
  virtual ~SessionProvider() = default;
  virtual Headers getRequestHeaders() = 0;
  virtual void onSessionEstablished(const std::string& secret) = 0;
  virtual void onSessionCleared() = 0;
  // The cloud refused a request that carried `sent` (the headers getRequestHeaders gave it).
  // They may belong to a session replaced since the request left; nothing ends by default.
  virtual void onSessionRefused(const Headers& sent) { (void)sent; }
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

// One serialised log record: the text of all arguments, the stack trace of the first error
// that had one, and the structured arguments in order.
struct LogRecord {
  std::string message;
  std::optional<std::string> stack;
  std::optional<nlohmann::json> context;  // a JSON array when present
};

// The facade every component logs through. Plain calls write locally (standard output and
// the log file); `report` calls also send the record to the cloud's log relay. Never fails.
class ClientLogger {
 public:
  virtual ~ClientLogger() = default;
  virtual void log(LogLevel level, const LogRecord& record) = 0;
  virtual void report(LogLevel level, const LogRecord& record, const std::optional<std::string>& url = std::nullopt) = 0;
};

// Where usage events go (core/analytics forwards every event to the registered clients). A
// client is called on the core loop; what it throws is caught and logged by the caller.
class AnalyticsClient {
 public:
  virtual ~AnalyticsClient() = default;
  virtual std::string_view name() const = 0;
  // `event` is the wire name ("book-open"); `properties` a JSON object.
  virtual void track(std::string_view event, const nlohmann::json& properties) = 0;
};

// Storage providers.
// The compiled sentences of a book text with the page on which each starts, kept per content
// hash so that a book opens without compiling and paginating again. Every operation completes
// on the awaiting coroutine's executor; database failures come back as errors.
class SentenceStore {
 public:
  // One compiled sentence. Offsets and texts are in UTF-16 code units.
  struct CachedSentence {
    std::string contentHash;
    int sentenceIdx = 0;
    int paragraphIdx = 0;
    bool isChapterHeading = false;
    int rawStart = 0;
    std::u16string rawText;
    int displayStart = 0;
    std::u16string displayText;
    std::vector<int> displayToRaw;
    int pageNumber = 0;
    bool operator==(const CachedSentence&) const = default;
  };
  // The layout under which page numbers were computed; keys match when all four fields do.
  struct LayoutKey {
    double fontSize = 0;
    double pageWidth = 0;
    double pageHeight = 0;
    std::string fontFamily;
    // The page typography the layout was made for (measure::PageTypography::name); "" for a
    // layout stored before typographies were recorded, which matches none.
    std::string typography;
    bool operator==(const LayoutKey&) const = default;
  };
  struct RealMeta {
    std::string contentHash;
    int totalPages = 0;
    LayoutKey layoutKey;
    int sanitizerVersion = 0;
    int paginationVersion = 0;
    bool operator==(const RealMeta&) const = default;
  };
  struct PageBoundary {
    int pageNumber = 0;
    int firstSentenceIdx = 0;
    int rawStart = 0;
    bool operator==(const PageBoundary&) const = default;
  };

  virtual ~SentenceStore() = default;

  // Replaces everything stored for the hash, atomically; totalPages becomes the largest page
  // number among the sentences (0 for none); of two sentences with the same index the later wins.
  virtual asio::awaitable<Result<void>> commit(std::string contentHash, std::vector<CachedSentence> sentences,
                                               LayoutKey layoutKey, int sanitizerVersion,
                                               int paginationVersion) = 0;
  virtual asio::awaitable<Result<std::optional<RealMeta>>> getRealMeta(std::string contentHash) = 0;
  // By ascending sentence index.
  virtual asio::awaitable<Result<std::vector<CachedSentence>>> getRealAll(std::string contentHash) = 0;
  // The sentences that start on the page, by ascending sentence index; empty past the last page.
  virtual asio::awaitable<Result<std::vector<CachedSentence>>> getRealByPage(std::string contentHash,
                                                                            int pageNumber) = 0;
  virtual asio::awaitable<Result<std::optional<CachedSentence>>> getRealSentence(std::string contentHash,
                                                                                int sentenceIdx) = 0;
  // One boundary per page (its lowest sentence index and raw offset), by ascending page number.
  virtual asio::awaitable<Result<std::vector<PageBoundary>>> getPageBoundaries(std::string contentHash) = 0;
  // Removes the sentences and the meta record of the hash, atomically.
  virtual asio::awaitable<Result<void>> deleteAll(std::string contentHash) = 0;
};
class SearchService {
 public:
  virtual ~SearchService() = default;
};
// Word look-ups kept across restarts, keyed by language, the word in lower case and the target
// language; at most a fixed number of entries, the least recently used evicted first.
class DictCache {
 public:
  virtual ~DictCache() = default;

  // The cached look-up result (a WordAnnotation as JSON), or nothing; a hit counts as a use.
  virtual asio::awaitable<Result<std::optional<nlohmann::json>>> get(std::string word, std::string language,
                                                                     std::string targetLang) = 0;
  // Stores or replaces the entry, then evicts beyond capacity, in one transaction.
  virtual asio::awaitable<Result<void>> set(std::string word, std::string language, std::string targetLang,
                                            nlohmann::json result) = 0;
  virtual asio::awaitable<Result<void>> clear() = 0;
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
