#include "core/app/preference_commands.h"

#include <asio/awaitable.hpp>

#include "core/sync/preferences_repository.h"

namespace orlavin {

namespace {

// Preference records and override sets are JSON objects; anything else would be stored as
// garbage and break every later load.
Result<void> requireObject(const nlohmann::json& prefs) {
  if (!prefs.is_object()) return Error::of("Reading preferences must be an object");
  return {};
}

Result<void> requireBookId(const std::string& bookId) {
  if (bookId.empty()) return Error::of("A book id is required");
  return {};
}

}  // namespace

void registerPreferenceCommands(CommandContext& ctx) {
  using namespace bridge;
  // The offline-first repository: the local copy answers at once and changes queue for the cloud.
  std::shared_ptr<sync::HybridPreferencesRepository> repository = ctx.sync.preferences();

  ctx.dispatcher.on<cmd::PreferencesGet>([repository](cmd::PreferencesGet::Args) -> asio::awaitable<Result<nlohmann::json>> {
    auto read = repository->getReadingPrefs();
    co_return co_await std::move(read);
  });

  ctx.dispatcher.on<cmd::PreferencesSave>([repository](cmd::PreferencesSave::Args a) -> asio::awaitable<Result<nlohmann::json>> {
    if (auto valid = requireObject(a.prefs); !valid.ok()) co_return valid.takeError();
    auto write = repository->putReadingPrefs(std::move(a.prefs));
    co_return co_await std::move(write);
  });

  ctx.dispatcher.on<cmd::BookSettingsGet>([repository](cmd::BookSettingsGet::Args a) -> asio::awaitable<Result<BookSettingsReply>> {
    if (auto valid = requireBookId(a.bookId); !valid.ok()) co_return valid.takeError();
    auto read = repository->getBookSettings(std::move(a.bookId));
    Result<api::BookSettings> settings = co_await std::move(read);
    if (!settings.ok()) co_return settings.takeError();
    BookSettingsReply reply;
    // A book never configured has no override object; the interface expects an empty set.
    reply.prefs = settings->prefs.is_object() ? settings->prefs : nlohmann::json::object();
    if (!settings->book.title.empty()) reply.book.title = settings->book.title;
    if (!settings->book.language.empty()) reply.book.language = settings->book.language;
    co_return reply;
  });

  ctx.dispatcher.on<cmd::BookSettingsSave>([repository](cmd::BookSettingsSave::Args a) -> asio::awaitable<Result<std::nullptr_t>> {
    if (auto valid = requireBookId(a.bookId); !valid.ok()) co_return valid.takeError();
    if (auto valid = requireObject(a.prefs); !valid.ok()) co_return valid.takeError();
    auto write = repository->putBookSettings(std::move(a.bookId), std::move(a.prefs));
    Result<void> saved = co_await std::move(write);
    if (!saved.ok()) co_return saved.takeError();
    co_return nullptr;
  });

  ctx.dispatcher.on<cmd::BookSettingsDelete>([repository](cmd::BookSettingsDelete::Args a) -> asio::awaitable<Result<std::nullptr_t>> {
    if (auto valid = requireBookId(a.bookId); !valid.ok()) co_return valid.takeError();
    auto write = repository->deleteBookSettings(std::move(a.bookId));
    Result<void> deleted = co_await std::move(write);
    if (!deleted.ok()) co_return deleted.takeError();
    co_return nullptr;
  });
}

}  // namespace orlavin
