#pragma once
// Loading public-domain plain texts into the shared catalogue (`orlavin-cloud seed-catalog DIR`).

#include <filesystem>
#include <optional>
#include <string>

#include "cloud/store/sql.h"

namespace orlavin::cloud {

struct CatalogHeader {
  std::optional<std::string> title;
  std::optional<std::string> author;
  std::optional<std::string> sourceId;  // the Project Gutenberg number, "[eBook #11]"
};

// Reads the "Title:", "Author:" and "[eBook #N]" lines of a Project Gutenberg header (the
// first lines of the file; a title may continue on indented lines).
CatalogHeader readCatalogHeader(std::string_view text);

// Adds or refreshes one catalogue book per *.txt file of the directory; returns how many.
Result<int> seedCatalog(SqlConnection& db, const std::filesystem::path& dir);

}  // namespace orlavin::cloud
