#pragma once
// The services the command groups are handed, with their real types: the offline-first layer
// (the outbox, its processor and the six repositories) and the search service of the open
// book. The core builds them once before registering any command, and the command tests build
// them the same way, so a handler never has to look for a service or fall back when one is
// missing. They are also registered in the service registry, the facade domain code reaches
// them through.
//
// Threading: build on the core loop before it runs (or on it); use on the loop. What the
// arguments refer to must outlive the services, and the loop must stop before they go.

#include <memory>

#include <asio/io_context.hpp>

#include "core/account/session.h"
#include "core/analytics/analytics_service.h"
#include "core/net/http_client.h"
#include "core/registry/service_registry.h"
#include "core/search/book_search_service.h"
#include "core/store/storage_providers.h"
#include "core/sync/sync_services.h"

namespace orlavin {

class EventSink;

struct AppServices {
  std::shared_ptr<sync::SyncServices> sync;
  // Publishes its readiness as the `search.indexReady` event.
  std::shared_ptr<search::BookSearchService> search;
  // Usage events; it follows the session's user (identify at creation and on every change).
  std::shared_ptr<analytics::AnalyticsService> analytics;
};

// Builds the services over `stores`, registers the outbox handlers, the repositories and the
// storage providers (the search service included) in `registry`. The outbox processor is not
// started: the core starts it once every command is in place.
AppServices makeAppServices(asio::io_context& loop, ServiceRegistry& registry, net::HttpClient& http,
                            LocalStores& stores, account::Session& session, EventSink& events);

}  // namespace orlavin
