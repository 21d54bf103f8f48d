#include "core/app/preference_commands.h"

#include <asio/awaitable.hpp>

#include "core/api/preferences_api.h"
#include "core/sync/preferences_repository.h"

namespace orlavin {

namespace {

// Preference records and override sets are JSON objects; anything else would be stored as
// garbage and break every later load.
Result<void> requireObject(const nlohmann::json& prefs) {
  if (!prefs.is_object()) return Error::of(ErrorCode::InvalidArgument, "Reading preferences must be an object");
  return {};
}

Result<void> requireBookId(const std::string& bookId) {
  if (bookId.empty()) return Error::of(ErrorCode::InvalidArgument, "A book id is required");
  return {};
}

// The offline-first preferences repository (local copy plus outbox) when the core has one;
// without it the cloud is asked directly.
sync::HybridPreferencesRepository* offlineFirst(ServiceRegistry& registry) {
  try {
    return dynamic_cast<sync::HybridPreferencesRepository*>(registry.getPreferencesRepository().get());
  } catch (const RegistryError&) {
    return nullptr;
  }
}

}  // namespace

void registerPreferenceCommands(CommandContext& ctx) {
  using namespace bridge;
  net::HttpClient& http = ctx.http;
  ServiceRegistry& registry = ctx.registry;

  ctx.dispatcher.on<cmd::PreferencesGet>([&http, &registry](cmd::PreferencesGet::Args) -> asio::awaitable<Result<nlohmann::json>> {
    if (auto* repository = offlineFirst(registry)) {
      auto read = repository->getReadingPrefs();
      co_return co_await std::move(read);
    }
    co_return co_await api::preferences::getReadingPrefs(http);
  });

  ctx.dispatcher.on<cmd::PreferencesSave>([&http, &registry](cmd::PreferencesSave::Args a) -> asio::awaitable<Result<nlohmann::json>> {
    if (auto valid = requireObject(a.prefs); !valid.ok()) co_return valid.takeError();
    if (auto* repository = offlineFirst(registry)) {
      auto write = repository->putReadingPrefs(std::move(a.prefs));
      co_return co_await std::move(write);
    }
    co_return co_await api::preferences::putReadingPrefs(http, std::move(a.prefs));
  });

  ctx.dispatcher.on<cmd::BookSettingsGet>([&http, &registry](cmd::BookSettingsGet::Args a) -> asio::awaitable<Result<BookSettingsReply>> {
    if (auto valid = requireBookId(a.bookId); !valid.ok()) co_return valid.takeError();
    Result<api::BookSettings> settings = Error::of("");
    if (auto* repository = offlineFirst(registry)) {
      auto read = repository->getBookSettings(std::move(a.bookId));
      settings = co_await std::move(read);
    } else {
      settings = co_await api::preferences::getBookSettings(http, std::move(a.bookId));
    }
    if (!settings.ok()) co_return settings.takeError();
    BookSettingsReply reply;
    // A book never configured has no override object; the interface expects an empty set.
    reply.prefs = settings->prefs.is_object() ? settings->prefs : nlohmann::json::object();
    if (!settings->book.title.empty()) reply.book.title = settings->book.title;
    if (!settings->book.language.empty()) reply.book.language = settings->book.language;
    co_return reply;
  });

  ctx.dispatcher.on<cmd::BookSettingsSave>([&http, &registry](cmd::BookSettingsSave::Args a) -> asio::awaitable<Result<std::nullptr_t>> {
    if (auto valid = requireBookId(a.bookId); !valid.ok()) co_return valid.takeError();
    if (auto valid = requireObject(a.prefs); !valid.ok()) co_return valid.takeError();
    Result<void> saved;
    if (auto* repository = offlineFirst(registry)) {
      auto write = repository->putBookSettings(std::move(a.bookId), std::move(a.prefs));
      saved = co_await std::move(write);
    } else {
      saved = co_await api::preferences::putBookSettings(http, std::move(a.bookId), std::move(a.prefs));
    }
    if (!saved.ok()) co_return saved.takeError();
    co_return nullptr;
  });

  ctx.dispatcher.on<cmd::BookSettingsDelete>([&http, &registry](cmd::BookSettingsDelete::Args a) -> asio::awaitable<Result<std::nullptr_t>> {
    if (auto valid = requireBookId(a.bookId); !valid.ok()) co_return valid.takeError();
    Result<void> deleted;
    if (auto* repository = offlineFirst(registry)) {
      auto write = repository->deleteBookSettings(std::move(a.bookId));
      deleted = co_await std::move(write);
    } else {
      deleted = co_await api::preferences::deleteBookSettings(http, std::move(a.bookId));
    }
    if (!deleted.ok()) co_return deleted.takeError();
    co_return nullptr;
  });
}

}  // namespace orlavin
