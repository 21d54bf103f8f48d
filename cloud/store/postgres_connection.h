#pragma once
// PostgreSQL backend of SqlConnection (libpq), the shared store when several service nodes
// stand behind one load balancer.

#include <memory>
#include <string>

#include "cloud/store/sql.h"

namespace orlavin::cloud {

Result<std::unique_ptr<SqlConnection>> openPostgres(const std::string& url);

// `?` placeholders become `$1`, `$2`, … (the SQL of the repositories never holds a literal `?`).
std::string numberPlaceholders(std::string_view sql);

}  // namespace orlavin::cloud
