#include "core/app/app_services.h"

#include "core/app/core.h"
#include "core/app/sync_commands.h"
#include "core/search/worker_search_index.h"

namespace orlavin {

AppServices makeAppServices(asio::io_context& loop, ServiceRegistry& registry, net::HttpClient& http,
                            LocalStores& stores, account::Session& session, EventSink& events) {
  AppServices services;
  services.sync = std::make_shared<sync::SyncServices>(
      loop.get_executor(), *stores.host, http, [&session] { return session.signedInUserId(); });
  services.sync->registerSyncHandlers();
  services.sync->registerRepositories(registry);
  // The core outlives page reloads, so the first pass after start may have found nobody signed
  // in: a user who becomes known later (a sign-in, a registration, the first answer of the
  // cloud) has the changes left waiting sent at once instead of on the next write.
  session.setUserKnownListener([sync = services.sync.get()](const std::string&) { sync->processor().trigger(); });

  auto index = search::WorkerSearchIndex::create(loop.get_executor(), stores.searchIndexStore);
  services.search = std::make_shared<search::BookSearchService>(
      index, [&events](const std::string& bookId, bool ready) {
        std::optional<std::string> open;
        if (!bookId.empty()) open = bookId;
        emitEvent<bridge::evt::SearchIndexReady>(events, {std::move(open), ready});
      });
  registry.setStorageProviders(StorageProviders{stores.sentenceStore, services.search, stores.dictCache});

  services.analytics = std::make_shared<analytics::AnalyticsService>(registry);
  services.analytics->identify(session.signedInUserId());
  session.setUserChangedListener([analytics = services.analytics.get()](const std::optional<std::string>& userId) {
    analytics->identify(userId);
  });
  return services;
}

}  // namespace orlavin
