#pragma once
// Bridge commands of the updater (`updater.*`): check for a newer build, install it, release
// the handle. The updater they share lives as long as the registered handlers.

#include "core/app/command_context.h"
#include "core/update/updater.h"

namespace orlavin {

void registerUpdaterCommands(CommandContext& ctx, update::UpdaterSettings settings);

}  // namespace orlavin
