#pragma once
// The core: all application logic and data, without any user interface. It owns the core
// loop (one thread running an Asio io_context; every store, repository and command handler
// lives there), the service registry and the bridge dispatcher.
//
// The host creates one Core, hands it an EventSink, calls start(), then forwards every
// bridge message to invoke(). Destroying the Core stops the loop and joins its thread.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include <asio/io_context.hpp>

#include "core/account/session.h"
#include "core/app/command_context.h"
#include "core/base/json.h"
#include "core/bridge/dispatcher.h"
#include "core/logger/desktop_logger.h"
#include "core/measure/font_source.h"
#include "core/net/http_client.h"
#include "core/net/network_thread.h"
#include "core/registry/service_registry.h"
#include "core/secrets/credential_store.h"
#include "core/secrets/session_provider.h"
#include "core/settings/key_value_store.h"
#include "core/store/storage_providers.h"

namespace orlavin {

namespace sync {
class SyncServices;
}

// Receives events for the interface. Called on the core loop thread; the implementation
// marshals to whatever thread talks to the page.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(std::string_view event, const nlohmann::json& data) = 0;
};

struct CoreConfig {
  std::filesystem::path dataDir;   // orlavin.db, settings.json…
  std::string apiOrigin;           // the cloud service
  std::string pageOrigin = "orlavin://localhost";
  std::shared_ptr<CredentialStore> credentials;  // the platform's; in memory when null
  std::shared_ptr<const measure::FontSource> fonts;  // the interface's font files, for the measuring probe
};

class Core {
 public:
  Core(CoreConfig config, EventSink& events);  // `events` must outlive the Core
  ~Core();
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  // Fills the registry, registers the command handlers and starts the loop thread.
  void start();

  // Thread-safe. Runs command `cmd` on the core loop; `done` receives the reply
  // ({"ok":true,"result":…} or {"ok":false,"error":{…}}) on the core loop thread.
  void invoke(std::string cmd, nlohmann::json args, std::function<void(nlohmann::json)> done);

  // Runs `fn` on the core loop and waits for it; for tools and tests, never from the loop.
  void runOnLoop(std::function<void()> fn);

  // Thread-safe. The window was hidden or is closing: pending saves go out now (waits for
  // them up to two seconds).
  void windowHidden();

  // Thread-safe. The platform reports that the network is back: changes made offline go out.
  void networkOnline();

  const CoreConfig& config() const { return config_; }

 private:
  void boot();
  void registerCommands();
  void registerAccountCommands();
  CommandContext commandContext();
  // The catalogue text of `key` in the interface's current language.
  std::string translate(std::string_view key) const;

  CoreConfig config_;
  EventSink& events_;
  asio::io_context loop_;
  std::unique_ptr<KeyValueStore> settings_;
  std::shared_ptr<CredentialStore> credentials_;
  std::shared_ptr<account::Session> session_;  // the registry's session provider
  std::shared_ptr<logging::LogRelay> relay_;
  std::shared_ptr<logging::DesktopLogger> logger_;
  ServiceRegistry registry_;
  bridge::Dispatcher dispatcher_;
  std::unique_ptr<net::NetworkThread> network_;
  std::unique_ptr<net::HttpClient> http_;
  LocalStores stores_;
  LifecycleHooks lifecycle_;
  std::shared_ptr<sync::SyncServices> sync_;  // the outbox, its processor and the offline-first repositories
  std::thread thread_;
};

}  // namespace orlavin
