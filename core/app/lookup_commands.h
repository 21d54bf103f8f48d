#pragma once
// The word lookup command (lookup.word) and the event of its background verb enrichment
// (lookup.enriched).

#include "core/app/ai_commands.h"
#include "core/app/command_context.h"

#include <string>

namespace orlavin {

// Where the on-device dictionaries are read from; the system's folders when empty.
struct LookupDictionaries {
  std::string dictdDirectory;
  std::string hunspellDirectory;
};

void registerLookupCommands(CommandContext& ctx, AiCommandsOptions options, LookupDictionaries dictionaries);

}  // namespace orlavin
