#pragma once
// Bridge commands of the home screen, the upload dialog, the Discover tab and the book
// settings page: import.*, library.* and catalog.*.

#include "core/app/command_context.h"

namespace orlavin {

void registerLibraryCommands(CommandContext& ctx);

}  // namespace orlavin
