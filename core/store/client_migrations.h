#pragma once
// The schema of the local database and how an existing file is brought up to it.
//
// Versioned migrations (tracked in PRAGMA user_version) change the cache tables; each runs
// in its own transaction together with the new user_version, so a failing step leaves the
// version at the last step that succeeded. The hybrid tables (mirrors of cloud data and the
// outbox) are instead re-created on every open from one schema text with "IF NOT EXISTS",
// followed by an additive pass for the columns that older files lack.

#include <string_view>
#include <vector>

#include "core/base/result.h"
#include "core/store/sqlite_runner.h"

namespace orlavin {

struct VersionedMigration {
  int version;
  std::string_view description;
  std::string_view sql;
};

const std::vector<VersionedMigration>& versionedMigrations();
std::string_view hybridSchema();

// Runs on the database thread while the database opens.
Result<void> applyClientMigrations(SqliteRunner& runner);

}  // namespace orlavin
