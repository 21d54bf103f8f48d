#pragma once
// SQLite backend of SqlConnection: one file in WAL mode, so readers never wait for the writer
// and several connections of one process share it safely.

#include <memory>
#include <string>

#include "cloud/store/sql.h"

namespace orlavin::cloud {

Result<std::unique_ptr<SqlConnection>> openSqlite(const std::string& path);

}  // namespace orlavin::cloud
