#pragma once
// What the host needs from a desktop toolkit: one window with a web view that loads the
// interface from the application's own scheme, the bridge transport in both directions,
// and the window's geometry. The GTK/WebKitGTK implementation lives in host/gtk/; a macOS
// host would add another folder beside it.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/json.h"
#include "core/base/result.h"
#include "host/resources/resource_table.h"
#include "host/window_state.h"

namespace orlavin::host {

struct WindowConfig {
  std::string label = "main";
  std::string title;
  int width = 1600;
  int height = 1000;
  int minWidth = 1000;
  int minHeight = 700;
  std::optional<WindowState> saved;  // applied instead of the default size and centring
  std::string iconPng;               // the window icon, PNG bytes
};

struct WebViewConfig {
  std::string scheme = "orlavin";       // served from `resources`
  std::string startUrl;                 // "orlavin://localhost/"
  std::filesystem::path dataDir;        // the web view's own storage
  std::filesystem::path cacheDir;
  bool automation = false;              // allow WebKitWebDriver to drive the window
  bool consoleToStdout = false;
};

// Receives the page's commands. `reply` may be called from any thread, exactly once.
using BridgeHandler = std::function<void(std::string cmd, nlohmann::json args, std::function<void(nlohmann::json)> reply)>;

class Shell {
 public:
  virtual ~Shell() = default;

  // Connects to the display; fails with the toolkit's reason.
  virtual Result<void> init(int& argc, char**& argv) = 0;

  // Claims `applicationId` on the session bus (host/app_identity.h). The first process of a
  // profile is the primary one and goes on to open the window; a later one is remote and
  // should hand over what it was started for with forward() and exit. `service` is a start by
  // D-Bus activation (the desktop calls org.freedesktop.Application.Open or Activate next);
  // `replace` takes the name over from a primary that is still shutting down (automation
  // restarts the application for the same profile in quick succession). Without a session
  // bus every process is primary.
  enum class Instance { Primary, Remote };
  struct Claim {
    bool service = false;
    bool replace = false;
  };
  virtual Result<Instance> claim(const std::string& applicationId, Claim options) = 0;

  // Remote only: asks the primary process to open `link` (an orlavin://localhost/… address)
  // or, without one, to bring its window forward. Returns once the request is sent. The
  // primary shows a link to one of our own pages in its window and brings it forward; it
  // refuses any other address.
  virtual void forward(const std::optional<std::string>& link) = 0;

  // Creates the window and its web view and starts loading the start address. `resources`
  // and `bridge` must outlive the shell.
  virtual Result<void> open(const WindowConfig& window, const WebViewConfig& web, const ResourceTable& resources,
                            BridgeHandler bridge) = 0;

  // Runs the event loop until the window is closed or quit() is called.
  virtual void run() = 0;
  virtual void quit() = 0;

  // The window's current state (the last normal size while maximised or full-screen).
  virtual WindowState windowState() const = 0;
  // Called once on the GTK thread when the window is about to close. Must not block: the
  // last saves run after run() has returned.
  std::function<void(const WindowState&)> onWindowClosing;
  // Called on the GTK thread each time the window is minimised. Must not block.
  std::function<void()> onWindowHidden;

  // Thread-safe: delivers {"event":…, "data":…} to the page's dispatcher.
  virtual void emitEvent(const nlohmann::json& message) = 0;

  // The native file chooser, modal to the window, offering only files whose names match
  // `patterns` (extensions with their dot, any letter case). Thread-safe: the dialog is shown
  // on the GTK thread. `done` runs once on the GTK thread with the chosen file, or nothing when
  // the user cancelled (or the window is gone).
  virtual void chooseFile(const std::string& title, const std::vector<std::string>& extensions,
                          std::function<void(std::optional<std::filesystem::path>)> done) = 0;
  // The native save dialog, modal to the window, proposing `proposedName` and asking before an
  // existing file is replaced. Thread-safe like chooseFile; `done` runs once on the GTK thread
  // with the destination, or nothing when the user cancelled (or the window is gone).
  virtual void chooseSaveFile(const std::string& title, const std::string& proposedName,
                              std::function<void(std::optional<std::filesystem::path>)> done) = 0;
  // Local files dropped onto the window, on the GTK thread. The page sees no drop of its own.
  std::function<void(std::vector<std::filesystem::path>)> onFilesDropped;

  // A cloud book's cover, which needs the user's session, asked for by the page as
  // "/covers/«bookId»" on the application's scheme. Called on the GTK thread; `done` may run on
  // any thread, once, with the image's bytes or nothing (the page then shows its placeholder).
  struct CoverImage {
    std::string contentType;
    std::string bytes;
  };
  std::function<void(std::string bookId, std::function<void(std::optional<CoverImage>)> done)> onCoverRequest;
};

std::unique_ptr<Shell> makeShell();

}  // namespace orlavin::host
