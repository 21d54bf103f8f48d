#pragma once
// The home screen's notes tab: one page of the notes of every book (notes.all). The reader's
// own notes commands belong to the reading session (reader_commands.h, reader_notes.h).

#include "core/app/command_context.h"

namespace orlavin {

void registerNotesCommands(CommandContext& ctx);

}  // namespace orlavin
