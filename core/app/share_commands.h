#pragma once
// Share cards of notes: the texts the dialog previews (notes.shareCard) and the picture saved
// through the desktop's save dialog (notes.saveShareCard). The pictures are drawn on the
// card renderer's own thread; the group owns the renderer for the core's lifetime.

#include "core/app/command_context.h"

namespace orlavin {

void registerShareCommands(CommandContext& ctx);

}  // namespace orlavin
