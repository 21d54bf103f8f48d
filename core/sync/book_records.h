#pragma once
// What the offline-first records of a book — bookmarks, notes, vocabulary entries — have in
// common. Each lives in one table with the same bookkeeping columns (id, user_id, book_id,
// created_at, deleted) and "temp_" ids for creates the cloud has not answered yet, and each is
// refreshed, deleted and given its cloud id the same way:
//
// - a refresh stores the cloud's list of the book, keeps rows deleted here (and not yet
//   confirmed) hidden, and adds the creates still waiting in the outbox;
// - a delete drops a create never sent together with its follow-ups, or leaves a tombstone
//   and queues the delete;
// - a replayed create renames the temporary id everywhere it is used, and remembers it: a
//   caller that still holds the temporary id (an open panel, a list read before the swap)
//   reaches the record by its cloud id in every later operation;
// - a record with an edit still queued keeps the edited fields over the cloud's list until the
//   edit is replayed (or set aside).
//
// All functions run inside a transaction of the caller (`SqliteRunner`), on the core loop.

#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"
#include "core/store/sqlite_host.h"
#include "core/sync/outbox.h"
#include "core/sync/sync_support.h"

namespace orlavin::sync {

struct RecordTable {
  std::string_view table;    // "hybrid_bookmarks"; a constant of ours, never outside input
  std::string_view domain;   // the outbox domain: "bookmarks"
  std::string_view idField;  // how follow-up entries name the record: "bookmarkId"
  bool hasUpdatedAt = true;  // the table keeps an updated_at column
  std::string_view editOp;   // the queued edit of a record ("update"); none when records are never edited
};

// How a repository reads and writes its records.
template <class Record>
struct RecordCodec {
  std::function<Result<void>(SqliteRunner&, const Record&, bool deleted)> upsert;
  std::function<Record(const SqlRow&)> fromRow;
  // When set, a create waiting here whose signature equals a record of the cloud's list is
  // that record already (its reply was lost) and is not listed twice.
  std::function<std::string(const Record&)> signature;
  // Copies onto the cloud's copy of a record the fields an edit still queued changed here.
  std::function<void(Record& cloud, const Record& local)> keepEdits;
};

template <class Record>
struct MergedList {
  std::vector<Record> records;  // the cloud's records not deleted here, then the waiting creates
  int hidden = 0;               // cloud records left out because they were deleted here
  int waiting = 0;              // creates not yet answered by the cloud that were added
};

// Ids of the book's rows deleted here whose delete the cloud has not confirmed.
Result<std::set<std::string>> tombstonesInTx(SqliteRunner& r, const RecordTable& t, const std::string& bookId);

// Removes the book's rows that the cloud has answered for ("temp_" rows stay).
Result<void> dropSentRowsInTx(SqliteRunner& r, const RecordTable& t, const std::string& bookId);

// The book's creates not yet answered by the cloud, oldest first.
Result<std::vector<SqlRow>> waitingCreatesInTx(SqliteRunner& r, const RecordTable& t, const std::string& bookId);

// Ids of the records with an edit (t.editOp) still to be sent.
Result<std::set<std::string>> editedInTx(SqliteRunner& r, const RecordTable& t);

// The book's rows among `ids`, by id.
Result<std::map<std::string, SqlRow>> rowsByIdInTx(SqliteRunner& r, const RecordTable& t, const std::string& bookId,
                                                   const std::set<std::string>& ids);

// Stores the cloud's list `cloud` of book `bookId`. When `complete` (the list is the whole set,
// not one page of it), rows the cloud no longer has are removed; a page leaves the others be,
// so the offline list keeps every record seen. A record edited here keeps its edited fields
// (codec.keepEdits) when an edit of it is queued now or was when the list was asked for
// (`editedBefore`, from editedInTx): the list may have been made before the edit arrived.
template <class Record>
Result<MergedList<Record>> mergeCloudListInTx(SqliteRunner& r, const RecordTable& t, const std::string& bookId,
                                              const std::vector<Record>& cloud, bool complete,
                                              const RecordCodec<Record>& codec,
                                              const std::set<std::string>& editedBefore = {}) {
  ORLAVIN_TRY(auto tombstones, tombstonesInTx(r, t, bookId));
  std::map<std::string, Record> edited;
  if (codec.keepEdits && !t.editOp.empty()) {
    ORLAVIN_TRY(auto ids, editedInTx(r, t));
    ids.insert(editedBefore.begin(), editedBefore.end());
    ORLAVIN_TRY(auto rows, rowsByIdInTx(r, t, bookId, ids));
    for (const auto& [id, row] : rows) edited.emplace(id, codec.fromRow(row));
  }
  if (complete) ORLAVIN_TRY_VOID(dropSentRowsInTx(r, t, bookId));
  MergedList<Record> merged;
  std::set<std::string> signatures;
  for (Record record : cloud) {
    if (auto local = edited.find(record.id); local != edited.end()) codec.keepEdits(record, local->second);
    const bool deleted = tombstones.contains(record.id);
    ORLAVIN_TRY_VOID(codec.upsert(r, record, deleted));
    if (deleted) {
      ++merged.hidden;
      continue;
    }
    if (codec.signature) signatures.insert(codec.signature(record));
    merged.records.push_back(std::move(record));
  }
  ORLAVIN_TRY(auto waiting, waitingCreatesInTx(r, t, bookId));
  for (const auto& row : waiting) {
    Record record = codec.fromRow(row);
    if (codec.signature && signatures.contains(codec.signature(record))) continue;
    merged.records.push_back(std::move(record));
    ++merged.waiting;
  }
  return merged;
}

// The id the cloud gave the record created here as `id` once its create was replayed; any
// other id as it is.
Result<std::string> resolveIdInTx(SqliteRunner& r, const std::string& id);

// Deletes record `id` here for user `userId`. A create never sent is dropped with its
// follow-ups and nothing is queued; otherwise the row becomes a tombstone and a delete entry
// is queued. Returns whether an entry was queued.
Result<bool> deleteRecordInTx(SqliteRunner& r, const RecordTable& t, const std::string& id, const std::string& userId);

// What the cloud answered to a replayed create.
struct CreatedRecord {
  std::string tempId;
  std::string id;
  std::string userId;
  std::string createdAt;
};

// Gives the row created here as `created.tempId` the cloud's id, and renames the temporary id
// in the follow-ups still waiting. When the row is gone, either the swap was done already (a
// repeat of a create whose entry was not marked done) or the user deleted it while the create
// was on its way — then the cloud's copy is deleted too, by a queued entry of `entryUserId`.
// A row the cloud's id already names (stored by a list refresh) gives way to the local one,
// whose updated_at is kept: edits made here are newer than the create.
Result<void> adoptCloudIdInTx(SqliteRunner& r, const RecordTable& t, const CreatedRecord& created,
                              const std::string& entryUserId);

}  // namespace orlavin::sync
