#include "core/sync/sync_services.h"

namespace orlavin::sync {

SyncServices::SyncServices(asio::any_io_executor loop, SqliteHost& db, ServiceRegistry& registry,
                           net::NetworkThread& network, net::HttpClient& http, SignedInUser signedInUser)
    : db_(db),
      http_(http),
      signedInUser_(std::move(signedInUser)),
      replay_(registry, network),
      outbox_(db),
      processor_(std::move(loop), outbox_, signedInUser_),
      owner_(db) {
  bookmarks_ = std::make_shared<HybridBookmarksRepository>(context());
  notes_ = std::make_shared<HybridNotesRepository>(context());
  vocabulary_ = std::make_shared<HybridVocabularyRepository>(context());
  books_ = std::make_shared<HybridBooksRepository>(context());
  preferences_ = std::make_shared<HybridPreferencesRepository>(context(), owner_);
  review_ = std::make_shared<HybridReviewRepository>(context(), owner_);
}

SyncContext SyncServices::context() {
  return SyncContext{db_, http_, replay_.http(), signedInUser_, [this] { processor_.trigger(); }};
}

void SyncServices::registerSyncHandlers() {
  bookmarks_->registerSyncHandlers(processor_);
  notes_->registerSyncHandlers(processor_);
  vocabulary_->registerSyncHandlers(processor_);
  books_->registerSyncHandlers(processor_);
  preferences_->registerSyncHandlers(processor_);
  review_->registerSyncHandlers(processor_);
}

void SyncServices::registerRepositories(ServiceRegistry& registry) {
  Repositories one;
  one.bookmarks = bookmarks_;
  registry.setRepositories(one);
  one = {};
  one.notes = notes_;
  registry.setRepositories(one);
  one = {};
  one.vocabulary = vocabulary_;
  registry.setRepositories(one);
  one = {};
  one.books = books_;
  registry.setRepositories(one);
  one = {};
  one.preferences = preferences_;
  registry.setRepositories(one);
  one = {};
  one.review = review_;
  registry.setRepositories(one);
}

}  // namespace orlavin::sync
