/*
 * Registers the bridge handlers for reading preferences: the user's defaults, each book's override
 * record, and the fixed list of reading languages. The asynchronous handlers share one preferences
 * repository, captured by value. Each awaits its operation and passes any error straight back.
 * Otherwise it turns the stored JSON into the bridge record through records::readingPrefs. The
 * three per-book commands first refuse an empty book id, and the language list is built
 * synchronously from the text directory without touching the repository.
 */
#include "core/app/preference_commands.h"

#include <asio/awaitable.hpp>

#include "core/app/bridge_records.h"
#include "core/sync/preferences_repository.h"
#include "core/text/language_directory.h"

namespace orlavin {

namespace {

// Shared guard of the per-book commands: an empty id fails with InvalidArgument and the message
// the interface shows, before any repository call is made.
Result<void> requireBookId(const std::string& bookId) {
  if (bookId.empty()) return Error::of(ErrorCode::InvalidArgument, "A book id is required");
  return {};
}

}  // namespace

void registerPreferenceCommands(CommandContext& ctx) {
  using namespace bridge;
  // The offline-first repository: the local copy answers at once and changes queue for the cloud.
  std::shared_ptr<sync::HybridPreferencesRepository> repository = ctx.sync.preferences();

  // Reads the defaults from the repository. A failed read returns its error unchanged; otherwise
  // the stored JSON becomes the bridge record.
  ctx.dispatcher.on<cmd::PreferencesGet>([repository](cmd::PreferencesGet::Args) -> asio::awaitable<Result<ReadingPrefs>> {
    auto read = repository->getReadingPrefs();
    Result<nlohmann::json> stored = co_await std::move(read);
    if (!stored.ok()) co_return stored.takeError();
    co_return records::readingPrefs(*stored);
  });

  // Answers synchronously with one entry per directory language, in directory order. Each field is
  // copied into an owned string or vector element.
  ctx.dispatcher.onSync<cmd::PreferencesLanguages>([](cmd::PreferencesLanguages::Args) -> Result<std::vector<ReadingLanguage>> {
    std::vector<ReadingLanguage> out;
    const auto all = text::ALL_LANGS();
    out.reserve(all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
      const text::LanguageDirectoryItem& item = all[i];
      ReadingLanguage entry;
      entry.id = std::string(item.id);
      entry.displayName = std::string(item.displayName);
      for (std::string_view subset : item.subsets) entry.subsets.emplace_back(subset);
      entry.previewText = std::string(item.previewText);
      // Only the first kPinnedCount entries are pinned. With a count of 3, for example, indices 0,
      // 1 and 2 are pinned and index 3 is not.
      entry.pinned = i < text::kPinnedCount;
      out.push_back(std::move(entry));
    }
    return out;
  });

  // Writes the new defaults and answers with the record the repository returns, not with the
  // arguments as sent.
  ctx.dispatcher.on<cmd::PreferencesSave>([repository](cmd::PreferencesSave::Args a) -> asio::awaitable<Result<ReadingPrefs>> {
    nlohmann::json prefs = a.prefs;
    auto write = repository->putReadingPrefs(std::move(prefs));
    Result<nlohmann::json> stored = co_await std::move(write);
    if (!stored.ok()) co_return stored.takeError();
    co_return records::readingPrefs(*stored);
  });

  ctx.dispatcher.on<cmd::BookSettingsGet>([repository](cmd::BookSettingsGet::Args a) -> asio::awaitable<Result<BookSettingsReply>> {
    // Validation runs before the repository is touched, so an empty id never reaches storage or
    // the cloud.
    if (auto valid = requireBookId(a.bookId); !valid.ok()) co_return valid.takeError();
    auto read = repository->getBookSettings(std::move(a.bookId));
    Result<api::BookSettings> settings = co_await std::move(read);
    if (!settings.ok()) co_return settings.takeError();
    BookSettingsReply reply;
    // A book never configured has no override object; the interface expects an empty set.
    reply.prefs = records::readingPrefs(settings->prefs);
    // Title and language are copied only when non-empty; otherwise the reply's book fields keep
    // their defaults.
    if (!settings->book.title.empty()) reply.book.title = settings->book.title;
    if (!settings->book.language.empty()) reply.book.language = settings->book.language;
    co_return reply;
  });

  // Saves one book's overrides after the id check. The reply carries no record, only null on
  // success or the repository's error.
  ctx.dispatcher.on<cmd::BookSettingsSave>([repository](cmd::BookSettingsSave::Args a) -> asio::awaitable<Result<std::nullptr_t>> {
    if (auto valid = requireBookId(a.bookId); !valid.ok()) co_return valid.takeError();
    nlohmann::json prefs = a.prefs;
    auto write = repository->putBookSettings(std::move(a.bookId), std::move(prefs));
    Result<void> saved = co_await std::move(write);
    if (!saved.ok()) co_return saved.takeError();
    co_return nullptr;
  });

  // Deletes the book's overrides after the same id check; success answers null.
  ctx.dispatcher.on<cmd::BookSettingsDelete>([repository](cmd::BookSettingsDelete::Args a) -> asio::awaitable<Result<std::nullptr_t>> {
    if (auto valid = requireBookId(a.bookId); !valid.ok()) co_return valid.takeError();
    auto write = repository->deleteBookSettings(std::move(a.bookId));
    Result<void> deleted = co_await std::move(write);
    if (!deleted.ok()) co_return deleted.takeError();
    co_return nullptr;
  });
}

}  // namespace orlavin
