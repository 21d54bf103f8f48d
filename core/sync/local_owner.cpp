/*
 * Records, in table hybrid_owner under the fixed key 'local', which user the device's shared
 * tables belong to, and clears or reassigns local data when that user changes. claim writes the
 * owner row and empties the shared tables first when the row named someone else.
 * adoptLegacyEntries reads the same row to decide whether outbox entries with an empty user id go
 * to the signed-in user or are deleted. forgetUser deletes one user's rows across the mirror,
 * outbox, id map, book and cache tables, and also clears the shared tables and owner row when that
 * user owned them. Each method does its reads and writes in one transaction; confirmed_ is set by
 * claim and cleared by forgetUser.
 */
#include "core/sync/local_owner.h"

#include "core/log/log_facility.h"

namespace orlavin::sync {

namespace {

// The tables that carry no user id: only the owner row says whose their rows are.
constexpr const char* kSharedTables[] = {"hybrid_reading_prefs", "hybrid_book_settings", "hybrid_review_due",
                                         "hybrid_review_stats"};

Result<void> emptySharedTables(SqliteRunner& r) {
  // Stops at the first DELETE that fails and returns its error to the transaction callback that
  // called it.
  for (const char* table : kSharedTables) ORLAVIN_TRY_VOID(r.exec(std::string("DELETE FROM ") + table));
  return success();
}

}  // namespace

asio::awaitable<Result<void>> LocalOwner::claim(std::string userId) {
  // confirmed_ is set only after a committed write, so a repeated claim by the same user in this
  // run skips the database; after forgetUser clears it, the next claim reads the owner row again.
  if (confirmed_ == userId) co_return success();
  auto write = db_.transaction([&](SqliteRunner& r) -> Result<void> {
    ORLAVIN_TRY(auto rows, r.queryAll("SELECT user_id FROM hybrid_owner WHERE user_key = 'local'"));
    // Data older than the owner record was made by the only user there was: it is kept.
    if (!rows.empty() && rows.front().text("user_id") != userId) {
      ORLAVIN_TRY_VOID(emptySharedTables(r));
      log::info("[hybrid-owner] another user signed in; shared local tables emptied");
    }
    // Written even when the owner is unchanged, so the first sign-in on a device also creates the
    // row.
    return r.run("INSERT OR REPLACE INTO hybrid_owner (user_key, user_id) VALUES ('local', ?)", {userId});
  });
  auto written = co_await std::move(write);
  // On failure confirmed_ keeps its old value, so the next claim repeats the whole check.
  if (!written.ok()) co_return written.takeError();
  confirmed_ = userId;
  co_return success();
}

asio::awaitable<Result<LocalOwner::LegacyOutcome>> LocalOwner::adoptLegacyEntries(std::string userId) {
  auto write = db_.transaction([&](SqliteRunner& r) -> Result<LegacyOutcome> {
    LegacyOutcome outcome;
    ORLAVIN_TRY(auto legacy, r.queryAll("SELECT count(*) AS n FROM outbox WHERE user_id = ''"));
    // count(*) yields one row; the empty check only guards the read.
    const int count = legacy.empty() ? 0 : static_cast<int>(legacy.front().integer("n"));
    // With no legacy entries the owner row is not read, and the outcome stays at zero, so nothing
    // is logged.
    if (count == 0) return outcome;
    ORLAVIN_TRY(auto rows, r.queryAll("SELECT user_id FROM hybrid_owner WHERE user_key = 'local'"));
    // As with the shared tables: data older than the owner record was made by the only user
    // there was.
    if (rows.empty() || rows.front().text("user_id") == userId) {
      // Example: three entries with user_id '' and no owner row, or an owner row naming userId,
      // are all given userId and assigned = 3; with an owner row naming another user they are
      // deleted and dropped = 3.
      ORLAVIN_TRY_VOID(r.run("UPDATE outbox SET user_id = ? WHERE user_id = ''", {userId}));
      outcome.assigned = count;
    } else {
      ORLAVIN_TRY_VOID(r.exec("DELETE FROM outbox WHERE user_id = ''"));
      outcome.dropped = count;
    }
    return outcome;
  });
  auto done = co_await std::move(write);
  if (!done.ok()) co_return done.takeError();
  if (done->assigned > 0)
    log::info("[hybrid-owner] " + std::to_string(done->assigned) + " outbox entries without a user assigned to the signed-in user");
  if (done->dropped > 0)
    log::warn("[hybrid-owner] " + std::to_string(done->dropped) +
              " outbox entries without a user dropped: another user's data was on this device");
  co_return std::move(done).value();
}

asio::awaitable<Result<void>> LocalOwner::forgetUser(std::string userId) {
  auto write = db_.transaction([&](SqliteRunner& r) -> Result<void> {
    // Unsent records carry no user id yet; their create entries say whose they are.
    for (const char* table : {"hybrid_bookmarks", "hybrid_notes", "hybrid_vocabulary"}) {
      // Also removes unsent rows by the ids their create entries carry as tempId; this has to run
      // before the outbox rows are deleted below, since those entries are the only link to them.
      ORLAVIN_TRY_VOID(r.run(std::string("DELETE FROM ") + table +
                                 " WHERE user_id = ? OR id IN (SELECT json_extract(payload, '$.tempId') FROM outbox "
                                 "WHERE user_id = ? AND op_type = 'create')",
                             {userId, userId}));
    }
    ORLAVIN_TRY_VOID(r.run("DELETE FROM outbox WHERE user_id = ?", {userId}));
    ORLAVIN_TRY_VOID(r.run("DELETE FROM hybrid_id_map WHERE user_id = ?", {userId}));
    // Runs before hybrid_books is emptied of the user's books, because the subquery finds the
    // settings through them.
    ORLAVIN_TRY_VOID(r.run("DELETE FROM hybrid_book_settings WHERE book_id IN (SELECT id FROM hybrid_books WHERE user_id = ?)", {userId}));
    // The texts' caches go with the books, unless another user's book has the same text.
    for (const char* table : {"sentences_real", "sentence_meta", "search_index_blobs"}) {
      // Example: a hash held by the user's book and by another user's book keeps its caches; a
      // hash only the user's books hold loses them. Books with a null hash are left out of the NOT
      // IN list, since one NULL there would make the test match no row.
      ORLAVIN_TRY_VOID(r.run(std::string("DELETE FROM ") + table +
                                 " WHERE content_hash IN (SELECT content_hash FROM hybrid_books WHERE user_id = ?) "
                                 "AND content_hash NOT IN (SELECT content_hash FROM hybrid_books WHERE user_id <> ? "
                                 "AND content_hash IS NOT NULL)",
                             {userId, userId}));
    }
    ORLAVIN_TRY_VOID(r.run("DELETE FROM hybrid_books WHERE user_id = ?", {userId}));
    ORLAVIN_TRY(auto rows, r.queryAll("SELECT user_id FROM hybrid_owner WHERE user_key = 'local'"));
    // The shared tables and the owner row are cleared only when the owner row is missing or names
    // this user; another owner's data stays.
    if (rows.empty() || rows.front().text("user_id") == userId) {
      ORLAVIN_TRY_VOID(emptySharedTables(r));
      ORLAVIN_TRY_VOID(r.exec("DELETE FROM hybrid_owner"));
    }
    return success();
  });
  auto written = co_await std::move(write);
  if (!written.ok()) co_return written.takeError();
  // Cleared even when the forgotten user was not the owner, so the next claim checks the owner row
  // again.
  confirmed_.reset();
  co_return success();
}

}  // namespace orlavin::sync
