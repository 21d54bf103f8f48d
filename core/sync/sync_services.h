#pragma once
// The offline-first layer of one process: the outbox, its processor and the six repositories
// over one database. Replays go through the application's own client: it never navigates, so a
// background pass cannot move the window.
//
// Start-up order: construct, registerSyncHandlers(), registerRepositories(registry), then
// start() — handlers are in place before the first pass, which runs 2,000 ms later and sends
// what the previous run left behind.
//
// Threading: construct and use on the core loop (before it runs, or on it). `db` and `http`
// must outlive the services; the loop must stop before they are destroyed.

#include <asio/any_io_executor.hpp>

#include <chrono>
#include <memory>

#include "core/net/http_client.h"
#include "core/net/network_thread.h"
#include "core/registry/service_registry.h"
#include "core/store/sqlite_host.h"
#include "core/sync/bookmarks_repository.h"
#include "core/sync/books_repository.h"
#include "core/sync/local_owner.h"
#include "core/sync/notes_repository.h"
#include "core/sync/outbox.h"
#include "core/sync/outbox_processor.h"
#include "core/sync/preferences_repository.h"
#include "core/sync/profile_lock.h"
#include "core/sync/review_repository.h"
#include "core/sync/vocabulary_repository.h"

namespace orlavin::sync {

// A change the cloud refused kMaxAttempts times, as the user sees it.
struct SetAsideChange {
  std::int64_t id = 0;
  std::string domain;   // "vocabulary", "notes", "bookmarks", "books", "preferences", "review"
  std::string op;       // "create", "update", "delete", "saveProgress"…
  std::string summary;  // the word, the note's text, the book's title…; empty when there is none
  std::string reason;   // the cloud's own text when it gave one
  std::string createdAt;
};

class SyncServices {
 public:
  SyncServices(asio::any_io_executor loop, SqliteHost& db, net::HttpClient& http, SignedInUser signedInUser);
  SyncServices(const SyncServices&) = delete;
  SyncServices& operator=(const SyncServices&) = delete;

  // Every handler of the six repositories.
  void registerSyncHandlers();
  // Fills the repository slots in the order bookmarks, notes, vocabulary, books, preferences, review.
  void registerRepositories(ServiceRegistry& registry);
  // Schedules the first pass.
  void start(std::chrono::milliseconds firstPassDelay = kFirstPassDelay) { processor_.start(firstPassDelay); }
  // The platform reports that the network is back.
  void networkOnline() { processor_.trigger(); }

  // The signed-in user's changes set aside after repeated refusals, oldest first.
  asio::awaitable<Result<std::vector<SetAsideChange>>> setAside();
  // Sends a set-aside change again on the next pass (started at once). False when there is no
  // such set-aside change of the signed-in user.
  asio::awaitable<Result<bool>> retry(std::int64_t id);
  // Gives a set-aside change up. A create goes with the record it made on this device and
  // the changes queued after it for that record; any other change is dropped alone (the
  // record keeps the cloud's version at the next refresh).
  asio::awaitable<Result<bool>> discard(std::int64_t id);

  Outbox& outbox() { return outbox_; }
  OutboxProcessor& processor() { return processor_; }
  LocalOwner& owner() { return owner_; }
  const std::shared_ptr<HybridBookmarksRepository>& bookmarks() const { return bookmarks_; }
  const std::shared_ptr<HybridNotesRepository>& notes() const { return notes_; }
  const std::shared_ptr<HybridVocabularyRepository>& vocabulary() const { return vocabulary_; }
  const std::shared_ptr<HybridBooksRepository>& books() const { return books_; }
  const std::shared_ptr<HybridPreferencesRepository>& preferences() const { return preferences_; }
  const std::shared_ptr<HybridReviewRepository>& review() const { return review_; }

 private:
  SyncContext context();

  SqliteHost& db_;
  net::HttpClient& http_;
  SignedInUser signedInUser_;
  Outbox outbox_;
  OutboxProcessor processor_;
  LocalOwner owner_;
  ProfileLock lock_;
  std::optional<std::string> legacyCheckedFor_;  // the user whose legacy entries were looked at
  std::shared_ptr<HybridBookmarksRepository> bookmarks_;
  std::shared_ptr<HybridNotesRepository> notes_;
  std::shared_ptr<HybridVocabularyRepository> vocabulary_;
  std::shared_ptr<HybridBooksRepository> books_;
  std::shared_ptr<HybridPreferencesRepository> preferences_;
  std::shared_ptr<HybridReviewRepository> review_;
};

}  // namespace orlavin::sync
