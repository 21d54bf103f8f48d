#pragma once
// Bridge commands of the reader's search bar (`search.*`) and the `search.indexReady` event.
// Registers the book search service in the registry's `searchService` slot, where the
// reading session finds it through search::searchHooksFor.

#include "core/app/command_context.h"

namespace orlavin {

void registerSearchCommands(CommandContext& ctx);

}  // namespace orlavin
