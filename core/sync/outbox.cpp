/*
 * Keeps pending changes in table outbox. appendInTx and the other ...InTx functions run inside a
 * caller's transaction through its SqliteRunner; the awaitable reads and marks go through the
 * SqliteHost. Rows come back through select and entryOf, and payload fields are addressed by JSON
 * paths built by fieldPath. markFailed counts attempts: entries at kMaxAttempts are left out of
 * the live queries and listed by setAsideFor until retry gives them their attempts back. recordKey
 * groups entries by the record they change.
 */
#include "core/sync/outbox.h"

#include "core/base/json_text.h"
#include "core/sync/sync_support.h"

namespace orlavin::sync {

namespace {

// One column list for every SELECT, so entryOf finds each column it reads.
constexpr std::string_view kColumns = "id, domain, op_type, payload, created_at, attempts, last_error, user_id, request_key";

// JSON path of a top-level payload field. The field names are this folder's own constants.
std::string fieldPath(std::string_view field) { return "$." + std::string(field); }

OutboxEntry entryOf(const SqlRow& row) {
  OutboxEntry e;
  e.id = row.integer("id");
  e.domain = row.text("domain");
  e.op = row.text("op_type");
  // Parsing does not throw: a payload that is not valid JSON becomes an empty object, so field
  // lookups on it give nothing.
  auto payload = nlohmann::json::parse(row.text("payload"), nullptr, false);
  e.payload = payload.is_discarded() ? nlohmann::json::object() : std::move(payload);
  e.createdAt = row.text("created_at");
  e.attempts = static_cast<int>(row.integer("attempts"));
  e.lastError = row.optionalText("last_error");
  e.userId = row.text("user_id");
  e.requestKey = row.text("request_key");
  return e;
}

}  // namespace

Result<std::int64_t> Outbox::appendInTx(SqliteRunner& runner, std::string_view domain, std::string_view op,
                                        const nlohmann::json& payload, std::string_view userId) {
  // Each append without a key gets a new UUID.
  return appendInTx(runner, domain, op, payload, userId, newUuid());
}

Result<std::int64_t> Outbox::appendInTx(SqliteRunner& runner, std::string_view domain, std::string_view op,
                                        const nlohmann::json& payload, std::string_view userId,
                                        std::string_view requestKey) {
  ORLAVIN_TRY_VOID(runner.run(
      "INSERT INTO outbox (domain, op_type, payload, created_at, attempts, last_error, user_id, request_key) "
      "VALUES (?, ?, ?, ?, 0, NULL, ?, ?)",
      {std::string(domain), std::string(op), dumpJson(payload), nowIso(), std::string(userId),
       requestKey.empty() ? newUuid() : std::string(requestKey)}));
  // Read on the same connection right after the insert, inside the caller's transaction.
  return static_cast<std::int64_t>(sqlite3_last_insert_rowid(runner.handle()));
}

asio::awaitable<Result<std::vector<OutboxEntry>>> Outbox::select(std::string sql, SqlParams params) {
  auto query = db_.queryAll(std::move(sql), std::move(params));
  auto rows = co_await std::move(query);
  if (!rows.ok()) co_return rows.takeError();
  std::vector<OutboxEntry> entries;
  entries.reserve(rows->size());
  for (const auto& row : *rows) entries.push_back(entryOf(row));
  co_return entries;
}

asio::awaitable<Result<std::vector<OutboxEntry>>> Outbox::list() {
  // Entries with the same created_at are ordered by id.
  std::string sql = "SELECT " + std::string(kColumns) + " FROM outbox ORDER BY created_at, id";
  auto op = select(std::move(sql), {});
  co_return co_await std::move(op);
}

asio::awaitable<Result<std::vector<OutboxEntry>>> Outbox::listFor(std::string userId) {
  std::string sql = "SELECT " + std::string(kColumns) + " FROM outbox WHERE user_id = ? ORDER BY created_at, id";
  SqlParams params{std::move(userId)};
  auto op = select(std::move(sql), std::move(params));
  co_return co_await std::move(op);
}

asio::awaitable<Result<std::optional<OutboxEntry>>> Outbox::find(std::int64_t id) {
  std::string sql = "SELECT " + std::string(kColumns) + " FROM outbox WHERE id = ?";
  auto op = select(std::move(sql), {id});
  auto found = co_await std::move(op);
  if (!found.ok()) co_return found.takeError();
  // An id with no row gives an empty optional, not an error.
  if (found->empty()) co_return std::optional<OutboxEntry>();
  co_return std::optional<OutboxEntry>(std::move(found->front()));
}

asio::awaitable<Result<void>> Outbox::markDone(std::int64_t id) {
  SqlParams params{id};
  // Done entries are deleted, not kept.
  auto op = db_.run("DELETE FROM outbox WHERE id = ?", std::move(params));
  co_return co_await std::move(op);
}

asio::awaitable<Result<void>> Outbox::markFailed(std::int64_t id, std::string message, Attempt attempt) {
  // Example: with Counted an entry at 4 attempts reaches 5 = kMaxAttempts and is set aside; with
  // NotCounted it stays at 4. last_error is overwritten either way.
  SqlParams params{std::move(message), std::int64_t{attempt == Attempt::Counted ? 1 : 0}, id};
  auto op = db_.run("UPDATE outbox SET last_error = ?, attempts = attempts + ? WHERE id = ?", std::move(params));
  co_return co_await std::move(op);
}

asio::awaitable<Result<std::vector<OutboxEntry>>> Outbox::setAsideFor(std::string userId) {
  std::string sql = "SELECT " + std::string(kColumns) + " FROM outbox WHERE user_id = ? AND attempts >= ? ORDER BY created_at, id";
  SqlParams params{std::move(userId), std::int64_t{kMaxAttempts}};
  auto op = select(std::move(sql), std::move(params));
  co_return co_await std::move(op);
}

asio::awaitable<Result<bool>> Outbox::retry(std::int64_t id, std::string userId) {
  auto op = db_.transaction([&](SqliteRunner& r) -> Result<bool> {
    // Only a set-aside entry of this user is reset; sqlite3_changes in the same transaction gives
    // false for an unknown id, another user's entry or one still below kMaxAttempts.
    ORLAVIN_TRY_VOID(r.run("UPDATE outbox SET attempts = 0 WHERE id = ? AND user_id = ? AND attempts >= ?",
                           {id, userId, std::int64_t{kMaxAttempts}}));
    return sqlite3_changes(r.handle()) > 0;
  });
  co_return co_await std::move(op);
}

Result<void> Outbox::renameIdInTx(SqliteRunner& runner, std::string_view domain, std::string_view field,
                                  std::string_view fromId, std::string_view toId) {
  const std::string path = fieldPath(field);
  // json_set replaces only that field, in every entry of the domain whose field holds fromId,
  // whatever its op.
  return runner.run(
      "UPDATE outbox SET payload = json_set(payload, ?, ?) WHERE domain = ? AND json_extract(payload, ?) = ?",
      {path, std::string(toId), std::string(domain), path, std::string(fromId)});
}

Result<int> Outbox::dropForIdInTx(SqliteRunner& runner, std::string_view domain, std::string_view field,
                                  std::string_view id) {
  const std::string path = fieldPath(field);
  ORLAVIN_TRY_VOID(runner.run("DELETE FROM outbox WHERE domain = ? AND json_extract(payload, ?) = ?",
                              {std::string(domain), path, std::string(id)}));
  // sqlite3_changes counts the rows this DELETE removed.
  return sqlite3_changes(runner.handle());
}

Result<bool> Outbox::hasEntryInTx(SqliteRunner& runner, std::string_view domain, std::string_view op,
                                  std::string_view field, std::string_view id) {
  // Unlike hasLiveEntryInTx, set-aside entries count here.
  ORLAVIN_TRY(auto rows, runner.queryAll("SELECT 1 AS found FROM outbox WHERE domain = ? AND op_type = ? AND "
                                         "json_extract(payload, ?) = ? LIMIT 1",
                                         {std::string(domain), std::string(op), fieldPath(field), std::string(id)}));
  return !rows.empty();
}

Result<bool> Outbox::hasLiveEntryInTx(SqliteRunner& runner, std::string_view domain,
                                      const std::vector<std::string_view>& ops, std::string_view field,
                                      std::string_view id) {
  // Example: ops {"create", "update"} with field "bookId" give "... attempts < ? AND
  // json_extract(payload, ?) = ? AND op_type IN (?, ?) LIMIT 1" with parameters domain, 5,
  // "$.bookId", id, "create", "update". A nested "body.bookId" becomes "$.body.bookId", which
  // json_extract follows into the body.
  std::string sql = "SELECT 1 AS found FROM outbox WHERE domain = ? AND attempts < ? ";
  SqlParams params{std::string(domain), std::int64_t{kMaxAttempts}};
  if (!field.empty()) {
    sql += "AND json_extract(payload, ?) = ? ";
    params.emplace_back(fieldPath(field));
    params.emplace_back(std::string(id));
  }
  sql += "AND op_type IN (";
  for (std::size_t i = 0; i < ops.size(); ++i) {
    sql += i == 0 ? "?" : ", ?";
    params.emplace_back(std::string(ops[i]));
  }
  sql += ") LIMIT 1";
  ORLAVIN_TRY(auto rows, runner.queryAll(sql, std::move(params)));
  return !rows.empty();
}

Result<std::set<std::string>> Outbox::liveIdsInTx(SqliteRunner& runner, std::string_view domain, std::string_view op,
                                                  std::string_view field) {
  ORLAVIN_TRY(auto rows, runner.queryAll("SELECT DISTINCT json_extract(payload, ?) AS id FROM outbox WHERE domain = ? "
                                         "AND op_type = ? AND attempts < ?",
                                         {fieldPath(field), std::string(domain), std::string(op),
                                          std::int64_t{kMaxAttempts}}));
  std::set<std::string> ids;
  for (const auto& row : rows) {
    // Entries that lack the field give NULL and are skipped.
    if (!row.isNull("id")) ids.insert(row.text("id"));
  }
  return ids;
}

// Example: {"noteId":"n1"} in domain notes gives "notes:n1"; a create {"tempId":"t9","body":{...}}
// gives "notes:t9", since tempId is tried first; a payload naming only body.bookId "b2" in domain
// books gives "books:b2"; one with none of these falls back to domain and op, such as
// "books:saveProgress".
std::string recordKey(const OutboxEntry& e) {
  const auto& p = e.payload;
  // The field that names the record, by kind; a create is keyed by the temporary id its
  // follow-ups name until the swap.
  for (const char* field : {"tempId", "bookmarkId", "noteId", "entryId", "bookId"}) {
    if (auto id = bodyText(p, field)) return e.domain + ":" + *id;
  }
  if (p.is_object() && p.contains("body")) {
    if (auto id = bodyText(p["body"], "bookId")) return e.domain + ":" + *id;
  }
  return e.domain + ":" + e.op;
}

}  // namespace orlavin::sync
