#pragma once
// Whole-file writes that a crash cannot tear: the new bytes go to a sibling temporary file,
// are flushed to disk, and replace the old file with one rename.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/base/result.h"

namespace orlavin {

Result<void> writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// Reads a whole file; a missing file is an error whose message names the path.
Result<std::string> readWholeFile(const std::filesystem::path& path);

}  // namespace orlavin
