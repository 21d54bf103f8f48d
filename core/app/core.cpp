#include "core/app/core.h"

#include <future>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

#include "core/app/app_info.h"
#include "core/log/log_facility.h"

namespace orlavin {

namespace {

// Keys of the interface's key-value storage all begin with "orlavin-"; secrets never live there.
bool isInterfaceKey(std::string_view key) { return key.starts_with("orlavin-") && key.size() > 8; }

Error notAnInterfaceKey(std::string_view key) {
  return Error::of("\"" + std::string(key) + "\" is not a key the interface may store");
}

// The platform adapter of the desktop: storage in the settings file, navigation and theme
// changes sent to the interface.
class DesktopPlatformAdapter final : public PlatformAdapter {
 public:
  DesktopPlatformAdapter(KeyValueStore& store, EventSink& events, std::string origin)
      : store_(store), events_(events), origin_(std::move(origin)) {}
  std::optional<std::string> storageGet(std::string_view key) override { return store_.get(key); }
  void storageSet(std::string_view key, std::string_view value) override { store_.set(key, value); }
  void storageRemove(std::string_view key) override { store_.remove(key); }
  void navigate(std::string_view path) override { events_.emit("app.navigate", {{"path", path}}); }
  std::string origin() const override { return origin_; }
  void setTheme(std::string_view theme) override { events_.emit("app.theme", {{"theme", theme}}); }

 private:
  KeyValueStore& store_;
  EventSink& events_;
  std::string origin_;
};

log::Level facilityLevel(bridge::LogLevel level) {
  switch (level) {
    case bridge::LogLevel::Debug: return log::Level::Debug;
    case bridge::LogLevel::Info: return log::Level::Info;
    case bridge::LogLevel::Warn: return log::Level::Warn;
    case bridge::LogLevel::Error: return log::Level::Error;
  }
  return log::Level::Info;
}

LogLevel toLoggerLevel(bridge::LogLevel level) {
  switch (level) {
    case bridge::LogLevel::Debug: return LogLevel::Debug;
    case bridge::LogLevel::Info: return LogLevel::Info;
    case bridge::LogLevel::Warn: return LogLevel::Warn;
    case bridge::LogLevel::Error: return LogLevel::Error;
  }
  return LogLevel::Info;
}

}  // namespace

Core::Core(CoreConfig config, EventSink& events) : config_(std::move(config)), events_(events) {}

Core::~Core() {
  loop_.stop();
  if (thread_.joinable()) thread_.join();
}

void Core::start() {
  boot();
  thread_ = std::thread([this] {
    auto guard = asio::make_work_guard(loop_);
    loop_.run();
  });
}

void Core::boot() {
  settings_ = std::make_unique<KeyValueStore>(config_.dataDir / "settings.json");
  registry_.setApiOrigin(config_.apiOrigin);
  registry_.setSource("desktop");
  registry_.setPlatformAdapter(std::make_shared<DesktopPlatformAdapter>(*settings_, events_, config_.pageOrigin));

  credentials_ = config_.credentials ? config_.credentials : std::make_shared<MemoryCredentialStore>();
  registry_.setSessionProvider(std::make_shared<SecretSessionProvider>(*credentials_));

  // The relay's sender is attached once the cloud client exists; until then reports are local.
  relay_ = std::make_shared<logging::LogRelay>(
      [](nlohmann::json) {}, logging::monotonicSeconds,
      [this](std::chrono::milliseconds delay, std::function<void()> fn) {
        auto timer = std::make_shared<asio::steady_timer>(loop_, delay);
        timer->async_wait([timer, fn = std::move(fn)](const asio::error_code& ec) {
          if (!ec) fn();
        });
      });
  logger_ = std::make_shared<logging::DesktopLogger>(relay_);
  registry_.setClientLogger(logger_);
  registerCommands();
  log::info("[core] started; data in " + config_.dataDir.string());
}

void Core::registerCommands() {
  using namespace bridge;
  dispatcher_.onSync<cmd::Log>([](cmd::Log::Args a) -> Result<std::nullptr_t> {
    log::write(facilityLevel(a.level), a.message, "webview");
    return nullptr;
  });
  dispatcher_.onSync<cmd::LogReport>([this](cmd::LogReport::Args a) -> Result<std::nullptr_t> {
    LogRecord record{std::move(a.message), std::move(a.stack), std::nullopt};
    if (a.context && !a.context->is_null()) record.context = a.context->is_array() ? *a.context : nlohmann::json::array({*a.context});
    logger_->reportFromInterface(toLoggerLevel(a.level), record, a.url);
    return nullptr;
  });
  dispatcher_.onSync<cmd::AppInfo>([](cmd::AppInfo::Args) -> Result<AppInfo> {
    return AppInfo{std::string(kAppName), std::string(kAppVersion), std::string(kAppIdentifier)};
  });
  dispatcher_.onSync<cmd::AppStartupValues>([this](cmd::AppStartupValues::Args) -> Result<StartupValues> {
    auto& platform = registry_.platform();
    return StartupValues{platform.storageGet("orlavin-theme"), platform.storageGet("orlavin-ui-locale")};
  });
  dispatcher_.onSync<cmd::StorageGet>([this](cmd::StorageGet::Args a) -> Result<std::optional<std::string>> {
    if (!isInterfaceKey(a.key)) return notAnInterfaceKey(a.key);
    return registry_.platform().storageGet(a.key);
  });
  dispatcher_.onSync<cmd::StorageSet>([this](cmd::StorageSet::Args a) -> Result<std::nullptr_t> {
    if (!isInterfaceKey(a.key)) return notAnInterfaceKey(a.key);
    registry_.platform().storageSet(a.key, a.value);
    return nullptr;
  });
  dispatcher_.onSync<cmd::StorageRemove>([this](cmd::StorageRemove::Args a) -> Result<std::nullptr_t> {
    if (!isInterfaceKey(a.key)) return notAnInterfaceKey(a.key);
    registry_.platform().storageRemove(a.key);
    return nullptr;
  });
  // Until accounts exist there is never a signed-in user.
  dispatcher_.onSync<cmd::AuthCurrentUser>([](cmd::AuthCurrentUser::Args) -> Result<std::optional<User>> {
    return std::optional<User>{};
  });
}

void Core::invoke(std::string cmd, nlohmann::json args, std::function<void(nlohmann::json)> done) {
  std::string name = cmd;
  asio::co_spawn(
      loop_,
      [this, cmd = std::move(cmd), args = std::move(args)]() -> asio::awaitable<nlohmann::json> {
        co_return co_await dispatcher_.dispatch(cmd, args);
      },
      [this, name = std::move(name), done = std::move(done)](std::exception_ptr error, nlohmann::json reply) {
        if (error) {
          // An exception that escaped a command's coroutine: a bug, reported like the
          // interface's unhandled failures.
          std::string what = "unknown exception";
          try {
            std::rethrow_exception(error);
          } catch (const std::exception& e) {
            what = e.what();
          } catch (...) {
          }
          logger_->report(LogLevel::Error, logging::serializeArgs({std::string("[core] unhandled failure in " + name + ": " + what)}));
          reply = bridge::errorReply(Error::of("command failed unexpectedly"));
        }
        done(std::move(reply));
      });
}

void Core::runOnLoop(std::function<void()> fn) {
  std::promise<void> finished;
  asio::post(loop_, [&] {
    fn();
    finished.set_value();
  });
  finished.get_future().wait();
}

}  // namespace orlavin
