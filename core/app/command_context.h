#pragma once
// What a group of bridge commands needs from the core. Each group lives in its own file with
// one `register…Commands(CommandContext&)` function called from Core::registerCommands; a
// group that keeps state (an open reading session) owns it through the lambdas it registers.
//
// Everything here lives on the core loop: handlers run there, and so do lifecycle hooks.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>

#include "core/account/session.h"
#include "core/analytics/analytics_service.h"
#include "core/bridge/dispatcher.h"
#include "core/library/file_chooser.h"
#include "core/library/save_chooser.h"
#include "core/net/http_client.h"
#include "core/registry/service_registry.h"
#include "core/search/book_search_service.h"
#include "core/settings/key_value_store.h"
#include "core/store/storage_providers.h"
#include "core/sync/sync_services.h"

namespace orlavin {

class EventSink;

// Moments of the window's life that command groups react to.
struct LifecycleHooks {
  // The window is hidden or about to close: last chances to save (unload-safe sends only).
  // Nothing may block here: the window's thread is waiting for nothing.
  std::vector<std::function<void()>> windowHidden;
  // The window has closed and the application is about to end: what is still pending is
  // saved. Each hook completes once its saves are stored; the core waits for them, bounded.
  std::vector<std::function<asio::awaitable<void>()>> beforeExit;
};

struct CommandContext {
  asio::io_context& loop;
  ServiceRegistry& registry;
  bridge::Dispatcher& dispatcher;
  net::HttpClient& http;
  LocalStores& stores;
  KeyValueStore& settings;
  EventSink& events;
  LifecycleHooks& lifecycle;
  // Who is signed in; the registry's session provider.
  account::Session& session;
  // The catalogue text of a key in the interface's current language.
  std::function<std::string(std::string_view)> translate;
  // The services the groups use, built before any group registers (core/app/app_services.h).
  sync::SyncServices& sync;
  search::BookSearchService& search;
  // Where the groups send their usage events (analytics::events).
  analytics::AnalyticsService& analytics;
  // The desktop's file chooser; null without a host (tools, tests).
  std::shared_ptr<library::FileChooser> fileChooser;
  // The desktop's save dialog; null without a host.
  std::shared_ptr<library::SaveChooser> saveChooser;
};

}  // namespace orlavin
