#pragma once
// The word lookup command (lookup.word) and the event of its background verb enrichment
// (lookup.enriched).

#include "core/app/ai_commands.h"
#include "core/app/command_context.h"

namespace orlavin {

void registerLookupCommands(CommandContext& ctx, AiCommandsOptions options);

}  // namespace orlavin
