#include "core/sync/book_records.h"

namespace orlavin::sync {

namespace {

std::string sql(std::string_view before, const RecordTable& t, std::string_view after) {
  std::string s(before);
  s += t.table;
  s += after;
  return s;
}

}  // namespace

Result<std::set<std::string>> tombstonesInTx(SqliteRunner& r, const RecordTable& t, const std::string& bookId) {
  ORLAVIN_TRY(auto rows, r.queryAll(sql("SELECT id FROM ", t, " WHERE book_id = ? AND deleted = 1"), {bookId}));
  std::set<std::string> ids;
  for (const auto& row : rows) ids.insert(row.text("id"));
  return ids;
}

Result<void> dropSentRowsInTx(SqliteRunner& r, const RecordTable& t, const std::string& bookId) {
  return r.run(sql("DELETE FROM ", t, " WHERE book_id = ? AND id NOT LIKE 'temp\\_%' ESCAPE '\\'"), {bookId});
}

Result<std::vector<SqlRow>> waitingCreatesInTx(SqliteRunner& r, const RecordTable& t, const std::string& bookId) {
  return r.queryAll(sql("SELECT * FROM ", t,
                        " WHERE book_id = ? AND deleted = 0 AND id LIKE 'temp\\_%' ESCAPE '\\' ORDER BY created_at"),
                    {bookId});
}

Result<bool> deleteRecordInTx(SqliteRunner& r, const RecordTable& t, const std::string& id, const std::string& userId) {
  if (isTempId(id)) {
    ORLAVIN_TRY(bool pending, Outbox::hasEntryInTx(r, t.domain, "create", "tempId", id));
    if (pending) {
      // Never sent: the create and its follow-ups go with the row.
      ORLAVIN_TRY(int dropped, Outbox::dropForIdInTx(r, t.domain, "tempId", id));
      ORLAVIN_TRY(int followUps, Outbox::dropForIdInTx(r, t.domain, t.idField, id));
      (void)dropped;
      (void)followUps;
      ORLAVIN_TRY_VOID(r.run(sql("DELETE FROM ", t, " WHERE id = ?"), {id}));
      return false;
    }
  }
  if (t.hasUpdatedAt) {
    ORLAVIN_TRY_VOID(r.run(sql("UPDATE ", t, " SET deleted = 1, updated_at = ? WHERE id = ?"), {nowIso(), id}));
  } else {
    ORLAVIN_TRY_VOID(r.run(sql("UPDATE ", t, " SET deleted = 1 WHERE id = ?"), {id}));
  }
  ORLAVIN_TRY(auto entry, Outbox::appendInTx(r, t.domain, "delete", {{std::string(t.idField), id}}, userId));
  (void)entry;
  return true;
}

Result<void> adoptCloudIdInTx(SqliteRunner& r, const RecordTable& t, const CreatedRecord& created,
                              const std::string& entryUserId) {
  // Follow-ups made before this reply name the temporary id; from now on they name the cloud's.
  ORLAVIN_TRY_VOID(Outbox::renameIdInTx(r, t.domain, t.idField, created.tempId, created.id));
  ORLAVIN_TRY(auto temp, r.queryAll(sql("SELECT id FROM ", t, " WHERE id = ?"), {created.tempId}));
  if (temp.empty()) {
    ORLAVIN_TRY(auto swapped, r.queryAll(sql("SELECT id FROM ", t, " WHERE id = ?"), {created.id}));
    if (!swapped.empty()) return success();
    ORLAVIN_TRY(auto entry, Outbox::appendInTx(r, t.domain, "delete", {{std::string(t.idField), created.id}}, entryUserId));
    (void)entry;
    return success();
  }
  ORLAVIN_TRY_VOID(r.run(sql("DELETE FROM ", t, " WHERE id = ?"), {created.id}));
  return r.run(sql("UPDATE ", t, " SET id = ?, user_id = ?, created_at = ? WHERE id = ?"),
               {created.id, created.userId, created.createdAt, created.tempId});
}

}  // namespace orlavin::sync
