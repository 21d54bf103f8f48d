#pragma once
// Puts a new executable in place of the installed one without a moment in which neither
// exists. The new bytes go to a temporary file in the executable's own folder (so the last
// step is a rename within one file system), are flushed to disk with mode 0755, and a hard
// link keeps the old file while the rename replaces it. Only then does the old file take the
// backup name "«name».old" (one step back, replaced by the next installation).
//
// Any failure before the rename removes what was made and leaves the folder as it was; the
// running process keeps executing its own (unlinked or backed-up) file either way.
// Blocking file work: call it off the core loop.

#include <filesystem>
#include <string_view>

#include "core/base/result.h"

namespace orlavin::update {

inline constexpr std::string_view kBackupSuffix = ".old";

// The file an installation replaces by default: the running executable, symbolic links
// resolved, so that a link on the PATH keeps pointing at the new file.
Result<std::filesystem::path> runningExecutable();

// Replaces `target` (which must exist and be a regular file, or a symbolic link to one: then the
// file it leads to is replaced and the link stays) with `bytes`.
Result<void> replaceExecutable(const std::filesystem::path& target, std::string_view bytes);

}  // namespace orlavin::update
