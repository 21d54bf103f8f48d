#pragma once
// The core: all application logic and data, without any user interface. It owns the core
// loop (one thread running an Asio io_context; every store, repository and command handler
// lives there), the service registry and the bridge dispatcher.
//
// The host creates one Core, hands it an EventSink (and its ports: the file chooser), calls
// start(), then forwards every bridge message to invoke(); the dispatcher alone decides which
// commands exist. Once the window has closed and the host's main loop has returned, the host
// calls flushBeforeExit(). Destroying the Core stops the loop and joins its thread.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <asio/io_context.hpp>

#include "core/app/app_services.h"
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
#include "core/speech/speech_service.h"
#include "core/store/storage_providers.h"

namespace orlavin {

// Receives events for the interface. Called on the core loop thread; the implementation
// marshals to whatever thread talks to the page.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(std::string_view event, const nlohmann::json& data) = 0;
};

// Sends a catalogue event (a bridge::evt type) with its declared record.
template <class Event>
void emitEvent(EventSink& sink, const typename Event::Data& data) {
  sink.emit(Event::name, data);
}

struct CoreConfig {
  std::filesystem::path dataDir;   // orlavin.db, settings.json…
  std::string apiOrigin;           // the cloud service
  std::string pageOrigin = "orlavin://localhost";
  std::shared_ptr<CredentialStore> credentials;  // the platform's; in memory when null
  std::shared_ptr<const measure::FontSource> fonts;  // the interface's font files, for the measuring probe
  std::shared_ptr<library::FileChooser> fileChooser;  // the desktop's; import.chooseFile fails without one
  std::shared_ptr<library::SaveChooser> saveChooser;  // the desktop's; exports fail without one
  speech::SpeechService::OutputFactory speechOutput;   // where speech is heard; the desktop's sound server when null
  // The updater's manifest address and minisign public key; the build's settings when empty.
  std::string updateEndpoint;
  std::string updatePublicKey;
  // The file an installed update replaces; the running executable when empty.
  std::filesystem::path updateTarget;
  // The on-device dictionaries: FreeDict's dictd files and Hunspell's; the system's folders
  // when empty.
  std::string dictdDirectory;
  std::string hunspellDirectory;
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

  // Thread-safe and returns at once. The window was hidden: the unload-safe sends go out now.
  void windowHidden();

  // Thread-safe; never from the loop. The window has closed and the application is ending:
  // runs the last saves and waits for them to be stored, at most `limit`. Returns false when
  // the limit ran out first.
  bool flushBeforeExit(std::chrono::milliseconds limit = std::chrono::seconds(5));

  // Thread-safe. A cloud book's cover, fetched with the session (which the page never holds):
  // `done` runs once on the core loop with the bytes and their type, or nothing.
  struct CoverImage {
    std::string mime;
    std::string bytes;
  };
  void coverImage(std::string bookId, std::function<void(std::optional<CoverImage>)> done);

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
  AppServices services_;  // the outbox, its processor, the offline-first repositories and the search service
  std::shared_ptr<speech::SpeechService> speech_;
  std::thread thread_;
};

}  // namespace orlavin
