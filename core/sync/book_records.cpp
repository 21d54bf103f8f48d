/*
 * Implements the shared bookkeeping behind each per-book offline record table. Every function
 * builds its SQL by putting the RecordTable's table name between fixed fragments and runs it on
 * the caller's SqliteRunner, so all steps share the caller's transaction. Temporary ids are
 * recognised by the "temp_" prefix in SQL and by isTempId in C++. Once adoptCloudIdInTx has run,
 * hybrid_id_map links a temporary id to its cloud id, and resolveIdInTx reads that link back.
 * deleteRecordInTx and adoptCloudIdInTx also drop, rename or append outbox entries that name a
 * record.
 */
#include "core/sync/book_records.h"

namespace orlavin::sync {

namespace {

// The table name is put into the text rather than bound, because SQLite binds only values, not
// identifiers. Example: "SELECT id FROM " + "hybrid_bookmarks" + " WHERE id = ?" gives "SELECT id
// FROM hybrid_bookmarks WHERE id = ?".
std::string sql(std::string_view before, const RecordTable& t, std::string_view after) {
  std::string s(before);
  s += t.table;
  s += after;
  return s;
}

}  // namespace

Result<std::set<std::string>> tombstonesInTx(SqliteRunner& r, const RecordTable& t, const std::string& bookId) {
  // Temporary and cloud ids both count: any row of the book with deleted = 1.
  ORLAVIN_TRY(auto rows, r.queryAll(sql("SELECT id FROM ", t, " WHERE book_id = ? AND deleted = 1"), {bookId}));
  std::set<std::string> ids;
  for (const auto& row : rows) ids.insert(row.text("id"));
  return ids;
}

Result<void> dropSentRowsInTx(SqliteRunner& r, const RecordTable& t, const std::string& bookId) {
  // In LIKE, '_' matches any single character, so it is escaped; without ESCAPE an id such as
  // "tempX1" would also be kept. Tombstones are removed here too, so mergeCloudListInTx reads them
  // before calling this.
  return r.run(sql("DELETE FROM ", t, " WHERE book_id = ? AND id NOT LIKE 'temp\\_%' ESCAPE '\\'"), {bookId});
}

Result<std::vector<SqlRow>> waitingCreatesInTx(SqliteRunner& r, const RecordTable& t, const std::string& bookId) {
  // Tombstoned temporary rows are left out.
  return r.queryAll(sql("SELECT * FROM ", t,
                        " WHERE book_id = ? AND deleted = 0 AND id LIKE 'temp\\_%' ESCAPE '\\' ORDER BY created_at"),
                    {bookId});
}

Result<std::set<std::string>> editedInTx(SqliteRunner& r, const RecordTable& t) {
  // A table with no edit operation can have no queued edit, so the outbox is not read.
  if (t.editOp.empty()) return std::set<std::string>{};
  // These ids are read from the t.idField of outbox entries of any book; rowsByIdInTx narrows them
  // to one book.
  return Outbox::liveIdsInTx(r, t.domain, t.editOp, t.idField);
}

Result<std::map<std::string, SqlRow>> rowsByIdInTx(SqliteRunner& r, const RecordTable& t, const std::string& bookId,
                                                   const std::set<std::string>& ids) {
  std::map<std::string, SqlRow> found;
  // One query per id. An id with no row in this book is left out of the map, so callers must not
  // expect every id to be found.
  for (const auto& id : ids) {
    ORLAVIN_TRY(auto rows, r.queryAll(sql("SELECT * FROM ", t, " WHERE id = ? AND book_id = ?"), {id, bookId}));
    if (!rows.empty()) found.emplace(id, std::move(rows.front()));
  }
  return found;
}

Result<std::string> resolveIdInTx(SqliteRunner& r, const std::string& id) {
  // A cloud id needs no lookup.
  if (!isTempId(id)) return id;
  ORLAVIN_TRY(auto rows, r.queryAll("SELECT cloud_id FROM hybrid_id_map WHERE temp_id = ?", {id}));
  // No mapping yet means the create has not been answered, so the row still has the temporary id.
  if (rows.empty()) return id;
  return rows.front().text("cloud_id");
}

Result<bool> deleteRecordInTx(SqliteRunner& r, const RecordTable& t, const std::string& givenId, const std::string& userId) {
  // Resolving first lets a caller that still holds a temporary id reach the row now stored under
  // its cloud id.
  ORLAVIN_TRY(const std::string id, resolveIdInTx(r, givenId));
  // If no create entry is pending, the create has left the outbox. The row then falls through to a
  // tombstone and a delete naming the temporary id, which adoptCloudIdInTx later renames.
  if (isTempId(id)) {
    ORLAVIN_TRY(bool pending, Outbox::hasEntryInTx(r, t.domain, "create", "tempId", id));
    if (pending) {
      // Never sent: the create and its follow-ups go with the row.
      ORLAVIN_TRY(int dropped, Outbox::dropForIdInTx(r, t.domain, "tempId", id));
      ORLAVIN_TRY(int followUps, Outbox::dropForIdInTx(r, t.domain, t.idField, id));
      (void)dropped;
      (void)followUps;
      // No tombstone is kept because the cloud never had this record. Returning false tells the
      // caller there is nothing to sync.
      ORLAVIN_TRY_VOID(r.run(sql("DELETE FROM ", t, " WHERE id = ?"), {id}));
      return false;
    }
  }
  if (t.hasUpdatedAt) {
    ORLAVIN_TRY_VOID(r.run(sql("UPDATE ", t, " SET deleted = 1, updated_at = ? WHERE id = ?"), {nowIso(), id}));
  } else {
    ORLAVIN_TRY_VOID(r.run(sql("UPDATE ", t, " SET deleted = 1 WHERE id = ?"), {id}));
  }
  // The delete names the resolved id, so a temporary id given after the swap still reaches the
  // cloud's record.
  ORLAVIN_TRY(auto entry, Outbox::appendInTx(r, t.domain, "delete", {{std::string(t.idField), id}}, userId));
  (void)entry;
  return true;
}

Result<void> adoptCloudIdInTx(SqliteRunner& r, const RecordTable& t, const CreatedRecord& created,
                              const std::string& entryUserId) {
  // Follow-ups made before this reply name the temporary id; from now on they name the cloud's,
  // and so does every operation given the temporary id later.
  ORLAVIN_TRY_VOID(Outbox::renameIdInTx(r, t.domain, t.idField, created.tempId, created.id));
  // INSERT OR REPLACE keeps a repeated replay of the same create from failing on an existing
  // mapping.
  ORLAVIN_TRY_VOID(r.run("INSERT OR REPLACE INTO hybrid_id_map (temp_id, cloud_id, user_id) VALUES (?, ?, ?)",
                         {created.tempId, created.id, entryUserId}));
  ORLAVIN_TRY(auto temp, r.queryAll(sql("SELECT id FROM ", t, " WHERE id = ?"), {created.tempId}));
  if (temp.empty()) {
    ORLAVIN_TRY(auto swapped, r.queryAll(sql("SELECT id FROM ", t, " WHERE id = ?"), {created.id}));
    // The row is already under the cloud id: nothing to do and no delete to queue.
    if (!swapped.empty()) return success();
    // The delete is queued for the entry's user, not for the userId in the cloud's reply.
    ORLAVIN_TRY(auto entry, Outbox::appendInTx(r, t.domain, "delete", {{std::string(t.idField), created.id}}, entryUserId));
    (void)entry;
    return success();
  }
  // Removes any copy a list refresh stored under the cloud id, so that after the rename only one
  // row carries it.
  ORLAVIN_TRY_VOID(r.run(sql("DELETE FROM ", t, " WHERE id = ?"), {created.id}));
  // Only id, user_id and created_at change; updated_at, deleted and the record's own fields stay
  // as they were here.
  return r.run(sql("UPDATE ", t, " SET id = ?, user_id = ?, created_at = ? WHERE id = ?"),
               {created.id, created.userId, created.createdAt, created.tempId});
}

}  // namespace orlavin::sync
