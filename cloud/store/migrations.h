#pragma once
// Versioned schema of the cloud store. Each migration is written once, with the few type names
// that differ between the backends as placeholders, and applied in its own transaction; the
// applied versions are listed in `schema_migrations`. Several nodes starting at once against
// one PostgreSQL database serialise on an advisory lock, so each migration runs once.

#include "cloud/store/sql.h"

namespace orlavin::cloud {

// The newest schema version this build knows.
int latestSchemaVersion();

Result<void> migrate(SqlConnection& connection);

}  // namespace orlavin::cloud
