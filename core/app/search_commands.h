#pragma once
// Bridge commands of the reader's search bar (`search.*`) over the book search service the
// context hands over; the reading session attaches that same service to each pagination run.

#include "core/app/command_context.h"

namespace orlavin {

void registerSearchCommands(CommandContext& ctx);

}  // namespace orlavin
