#pragma once
// Bridge commands for reading preferences: the user's defaults and each book's overrides.
// The interface owns the record's cleaning rules; here the records pass through as JSON
// objects to the preferences service.

#include "core/app/command_context.h"

namespace orlavin {

void registerPreferenceCommands(CommandContext& ctx);

}  // namespace orlavin
