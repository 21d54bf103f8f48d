/*
 * Keeps a local copy of the reading preferences and of each book's settings in SQLite and syncs
 * both with the cloud through the outbox. Each method first resolves the signed-in user through
 * owned(). Reads ask the cloud and cache its answer, but a row with a change still queued keeps
 * its local value, and the cached row is served when the cloud cannot be reached. Writes change
 * the local row and append an outbox entry in one transaction, then trigger a pass. The replay
 * handlers send the entries later and are registered as whole-record kinds. Settings of a book
 * whose id isLocalBookId accepts are kept locally and never queued.
 */
#include "core/sync/preferences_repository.h"

#include "core/base/json_text.h"
#include "core/log/log_facility.h"

namespace orlavin::sync {

namespace {

// Domain and op names of the outbox kinds written here; registerSyncHandlers registers handlers
// under literals equal to these op names, so a rename must change both places.
constexpr std::string_view kDomain = "preferences";

constexpr std::string_view kPutReadingPrefs = "putReadingPrefs";
constexpr std::string_view kPutBookSettings = "putBookSettings";
constexpr std::string_view kDeleteBookSettings = "deleteBookSettings";

// Parsing with exceptions turned off gives a discarded value on malformed text, so a damaged
// cached row becomes the fallback instead of an error.
nlohmann::json parsedOr(const std::string& text, nlohmann::json fallback) {
  auto parsed = nlohmann::json::parse(text, nullptr, false);
  return parsed.is_discarded() ? fallback : parsed;
}

// Whether the row holds a change still queued for the cloud. Such a row keeps its value over the
// cloud's answer until the change is replayed (or set aside), as a book's position does: the
// next whole-record save would otherwise send the cloud's older values back.
Result<bool> readingPrefsQueuedInTx(SqliteRunner& r) {
  // The search is by kind only. There is a single reading-prefs record, and its outbox record key
  // comes from the op name ("preferences:putReadingPrefs").
  return Outbox::hasLiveEntryInTx(r, kDomain, {kPutReadingPrefs}, {}, {});
}
// A queued put or delete of this book both count, since either one makes the local row newer than
// the cloud's answer.
Result<bool> bookSettingsQueuedInTx(SqliteRunner& r, const std::string& bookId) {
  return Outbox::hasLiveEntryInTx(r, kDomain, {kPutBookSettings, kDeleteBookSettings}, "bookId", bookId);
}

}  // namespace

// Every public method runs this first. Without a session it fails with notSignedIn before any row
// is touched. The user id it returns is the one stamped on the outbox entries.
asio::awaitable<Result<std::string>> HybridPreferencesRepository::owned() {
  const auto user = ctx_.signedInUser();
  if (!user) co_return notSignedIn();
  auto claim = owner_.claim(*user);
  auto claimed = co_await std::move(claim);
  if (!claimed.ok()) co_return claimed.takeError();
  co_return *user;
}

asio::awaitable<Result<nlohmann::json>> HybridPreferencesRepository::getReadingPrefs() {
  auto who = owned();
  auto user = co_await std::move(who);
  if (!user.ok()) co_return user.takeError();
  // Asked when the request goes out and again when the answer is stored: a change queued at
  // either moment is newer than what the cloud answered.
  auto check = ctx_.db.transaction([](SqliteRunner& r) { return readingPrefsQueuedInTx(r); });
  auto queuedBefore = co_await std::move(check);
  if (!queuedBefore.ok()) co_return queuedBefore.takeError();
  // The request itself runs outside any transaction, so a local write can be committed while it is
  // in flight; the second check in the write below catches that case.
  auto ask = api::preferences::getReadingPrefs(ctx_.http);
  auto cloud = co_await std::move(ask);
  // Example: the user saves preferences while this request is out, so before is false and queued
  // is true. The local row is then returned and the cloud's older answer is not stored.
  if (cloud.ok()) {
    const bool before = *queuedBefore;
    auto write = ctx_.db.transaction([&](SqliteRunner& r) -> Result<std::optional<nlohmann::json>> {
      ORLAVIN_TRY(bool queued, readingPrefsQueuedInTx(r));
      if (before || queued) {
        // The cache keeps a single row under user_id 'local', whichever user is signed in.
        ORLAVIN_TRY(auto rows, r.queryAll("SELECT prefs_json FROM hybrid_reading_prefs WHERE user_id = 'local'"));
        if (!rows.empty()) {
          return std::optional<nlohmann::json>(parsedOr(rows.front().text("prefs_json"), nlohmann::json::object()));
        }
      }
      ORLAVIN_TRY_VOID(r.run(
          "INSERT OR REPLACE INTO hybrid_reading_prefs (user_id, prefs_json, updated_at) VALUES ('local', ?, ?)",
          {cloud->dump(), nowIso()}));
      // An empty optional means the cloud's value was stored, so the caller returns the cloud's
      // value.
      return std::optional<nlohmann::json>();
    });
    auto written = co_await std::move(write);
    // A failed cache write is only logged: the caller still gets the cloud's value.
    if (!written.ok()) log::warn("[hybrid-prefs] cache write failed: " + written.error().message);
    else if (*written) co_return std::move(**written);
    co_return std::move(cloud).value();
  }
  // Offline fallback: the cached row if there is one, otherwise the cloud's own error.
  auto read = ctx_.db.queryAll("SELECT prefs_json FROM hybrid_reading_prefs WHERE user_id = 'local'");
  auto rows = co_await std::move(read);
  if (!rows.ok()) co_return rows.takeError();
  if (rows->empty()) co_return cloud.takeError();
  log::warn("[hybrid-prefs] getReadingPrefs HTTP failed, serving local");
  co_return parsedOr(rows->front().text("prefs_json"), nlohmann::json::object());
}

// The row and the outbox entry are written in one transaction, so either both are committed or
// neither is. The trigger comes only after the commit, so the pass it starts can see the entry.
asio::awaitable<Result<nlohmann::json>> HybridPreferencesRepository::putReadingPrefs(nlohmann::json prefs) {
  auto who = owned();
  auto user = co_await std::move(who);
  if (!user.ok()) co_return user.takeError();
  const nlohmann::json payload{{"prefs", prefs}};
  auto write = ctx_.db.transaction([&](SqliteRunner& r) -> Result<void> {
    ORLAVIN_TRY_VOID(r.run(
        "INSERT OR REPLACE INTO hybrid_reading_prefs (user_id, prefs_json, updated_at) VALUES ('local', ?, ?)",
        {dumpJson(prefs), nowIso()}));
    ORLAVIN_TRY(auto id, Outbox::appendInTx(r, kDomain, kPutReadingPrefs, payload, *user));
    (void)id;
    return success();
  });
  auto written = co_await std::move(write);
  if (!written.ok()) co_return written.takeError();
  ctx_.trigger();
  co_return prefs;
}

asio::awaitable<Result<api::BookSettings>> HybridPreferencesRepository::getBookSettings(std::string bookId) {
  auto who = owned();
  auto user = co_await std::move(who);
  if (!user.ok()) co_return user.takeError();
  // A local book is answered from local tables only, and only when its book row has no server id
  // and belongs to this user. Settings that are missing or marked deleted give an empty object. If
  // no such book row exists, the cloud path below runs.
  if (isLocalBookId(bookId)) {
    auto read = ctx_.db.queryAll(
        "SELECT b.title, b.language, s.prefs_json, s.deleted FROM hybrid_books b LEFT JOIN hybrid_book_settings s "
        "ON s.book_id = b.id AND s.user_id = 'local' WHERE b.id = ? AND b.server_id IS NULL AND b.user_id = ?",
        {bookId, *user});
    auto rows = co_await std::move(read);
    if (!rows.ok()) co_return rows.takeError();
    if (!rows->empty()) {
      const auto& row = rows->front();
      nlohmann::json prefs = nlohmann::json::object();
      if (!row.isNull("prefs_json") && row.integer("deleted") == 0) prefs = parsedOr(row.text("prefs_json"), prefs);
      co_return api::BookSettings{prefs, {bookId, row.text("title"), row.text("language")}};
    }
  }
  // This follows the same before-and-after check as getReadingPrefs, here narrowed to this book's
  // entries.
  auto check = ctx_.db.transaction([&](SqliteRunner& r) { return bookSettingsQueuedInTx(r, bookId); });
  auto queuedBefore = co_await std::move(check);
  if (!queuedBefore.ok()) co_return queuedBefore.takeError();
  auto ask = api::preferences::getBookSettings(ctx_.http, bookId);
  auto cloud = co_await std::move(ask);
  if (cloud.ok()) {
    api::BookSettings& s = *cloud;
    const bool before = *queuedBefore;
    auto write = ctx_.db.transaction([&](SqliteRunner& r) -> Result<void> {
      ORLAVIN_TRY(bool queued, bookSettingsQueuedInTx(r, bookId));
      if (before || queued) {
        // The overrides (or their reset) made here stand; the book's title and language are the cloud's.
        ORLAVIN_TRY(auto rows, r.queryAll("SELECT prefs_json, deleted FROM hybrid_book_settings WHERE user_id = 'local' "
                                          "AND book_id = ?",
                                          {bookId}));
        if (!rows.empty()) {
          const auto& row = rows.front();
          // The returned value takes the local overrides: a pending reset gives an empty object,
          // and malformed text gives one too.
          s.prefs = row.integer("deleted") != 0 ? nlohmann::json::object()
                                                 : parsedOr(row.text("prefs_json"), nlohmann::json::object());
          return r.run("UPDATE hybrid_book_settings SET book_title = ?, book_language = ? WHERE user_id = 'local' "
                       "AND book_id = ?",
                       {s.book.title, s.book.language, bookId});
        }
      }
      // With nothing queued, or no local row, the cloud's answer replaces the row and clears any
      // deleted mark.
      return r.run(
          "INSERT OR REPLACE INTO hybrid_book_settings (user_id, book_id, prefs_json, book_title, book_language, "
          "updated_at, deleted) VALUES ('local', ?, ?, ?, ?, ?, 0)",
          {bookId, dumpJson(s.prefs), s.book.title, s.book.language, nowIso()});
    });
    auto written = co_await std::move(write);
    if (!written.ok()) log::warn("[hybrid-prefs] cache write failed: " + written.error().message);
    // This is the cloud's answer, with its prefs replaced by the local ones when a change was
    // queued.
    co_return std::move(cloud).value();
  }
  // Rows marked deleted are excluded, so an offline read after a local reset returns the cloud's
  // error instead of the old overrides.
  auto read = ctx_.db.queryAll(
      "SELECT prefs_json, book_title, book_language FROM hybrid_book_settings WHERE user_id = 'local' AND book_id = ? "
      "AND deleted = 0",
      {bookId});
  auto rows = co_await std::move(read);
  if (!rows.ok()) co_return rows.takeError();
  if (rows->empty()) co_return cloud.takeError();
  const auto& row = rows->front();
  co_return api::BookSettings{parsedOr(row.text("prefs_json"), nlohmann::json::object()),
                              {bookId, row.text("book_title"), row.text("book_language")}};
}

// On conflict the upsert keeps the stored title and language. A new row starts with empty ones
// until a cloud read fills them. Clearing deleted undoes a pending reset locally.
asio::awaitable<Result<void>> HybridPreferencesRepository::putBookSettings(std::string bookId, nlohmann::json prefs) {
  auto who = owned();
  auto user = co_await std::move(who);
  if (!user.ok()) co_return user.takeError();
  const bool queue = !isLocalBookId(bookId);
  const nlohmann::json payload{{"bookId", bookId}, {"prefs", prefs}};
  auto write = ctx_.db.transaction([&](SqliteRunner& r) -> Result<void> {
    const std::string now = nowIso();
    ORLAVIN_TRY_VOID(r.run(
        "INSERT INTO hybrid_book_settings (user_id, book_id, prefs_json, book_title, book_language, updated_at, "
        "deleted) VALUES ('local', ?, ?, '', '', ?, 0) ON CONFLICT (user_id, book_id) DO UPDATE SET "
        "prefs_json = excluded.prefs_json, updated_at = excluded.updated_at, deleted = 0",
        {bookId, dumpJson(prefs), now}));
    // Settings of a local book never reach the outbox, and no pass is triggered for them.
    if (!queue) return success();
    ORLAVIN_TRY(auto id, Outbox::appendInTx(r, kDomain, kPutBookSettings, payload, *user));
    (void)id;
    return success();
  });
  auto written = co_await std::move(write);
  if (!written.ok()) co_return written.takeError();
  if (queue) ctx_.trigger();
  co_return success();
}

asio::awaitable<Result<void>> HybridPreferencesRepository::deleteBookSettings(std::string bookId) {
  auto who = owned();
  auto user = co_await std::move(who);
  if (!user.ok()) co_return user.takeError();
  const bool queue = !isLocalBookId(bookId);
  auto write = ctx_.db.transaction([&](SqliteRunner& r) -> Result<void> {
    // A local book's settings row is removed outright. A cloud book's row is kept with deleted =
    // 1, so reads go on showing the reset until the cloud delete is replayed.
    if (!queue) return r.run("DELETE FROM hybrid_book_settings WHERE user_id = 'local' AND book_id = ?", {bookId});
    ORLAVIN_TRY_VOID(r.run(
        "UPDATE hybrid_book_settings SET deleted = 1, updated_at = ? WHERE user_id = 'local' AND book_id = ?",
        {nowIso(), bookId}));
    ORLAVIN_TRY(auto id, Outbox::appendInTx(r, kDomain, kDeleteBookSettings, {{"bookId", bookId}}, *user));
    (void)id;
    return success();
  });
  auto written = co_await std::move(write);
  if (!written.ok()) co_return written.takeError();
  if (queue) ctx_.trigger();
  co_return success();
}

asio::awaitable<Result<void>> HybridPreferencesRepository::replayReadingPrefs(OutboxEntry entry) {
  // A payload without "prefs" sends an empty object. The cloud call's result value is dropped;
  // only success or the error matters to the processor.
  auto ask = api::preferences::putReadingPrefs(ctx_.http, entry.payload.value("prefs", nlohmann::json::object()));
  auto sent = co_await std::move(ask);
  if (!sent.ok()) co_return sent.takeError();
  co_return success();
}

asio::awaitable<Result<void>> HybridPreferencesRepository::replayBookSettings(OutboxEntry entry) {
  // A payload without "bookId" sends an empty id.
  auto ask = api::preferences::putBookSettings(ctx_.http, bodyText(entry.payload, "bookId").value_or(""),
                                               entry.payload.value("prefs", nlohmann::json::object()));
  co_return co_await std::move(ask);
}

asio::awaitable<Result<void>> HybridPreferencesRepository::replayDeleteBookSettings(OutboxEntry entry) {
  const std::string bookId = bodyText(entry.payload, "bookId").value_or("");
  auto ask = api::preferences::deleteBookSettings(ctx_.http, bookId);
  auto sent = co_await std::move(ask);
  if (!sent.ok()) co_return sent.takeError();
  // A newer put made since then keeps its row.
  auto remove = ctx_.db.run(
      "DELETE FROM hybrid_book_settings WHERE user_id = 'local' AND book_id = ? AND deleted = 1", {bookId});
  co_return co_await std::move(remove);
}

// All three kinds are whole-record. A book's put and delete share the record key
// "preferences:<bookId>", so once a newer entry for the book is sent, the older ones are dropped.
// A refused older one does not hold a newer one back.
void HybridPreferencesRepository::registerSyncHandlers(OutboxProcessor& processor) {
  processor.registerHandler(std::string(kDomain), "putReadingPrefs",
                            [this](const OutboxEntry& e) { return replayReadingPrefs(e); },
                            Carries::WholeRecord);
  processor.registerHandler(std::string(kDomain), "putBookSettings",
                            [this](const OutboxEntry& e) { return replayBookSettings(e); },
                            Carries::WholeRecord);
  processor.registerHandler(std::string(kDomain), "deleteBookSettings",
                            [this](const OutboxEntry& e) { return replayDeleteBookSettings(e); },
                            Carries::WholeRecord);
}

}  // namespace orlavin::sync
