#include "host/app.h"

#include <glib-unix.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/app/app_info.h"
#include "core/app/core.h"
#include "core/log/log_facility.h"
#include "host/app_context.h"
#include "host/app_identity.h"
#include "host/resources/embedded_font_source.h"
#include "host/import_files.h"
#include "core/app/app_dirs.h"
#include "host/platform/credentials.h"
#include "host/platform/network_monitor.h"
#include "host/platform/shell.h"

namespace orlavin::host {

namespace {

constexpr const char* kSchemeOrigin = "orlavin://localhost";

struct Options {
  bool automation = false;
  bool console = false;
  bool service = false;             // started by D-Bus activation
  std::optional<std::string> link;  // an orlavin://localhost/… address to open
  std::string startPath = "/";
  std::string cloudOrigin{kDefaultCloudOrigin};
  // The updater's manifest address and public key; the build's settings when empty.
  std::string updateEndpoint;
  std::string updatePublicKey;
  std::string updateTarget;  // the file an update replaces (tests); the running executable when empty
};

[[noreturn]] void abortRunning(const std::string& reason) {
  std::fprintf(stderr, "error while running application: %s\n", reason.c_str());
  std::abort();
}

void printUsage() {
  std::printf(
      "Orlavin %s — read books in any language\n\n"
      "Usage: orlavin [--cloud ORIGIN] [--path /route] [--automation] [--console] [orlavin://localhost/…]\n\n"
      "  --cloud ORIGIN  the cloud service to use (default %s; also ORLAVIN_CLOUD_ORIGIN)\n"
      "  --update-endpoint URL  where updates are looked for, {{target}} standing for the system\n"
      "                  (also ORLAVIN_UPDATE_ENDPOINT)\n"
      "  --update-key KEY  the minisign public key updates must be signed with: base64 of the\n"
      "                  public-key file, or its key line (also ORLAVIN_UPDATE_PUBLIC_KEY)\n"
      "  --path /route   open the interface at this route\n"
      "  --automation    allow WebKitWebDriver to drive the window (end-to-end tests)\n"
      "  --console       write the web view's console to standard output\n"
      "  --gapplication-service  started by D-Bus activation (the desktop entry's service)\n"
      "  --version       print the version\n",
      kAppVersion.data(), kDefaultCloudOrigin.data());
}

// Returns an exit status when the command line asks for no window (or is wrong).
std::optional<int> parseOptions(int argc, char** argv, Options& options) {
  if (const char* origin = std::getenv("ORLAVIN_CLOUD_ORIGIN"); origin && *origin) options.cloudOrigin = origin;
  if (const char* endpoint = std::getenv("ORLAVIN_UPDATE_ENDPOINT"); endpoint && *endpoint) options.updateEndpoint = endpoint;
  if (const char* key = std::getenv("ORLAVIN_UPDATE_PUBLIC_KEY"); key && *key) options.updatePublicKey = key;
  // Tests install updates into a stand-in file, never over the executable under test.
  if (const char* target = std::getenv("ORLAVIN_UPDATE_TARGET"); target && *target) options.updateTarget = target;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 < argc) return std::string(argv[++i]);
      std::fprintf(stderr, "orlavin: %s needs a value\n", arg.c_str());
      return std::nullopt;
    };
    if (arg == "--automation") options.automation = true;
    else if (arg == "--console") options.console = true;
    else if (arg == "--gapplication-service") options.service = true;
    else if (arg == "--version") {
      std::printf("%s %s\n", kAppName.data(), kAppVersion.data());
      return 0;
    } else if (arg == "--help" || arg == "-h") {
      printUsage();
      return 0;
    } else if (arg == "--path") {
      auto v = value();
      if (!v || v->empty() || v->front() != '/') return 2;
      options.startPath = *v;
    } else if (arg == "--cloud") {
      auto v = value();
      if (!v) return 2;
      options.cloudOrigin = *v;
    } else if (arg == "--update-endpoint") {
      auto v = value();
      if (!v) return 2;
      options.updateEndpoint = *v;
    } else if (arg == "--update-key") {
      auto v = value();
      if (!v) return 2;
      options.updatePublicKey = *v;
    } else if (arg.rfind(kSchemeOrigin, 0) == 0) {
      // A link to the application itself (a password-reset mail, say): open at its path. The
      // desktop normally hands links over D-Bus; this is the launchers' fallback.
      std::string path = arg.substr(std::strlen(kSchemeOrigin));
      options.startPath = path.empty() || path.front() != '/' ? "/" + path : path;
      options.link = kSchemeOrigin + options.startPath;
    } else {
      std::fprintf(stderr, "orlavin: unknown option %s (see --help)\n", arg.c_str());
      return 2;
    }
  }
  return std::nullopt;
}

class ShellEventSink final : public EventSink {
 public:
  explicit ShellEventSink(Shell& shell) : shell_(shell) {}
  void emit(std::string_view event, const nlohmann::json& data) override {
    shell_.emitEvent({{"event", event}, {"data", data}});
  }

 private:
  Shell& shell_;
};

}  // namespace

int run(int argc, char** argv) {
  Options options;
  if (auto status = parseOptions(argc, argv, options)) return *status;

  const AppDirs dirs = appDirs(kAppIdentifier.data());

  auto shell = makeShell();
  if (auto ready = shell->init(argc, argv); !ready.ok()) abortRunning(ready.error().message);

  // One process per profile: a second one hands its link (or a request to come forward) to
  // the running one and ends here, before it opens the profile's database.
  const std::string applicationIdForProfile = applicationId(kAppIdentifier, dirs.data, defaultDataDir(kAppIdentifier.data()));
  auto claimed = shell->claim(applicationIdForProfile, Shell::Claim{options.service, options.automation});
  if (!claimed.ok()) abortRunning(claimed.error().message);
  if (*claimed == Shell::Instance::Remote) {
    shell->forward(options.link);
    return 0;
  }

  // Window-state facility.
  const auto stateFile = dirs.config / kWindowStateFileName;
  auto windowStates = loadWindowStates(stateFile);

  // Logging facility: Info and above, standard output and one capped file.
  std::string logError;
  if (!log::Facility::instance().configure(log::Config{log::Level::Info, true, dirs.logs / "Orlavin.log", log::kMaxFileBytes},
                                           &logError))
    abortRunning(logError);

  // The application context, built on its own thread.
  const ResourceTable embedded = embeddedResources();
  AppContext context = buildOnContextThread([&] { return buildAppContext(embedded, options.cloudOrigin); });

  ShellEventSink events(*shell);
  CoreConfig coreConfig{dirs.data, context.cloudOrigin, "orlavin://localhost", makeSecretServiceStore(),
                        std::make_shared<EmbeddedFontSource>(embedded), makeDesktopFileChooser(*shell, options.automation),
                        makeDesktopSaveChooser(*shell, options.automation)};
  coreConfig.updateEndpoint = options.updateEndpoint;
  coreConfig.updatePublicKey = options.updatePublicKey;
  coreConfig.updateTarget = options.updateTarget;
  Core core(std::move(coreConfig), events);
  core.start();
  // Changes made offline go out as soon as the network is back.
  auto networkWatch = watchNetwork([&core] { core.networkOnline(); });

  // The core's dispatcher checks each command against the catalogue and answers it.
  auto bridge = [&core](std::string cmd, nlohmann::json args, std::function<void(nlohmann::json)> reply) {
    core.invoke(std::move(cmd), std::move(args), std::move(reply));
  };

  WindowConfig window;
  window.title = context.productName;
  window.iconPng = context.iconPng;
  if (auto it = windowStates.find(window.label); it != windowStates.end()) window.saved = it->second;

  WebViewConfig web;
  web.startUrl = "orlavin://localhost" + options.startPath;
  web.dataDir = dirs.webviewData;
  web.cacheDir = dirs.webviewCache;
  web.automation = options.automation;
  web.consoleToStdout = options.console;

  auto saveState = [&](const WindowState& state) {
    windowStates[window.label] = state;
    if (auto saved = saveWindowStates(stateFile, windowStates); !saved.ok())
      log::warn("[window-state] cannot save: " + saved.error().message);
  };
  // Nothing here waits for the core: the last saves run once the main loop has returned.
  shell->onWindowClosing = [&](const WindowState& state) { saveState(state); };
  shell->onWindowHidden = [&core] { core.windowHidden(); };
  shell->onFilesDropped = [&shell, &core](std::vector<std::filesystem::path> files) {
    acceptDroppedFiles(*shell, core, files);
  };
  shell->onCoverRequest = [&core](std::string bookId, std::function<void(std::optional<Shell::CoverImage>)> done) {
    core.coverImage(std::move(bookId), [done = std::move(done)](std::optional<Core::CoverImage> image) {
      if (!image) return done(std::nullopt);
      done(Shell::CoverImage{std::move(image->mime), std::move(image->bytes)});
    });
  };

  if (auto opened = shell->open(window, web, context.resources, bridge); !opened.ok()) abortRunning(opened.error().message);
  log::info("[host] " + context.productName + " " + context.version + " started");

  // A polite stop from outside closes the window like the user would.
  auto quitOnSignal = +[](gpointer data) -> gboolean {
    static_cast<Shell*>(data)->quit();
    return G_SOURCE_CONTINUE;
  };
  g_unix_signal_add(SIGTERM, quitOnSignal, shell.get());
  g_unix_signal_add(SIGINT, quitOnSignal, shell.get());

  shell->run();
  saveState(shell->windowState());
  // The window is gone and nothing waits on this thread any more: the open book's last
  // position is stored before the core stops.
  if (!core.flushBeforeExit()) log::warn("[host] the last saves did not finish in time");
  log::info("[host] exit");
  return 0;
}

}  // namespace orlavin::host
