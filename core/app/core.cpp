/*
 * Builds the whole core and connects the host to it. boot() runs on the caller's thread and
 * creates, in order, the settings file, the platform adapter, the session, the local stores, the
 * HTTP client, the app services and the logger, then registers every command on the dispatcher.
 * start() also queues the database open and only then starts the loop thread, so every handler is
 * in place before any work runs. Each later entry point (invoke, windowHidden, networkOnline,
 * coverImage, flushBeforeExit, runOnLoop) posts or spawns its work on that loop. Handlers
 * therefore share the stores, session and services without locks.
 */
#include "core/app/core.h"

#include <future>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

#include "core/account/auth_use_cases.h"
#include "core/api/client_logs_api.h"
#include "core/app/analytics_commands.h"
#include "core/app/app_info.h"
#include "core/app/library_commands.h"
#include "core/app/preference_commands.h"
#include "core/app/sync_commands.h"
#include "core/app/search_commands.h"
#include "core/app/reader_commands.h"
#include "core/app/ai_commands.h"
#include "core/app/lookup_commands.h"
#include "core/app/speech_commands.h"
#include "core/app/review_commands.h"
#include "core/app/vocabulary_commands.h"
#include "core/app/notes_commands.h"
#include "core/app/share_commands.h"
#include "core/app/updater_commands.h"
#include "core/i18n/catalogue.h"
#include "core/library/cloud_cover.h"
#include "core/log/log_facility.h"

namespace orlavin {

namespace {

// Keys of the interface's key-value storage all begin with "orlavin-"; secrets never live there.
bool isInterfaceKey(std::string_view key) { return key.starts_with("orlavin-") && key.size() > 8; }

// Builds the InvalidArgument error that the storage commands return. The key is quoted in the
// message, so a rejected "theme" reads "\"theme\" is not a key the interface may store".
Error notAnInterfaceKey(std::string_view key) {
  return Error::of(ErrorCode::InvalidArgument, "\"" + std::string(key) + "\" is not a key the interface may store");
}

// The platform adapter of the desktop: storage in the settings file, navigation and theme
// changes sent to the interface.
class DesktopPlatformAdapter final : public PlatformAdapter {
 public:
  // Holds the store and the event sink by reference, so both must outlive the adapter. In the Core
  // these are settings_ and events_, which live as long as the Core does.
  DesktopPlatformAdapter(KeyValueStore& store, EventSink& events, std::string origin)
      : store_(store), events_(events), origin_(std::move(origin)) {}
  // Passes straight to the settings file with no key check. The "orlavin-" rule is applied by the
  // storage commands, so core code such as AppStartupValues may read any key through here.
  std::optional<std::string> storageGet(std::string_view key) override { return store_.get(key); }
  void storageSet(std::string_view key, std::string_view value) override { store_.set(key, value); }
  void storageRemove(std::string_view key) override { store_.remove(key); }
  // Sends the path to the interface as the "app.navigate" event with the record {"path": path};
  // the page does the navigating.
  void navigate(std::string_view path) override { events_.emit("app.navigate", {{"path", path}}); }
  std::string origin() const override { return origin_; }
  void setTheme(std::string_view theme) override { events_.emit("app.theme", {{"theme", theme}}); }

 private:
  KeyValueStore& store_;
  EventSink& events_;
  std::string origin_;
};

// Maps bridge log levels one to one onto the logger's levels.
LogLevel toLoggerLevel(bridge::LogLevel level) {
  switch (level) {
    case bridge::LogLevel::Debug: return LogLevel::Debug;
    case bridge::LogLevel::Info: return LogLevel::Info;
    case bridge::LogLevel::Warn: return LogLevel::Warn;
    case bridge::LogLevel::Error: return LogLevel::Error;
  }
  // Reached only for a value outside the four enumerators, such as one cast from a wider integer;
  // it falls back to Info.
  return LogLevel::Info;
}

}  // namespace

// Only stores the configuration. The registry, stores and services stay empty until start().
Core::Core(CoreConfig config, EventSink& events) : config_(std::move(config)), events_(events) {}

// stop() makes run() return even though the thread's work guard is still alive; the join then
// waits for any handler that is running to finish.
Core::~Core() {
  loop_.stop();
  if (thread_.joinable()) thread_.join();
}

// boot() finishes before the loop thread exists, so the registrations never race with a command.
void Core::start() {
  boot();
  // Open the database (and run its migrations) at once rather than on the first read.
  asio::co_spawn(
      loop_,
      [this]() -> asio::awaitable<void> {
        // A failed open is only logged. The core keeps running, and each store reports its own
        // errors when used.
        auto opening = stores_.host->open();
        auto opened = co_await std::move(opening);
        if (!opened.ok()) log::error("[core] the local database could not be opened: " + opened.error().message);
      },
      asio::detached);
  // The work guard keeps run() going when the queue is empty, so the thread waits for later posts
  // instead of exiting; only stop() in the destructor ends it.
  thread_ = std::thread([this] {
    auto guard = asio::make_work_guard(loop_);
    loop_.run();
  });
}

void Core::boot() {
  // Created first because the platform adapter and the session keep references to it.
  settings_ = std::make_unique<KeyValueStore>(config_.dataDir / "settings.json");
  registry_.setApiOrigin(config_.apiOrigin);
  registry_.setSource("desktop");
  registry_.setPlatformAdapter(std::make_shared<DesktopPlatformAdapter>(*settings_, events_, config_.pageOrigin));

  // Without a platform credential store, secrets are kept in memory and are gone when the process
  // ends.
  credentials_ = config_.credentials ? config_.credentials : std::make_shared<MemoryCredentialStore>();
  session_ = std::make_shared<account::Session>(
      std::make_shared<SecretSessionProvider>(*credentials_, config_.apiOrigin), *settings_);
  // Where to go when a session ends is the interface's choice.
  session_->setEndedListener([this](account::SessionEnd reason) {
    // Maps the session's end reason to the bridge's reason; a value outside the three enumerators
    // is reported as Refused.
    const auto data = bridge::evt::SessionEnded::Data{[reason] {
      switch (reason) {
        case account::SessionEnd::SignedOut: return bridge::SessionEndReason::SignedOut;
        case account::SessionEnd::AccountDeleted: return bridge::SessionEndReason::AccountDeleted;
        case account::SessionEnd::Refused: return bridge::SessionEndReason::Refused;
      }
      return bridge::SessionEndReason::Refused;
    }()};
    events_.emit(bridge::evt::SessionEnded::name, nlohmann::json(data));
  });
  // From here on the registry hands this session to anything that asks for one, including the HTTP
  // client built below.
  registry_.setSessionProvider(session_);

  // The local database "orlavin.db" and the caches over it.
  stores_ = makeLocalStores(config_.dataDir / "orlavin.db");
  // The stores must exist before the services below, which are built over them.
  registerStorageProviders(registry_, stores_);

  network_ = std::make_unique<net::NetworkThread>();
  http_ = std::make_unique<net::HttpClient>(registry_, *network_);
  // The services share the loop, the HTTP client, the stores and the session with the commands;
  // their processor is started only at the end of registerCommands.
  services_ = makeAppServices(loop_, registry_, *http_, stores_, *session_, events_);

  // Relayed records go out on the core loop, whichever thread reported them.
  relay_ = std::make_shared<logging::LogRelay>(
      [this](nlohmann::json record) {
        // Each relayed record becomes its own detached send; its result is not awaited or checked.
        asio::co_spawn(loop_, api::clientlogs::send(*http_, std::move(record)), asio::detached);
      },
      logging::monotonicSeconds,
      [this](std::chrono::milliseconds delay, std::function<void()> fn) {
        // The timer is captured in its own handler, which keeps it alive until the wait ends; a
        // local timer would be destroyed on return and cancel the wait.
        auto timer = std::make_shared<asio::steady_timer>(loop_, delay);
        timer->async_wait([timer, fn = std::move(fn)](const asio::error_code& ec) {
          // A wait cancelled by an error, such as when the loop shuts down, skips the callback.
          if (!ec) fn();
        });
      });
  logger_ = std::make_shared<logging::DesktopLogger>(relay_);
  registry_.setClientLogger(logger_);
  // Mirrors every finished request into the logger, passing whether it went to the cloud API.
  http_->setRequestObserver([this](const net::RequestRecord& r) {
    logging::mirrorRequest(*logger_, {r.url, r.method, r.status, r.error, r.durationMs}, r.cloudApi);
  });
  // Registered last: the LogReport handler uses logger_, and the command groups use the services
  // built above.
  registerCommands();
  log::info("[core] started; data in " + config_.dataDir.string());
}

void Core::registerCommands() {
  using namespace bridge;
  dispatcher_.onSync<cmd::Log>([](cmd::Log::Args a) -> Result<std::nullptr_t> {
    // Writes the page's message under the source "webview", converting the bridge level twice: to
    // the logger's level, then to the facility's.
    log::write(toFacilityLevel(toLoggerLevel(a.level)), a.message, "webview");
    return nullptr;
  });
  dispatcher_.onSync<cmd::LogReport>([this](cmd::LogReport::Args a) -> Result<std::nullptr_t> {
    LogRecord record{std::move(a.message), std::move(a.stack), std::nullopt};
    // An absent or null context leaves none. An array is kept as it is, and any other value is
    // wrapped, so {"a":1} becomes [{"a":1}].
    if (a.context && !a.context->is_null()) record.context = a.context->is_array() ? *a.context : nlohmann::json::array({*a.context});
    logger_->reportFromInterface(toLoggerLevel(a.level), record, a.url);
    return nullptr;
  });
  dispatcher_.onSync<cmd::AppInfo>([](cmd::AppInfo::Args) -> Result<AppInfo> {
    return AppInfo{std::string(kAppName), std::string(kAppVersion), std::string(kAppIdentifier)};
  });
  // Reads the three keys without the interface-key check; a missing key becomes null, so a fresh
  // folder answers {"theme":null,"themeMode":null,"locale":null}.
  dispatcher_.onSync<cmd::AppStartupValues>([this](cmd::AppStartupValues::Args) -> Result<StartupValues> {
    auto& platform = registry_.platform();
    return StartupValues{platform.storageGet("orlavin-theme"), platform.storageGet("orlavin-theme-mode"),
                         platform.storageGet("orlavin-ui-locale")};
  });
  dispatcher_.onSync<cmd::StorageGet>([this](cmd::StorageGet::Args a) -> Result<std::optional<std::string>> {
    // The key must start with "orlavin-" and have at least one more character, so "", "theme",
    // "orlavin_session_token" and the bare "orlavin-" are all refused.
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
  // The account commands build their own AuthContext instead of using the shared command context.
  registerAccountCommands();
  // Command groups with their own files.
  auto ctx = commandContext();
  registerSyncCommands(ctx);
  registerReaderCommands(ctx, ReaderCommandsOptions{config_.fonts});
  registerPreferenceCommands(ctx);
  registerLibraryCommands(ctx);
  registerSearchCommands(ctx);
  registerAiCommands(ctx, AiCommandsOptions{*credentials_});
  // Lookup uses the same credential store as the AI commands, plus the dictionary folders from the
  // configuration.
  registerLookupCommands(ctx, AiCommandsOptions{*credentials_},
                         LookupDictionaries{config_.dictdDirectory, config_.hunspellDirectory});
  // Uses the configured audio output factory when one is set, otherwise the desktop audio output.
  speech_ = std::make_shared<speech::SpeechService>(
      loop_.get_executor(), config_.speechOutput ? config_.speechOutput : speech::SpeechService::OutputFactory(speech::makeDesktopAudioOutput));
  registerSpeechCommands(ctx, speech_);
  registerReviewCommands(ctx);
  registerVocabularyCommands(ctx);
  registerNotesCommands(ctx);
  registerShareCommands(ctx);
  // An empty endpoint or key falls back to the build's constants; the version always comes from
  // the build.
  registerUpdaterCommands(ctx, update::UpdaterSettings{
                                   config_.updateEndpoint.empty() ? std::string(kUpdateEndpoint) : config_.updateEndpoint,
                                   config_.updatePublicKey.empty() ? std::string(kUpdatePublicKey) : config_.updatePublicKey,
                                   std::string(kAppVersion), config_.updateTarget});
  registerAnalyticsCommands(ctx);
  // Every outbox handler and command is in place: the first pass sends what the last run left.
  services_.sync->start();
}

// Every reference in the context is to a member of this Core; the translate lambda captures this,
// so the context must not outlive the Core.
CommandContext Core::commandContext() {
  return CommandContext{loop_,      registry_, dispatcher_, *http_,
                        stores_,    *settings_, events_,     lifecycle_,
                        *session_,  [this](std::string_view key) { return translate(key); },
                        *services_.sync, *services_.search, *services_.analytics, config_.fileChooser,
                        config_.saveChooser};
}

void Core::windowHidden() {
  // Returns at once; the hooks run later on the loop, in the order they were added.
  asio::post(loop_, [this] {
    for (auto& hook : lifecycle_.windowHidden) hook();
  });
}

// Must not run on the loop thread: the wait below would block the very thread that has to run the
// hooks.
bool Core::flushBeforeExit(std::chrono::milliseconds limit) {
  // The promise is shared: the wait may give up before the hooks finish, and they finish later.
  auto finished = std::make_shared<std::promise<void>>();
  auto done = finished->get_future();
  asio::co_spawn(
      loop_,
      [this]() -> asio::awaitable<void> {
        // The unload-safe sends first, so the cloud hears of the last position at once when
        // it can; then the saves that must be stored on this device.
        for (auto& hook : lifecycle_.windowHidden) hook();
        // Each beforeExit hook is awaited before the next starts, so they finish in the order they
        // were added.
        for (auto& hook : lifecycle_.beforeExit) {
          auto flushing = hook();
          co_await std::move(flushing);
        }
      },
      [finished](std::exception_ptr) { finished->set_value(); });
  // Returns false when the limit passed first; the hooks keep running, and the shared promise
  // outlives this call.
  return done.wait_for(limit) == std::future_status::ready;
}

void Core::coverImage(std::string bookId, std::function<void(std::optional<CoverImage>)> done) {
  asio::co_spawn(
      loop_,
      [this, bookId = std::move(bookId)]() -> asio::awaitable<std::optional<library::CloudCover>> {
        // The request goes through the core's HTTP client, which takes the session from the
        // registry.
        auto op = library::fetchCloudCover(*http_, bookId);
        co_return co_await std::move(op);
      },
      [done = std::move(done)](std::exception_ptr error, std::optional<library::CloudCover> cover) {
        // An exception and a missing cover are treated alike: done receives nullopt, and it runs
        // exactly once in every case.
        if (error || !cover) return done(std::nullopt);
        done(CoverImage{std::move(cover->mime), std::move(cover->bytes)});
      });
}

void Core::networkOnline() {
  asio::post(loop_, [this] {
    // Runs on the loop, like every other call into the services.
    services_.sync->networkOnline();
  });
}

std::string Core::translate(std::string_view key) const {
  // The locale is read from settings on every call, so a change made by the page applies to the
  // next message.
  auto stored = settings_->get("orlavin-ui-locale");
  // A missing or unsupported locale, such as "xx", falls back to "en".
  const std::string locale = stored && i18n::isUiLocale(*stored) ? *stored : "en";
  return i18n::tWithMessages(locale, key);
}

void Core::registerAccountCommands() {
  using namespace bridge;
  // Each handler call builds a fresh AuthContext, with translate and the analytics service
  // captured by reference.
  auto ctx = [this] {
    return account::AuthContext{*http_, registry_, *session_, [this](std::string_view key) { return translate(key); },
                                services_.analytics.get()};
  };
  dispatcher_.on<cmd::AuthCurrentUser>([ctx](cmd::AuthCurrentUser::Args) -> asio::awaitable<Result<std::optional<User>>> {
    auto op = account::fetchCurrentUser(ctx());
    auto user = co_await std::move(op);
    // Three outcomes: an error is passed on, nobody signed in gives an empty optional (a null
    // result), and otherwise the API user is copied into the bridge record.
    if (!user.ok()) co_return user.takeError();
    if (!*user) co_return std::optional<User>{};
    const api::User& u = **user;
    co_return std::optional<User>(User{u.id, u.username, u.email, u.nickname, u.isGuest});
  });
  dispatcher_.on<cmd::AuthLogin>([ctx](cmd::AuthLogin::Args a) -> asio::awaitable<Result<std::optional<std::string>>> {
    auto op = account::login(ctx(), std::move(a.identity), std::move(a.password));
    co_return co_await std::move(op);
  });
  dispatcher_.on<cmd::AuthRegister>([ctx](cmd::AuthRegister::Args a) -> asio::awaitable<Result<std::optional<std::string>>> {
    auto op = account::registerUser(ctx(), std::move(a.username), std::move(a.email), std::move(a.password));
    co_return co_await std::move(op);
  });
  dispatcher_.on<cmd::AuthRequestPasswordRecovery>(
      [ctx](cmd::AuthRequestPasswordRecovery::Args a) -> asio::awaitable<Result<std::optional<std::string>>> {
        auto op = account::requestPasswordRecovery(ctx(), std::move(a.email));
        co_return co_await std::move(op);
      });
  dispatcher_.on<cmd::AuthResetPassword>([ctx](cmd::AuthResetPassword::Args a) -> asio::awaitable<Result<std::optional<std::string>>> {
    auto op = account::resetPassword(ctx(), std::move(a.userId), std::move(a.secret), std::move(a.password));
    co_return co_await std::move(op);
  });
  dispatcher_.on<cmd::AuthUpdateNickname>([ctx](cmd::AuthUpdateNickname::Args a) -> asio::awaitable<Result<std::optional<std::string>>> {
    auto op = account::updateUserNickname(ctx(), std::move(a.nickname));
    co_return co_await std::move(op);
  });
  dispatcher_.on<cmd::AuthLogout>([ctx](cmd::AuthLogout::Args) -> asio::awaitable<Result<std::nullptr_t>> {
    auto op = account::logoutUser(ctx());
    // The outcome of logoutUser is not checked; the reply is always a success with null.
    co_await std::move(op);
    co_return nullptr;
  });
  dispatcher_.on<cmd::AuthDeleteAccount>([this, ctx](cmd::AuthDeleteAccount::Args) -> asio::awaitable<Result<std::nullptr_t>> {
    // Whose data this device holds must be known before the session goes.
    const auto userId = session_->signedInUserId();
    auto op = account::deleteAccount(ctx());
    auto deleted = co_await std::move(op);
    // A failed deletion stops here, before any local data is touched.
    if (!deleted.ok()) co_return deleted.takeError();
    if (userId) {
      auto forget = services_.sync->owner().forgetUser(*userId);
      auto forgotten = co_await std::move(forget);
      // If the local data cannot be removed, the error is only logged; the reply still reports
      // success because the account itself is gone.
      if (!forgotten.ok()) log::error("[core] the deleted account's local data could not be removed: " + forgotten.error().message);
    }
    co_return nullptr;
  });
}

void Core::invoke(std::string cmd, nlohmann::json args, std::function<void(nlohmann::json)> done) {
  // The name is copied before cmd is moved into the coroutine, so the error path can still name
  // the command.
  std::string name = cmd;
  asio::co_spawn(
      loop_,
      [this, cmd = std::move(cmd), args = std::move(args)]() -> asio::awaitable<nlohmann::json> {
        // The dispatcher turns each handler's Result into a wire reply; unknown commands come back
        // as error replies, not exceptions.
        auto op = dispatcher_.dispatch(cmd, args);
        co_return co_await std::move(op);
      },
      [this, name = std::move(name), done = std::move(done)](std::exception_ptr error, nlohmann::json reply) {
        // Only exceptions that escaped the coroutine arrive here; errors a handler returns are
        // already in the reply.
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
          // The escaped exception's text goes only to the log; the caller gets a generic Internal
          // error reply.
          reply = bridge::errorReply(Error::of(ErrorCode::Internal, "command failed unexpectedly"));
        }
        done(std::move(reply));
      });
}

// The promise lives on this stack and is captured by reference; that works because the wait below
// holds this frame until set_value has run.
void Core::runOnLoop(std::function<void()> fn) {
  std::promise<void> finished;
  asio::post(loop_, [&] {
    fn();
    finished.set_value();
  });
  // Called from the loop thread, this would wait forever, because the posted task could never run.
  finished.get_future().wait();
}

}  // namespace orlavin
