#pragma once
// The offline-first reading preferences and per-book overrides (tables `hybrid_reading_prefs`
// and `hybrid_book_settings`, keyed by the fixed user "local" and owned by the signed-in user,
// local_owner.h). Reads ask the cloud first and fall back to the stored copy; writes are local
// plus an outbox entry. A device-only book's settings never leave this device.
//
// Threading: the core loop. `ctx`'s references and `owner` must outlive the repository.

#include <asio/awaitable.hpp>

#include <string>

#include "core/api/preferences_api.h"
#include "core/registry/ports.h"
#include "core/sync/local_owner.h"
#include "core/sync/outbox_processor.h"
#include "core/sync/sync_support.h"

namespace orlavin::sync {

class HybridPreferencesRepository final : public PreferencesRepository {
 public:
  HybridPreferencesRepository(SyncContext ctx, LocalOwner& owner) : ctx_(std::move(ctx)), owner_(owner) {}

  // The preference record (`prefs`).
  asio::awaitable<Result<nlohmann::json>> getReadingPrefs();
  // Answers with the preferences as written, without waiting for the cloud.
  asio::awaitable<Result<nlohmann::json>> putReadingPrefs(nlohmann::json prefs);
  asio::awaitable<Result<api::BookSettings>> getBookSettings(std::string bookId);
  asio::awaitable<Result<void>> putBookSettings(std::string bookId, nlohmann::json prefs);
  asio::awaitable<Result<void>> deleteBookSettings(std::string bookId);

  // preferences:putReadingPrefs, preferences:putBookSettings, preferences:deleteBookSettings.
  void registerSyncHandlers(OutboxProcessor& processor);

 private:
  asio::awaitable<Result<std::string>> owned();
  asio::awaitable<Result<void>> replayReadingPrefs(OutboxEntry entry);
  asio::awaitable<Result<void>> replayBookSettings(OutboxEntry entry);
  asio::awaitable<Result<void>> replayDeleteBookSettings(OutboxEntry entry);

  SyncContext ctx_;
  LocalOwner& owner_;
};

}  // namespace orlavin::sync
