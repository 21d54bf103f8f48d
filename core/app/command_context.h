#pragma once
// What a group of bridge commands needs from the core. Each group lives in its own file with
// one `register…Commands(CommandContext&)` function called from Core::registerCommands; a
// group that keeps state (an open reading session) owns it through the lambdas it registers.
//
// Everything here lives on the core loop: handlers run there, and so do lifecycle hooks.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <asio/io_context.hpp>

#include "core/account/session.h"
#include "core/bridge/dispatcher.h"
#include "core/net/http_client.h"
#include "core/registry/service_registry.h"
#include "core/settings/key_value_store.h"
#include "core/store/storage_providers.h"

namespace orlavin {

class EventSink;

// Moments of the window's life that command groups react to.
struct LifecycleHooks {
  // The window is hidden or about to close: last chances to save (unload-safe sends only).
  std::vector<std::function<void()>> windowHidden;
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
};

}  // namespace orlavin
