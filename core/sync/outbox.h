#pragma once
// The outbox: every local change the cloud has not received yet, one row of table `outbox`
// per change, written in the same transaction as the domain row it carries. The outbox knows
// no domain; it moves opaque JSON payloads, each tagged with the user who made the change.
//
// Threading: the awaitable operations are called on the core loop; the ...InTx functions run
// on the database thread inside a transaction, through its SqliteRunner.

#include <asio/awaitable.hpp>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/json.h"
#include "core/base/result.h"
#include "core/store/sqlite_host.h"

namespace orlavin::sync {

// After this many counted failures an entry is set aside: it is kept, shown to the user with the
// cloud's reason, and sent again only when the user asks; the user may also discard it.
inline constexpr int kMaxAttempts = 5;

struct OutboxEntry {
  std::int64_t id = 0;
  std::string domain;  // "bookmarks", "notes", "vocabulary", "books", "preferences", "review"
  std::string op;      // "create", "update", "delete", "saveProgress"…
  nlohmann::json payload;
  std::string createdAt;
  int attempts = 0;
  std::optional<std::string> lastError;
  std::string userId;  // who made the change
  // Made when the entry is written and sent with every replay of it (the Idempotency-Key
  // header of a create): the cloud answers a repeat with its first reply instead of doing the
  // change twice, so a reply lost on the way, or a crash before the entry was marked done,
  // cannot create the record twice.
  std::string requestKey;
};

// Whether a failed replay counts toward kMaxAttempts.
enum class Attempt { Counted, NotCounted };

class Outbox {
 public:
  explicit Outbox(SqliteHost& db) : db_(db) {}  // `db` must outlive the outbox

  // Inserts an entry with createdAt = now, through the runner of the open transaction that
  // writes the domain row. Returns the entry's id.
  static Result<std::int64_t> appendInTx(SqliteRunner& runner, std::string_view domain, std::string_view op,
                                         const nlohmann::json& payload, std::string_view userId);
  // The same with the request key of a create already tried online: if that request did reach
  // the cloud, its replay is recognised as the same request.
  static Result<std::int64_t> appendInTx(SqliteRunner& runner, std::string_view domain, std::string_view op,
                                         const nlohmann::json& payload, std::string_view userId,
                                         std::string_view requestKey);

  // Every entry, by creation time and then id.
  asio::awaitable<Result<std::vector<OutboxEntry>>> list();
  // The entries of one user, in the same order.
  asio::awaitable<Result<std::vector<OutboxEntry>>> listFor(std::string userId);
  // The entry as it stands now; nothing once it is gone.
  asio::awaitable<Result<std::optional<OutboxEntry>>> find(std::int64_t id);
  asio::awaitable<Result<void>> markDone(std::int64_t id);
  // Records the message; adds 1 to the attempts only when counted.
  asio::awaitable<Result<void>> markFailed(std::int64_t id, std::string message, Attempt attempt);
  // The user's entries set aside after kMaxAttempts refusals, oldest first.
  asio::awaitable<Result<std::vector<OutboxEntry>>> setAsideFor(std::string userId);
  // Gives a set-aside entry its attempts back, so the next pass sends it again.
  asio::awaitable<Result<bool>> retry(std::int64_t id, std::string userId);


  // The entries of `domain` whose payload field `field` names `fromId` name `toId` instead
  // (the follow-ups of a create, once the cloud has given the record its id).
  static Result<void> renameIdInTx(SqliteRunner& runner, std::string_view domain, std::string_view field,
                                   std::string_view fromId, std::string_view toId);
  // Removes the entries of `domain` whose payload field `field` names `id`; returns how many.
  static Result<int> dropForIdInTx(SqliteRunner& runner, std::string_view domain, std::string_view field,
                                   std::string_view id);
  // Whether an entry of `domain` and `op` names `id` in its payload field `field`.
  static Result<bool> hasEntryInTx(SqliteRunner& runner, std::string_view domain, std::string_view op,
                                   std::string_view field, std::string_view id);
  // Whether an entry still to be sent (below kMaxAttempts) of `domain` with one of `ops` names
  // `id` in its payload field `field` ("bookId", or a nested "body.bookId"; an empty field
  // matches every entry of those ops): the local row then holds a change the cloud has not
  // had, and keeps it over the cloud's answer. A set-aside entry does not count: it is sent
  // again only if the user asks.
  static Result<bool> hasLiveEntryInTx(SqliteRunner& runner, std::string_view domain,
                                       const std::vector<std::string_view>& ops, std::string_view field,
                                       std::string_view id);
  // The ids that the entries still to be sent of `domain` and `op` name in their field `field`.
  static Result<std::set<std::string>> liveIdsInTx(SqliteRunner& runner, std::string_view domain, std::string_view op,
                                                   std::string_view field);

 private:
  asio::awaitable<Result<std::vector<OutboxEntry>>> select(std::string sql, SqlParams params);

  SqliteHost& db_;
};

// The record an entry changes, as "domain:id": entries of one record are replayed in order,
// and a failed one holds back the later ones until the next pass.
std::string recordKey(const OutboxEntry& entry);

}  // namespace orlavin::sync
