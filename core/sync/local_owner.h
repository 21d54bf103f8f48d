#pragma once
// Local data belongs to the user who made it. Tables keyed by the fixed user "local" (reading
// preferences, per-book settings) and the review snapshots hold no user id of their own; the
// table `hybrid_owner` records whose they are, and they are emptied when a different user
// signs in. forgetUser removes everything a user left on this device (account deletion).
//
// Threading: the core loop. `db` must outlive the object.

#include <asio/awaitable.hpp>

#include <optional>
#include <string>

#include "core/base/result.h"
#include "core/store/sqlite_host.h"

namespace orlavin::sync {

class LocalOwner {
 public:
  explicit LocalOwner(SqliteHost& db) : db_(db) {}

  // Makes `userId` the owner of the shared tables, emptying them when they were someone else's.
  asio::awaitable<Result<void>> claim(std::string userId);

  // Outbox entries written before entries carried their user: when the device's data is
  // `userId`'s own (nobody else has signed in here, or `userId` was the last), they become
  // theirs; otherwise they are dropped, since nobody can tell whose they were. Logged when
  // there were any.
  struct LegacyOutcome {
    int assigned = 0;
    int dropped = 0;
  };
  asio::awaitable<Result<LegacyOutcome>> adoptLegacyEntries(std::string userId);

  // Deletes the user's outbox entries, cached and device-only books, mirror rows (their
  // unsent ones included) and, when theirs, the shared tables.
  asio::awaitable<Result<void>> forgetUser(std::string userId);

 private:
  SqliteHost& db_;
  std::optional<std::string> confirmed_;  // the owner already checked in this run
};

}  // namespace orlavin::sync
