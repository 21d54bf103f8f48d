#pragma once
// Bridge commands of the reader's search bar (`search.*`) and the `search.indexReady` event.
// Registers the book search service in the registry's `searchService` slot, where the
// reading session finds it through search::searchHooksFor.

#include <functional>

#include "core/app/command_context.h"
#include "core/layout/reader_controller.h"

namespace orlavin {

void registerSearchCommands(CommandContext& ctx);

// The search hooks of a pagination run, for ReaderCommandsOptions::searchHooks: they reach
// the service registered by registerSearchCommands (and do nothing without it).
std::function<layout::SearchHooks()> searchHooksSource(CommandContext& ctx);

}  // namespace orlavin
