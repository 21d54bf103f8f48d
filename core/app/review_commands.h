#pragma once
// Bridge commands of review sessions: review.fetch (the due entries, shuffled), review.grade
// (one grade, queued offline) and review.complete (the session's usage event).

#include "core/app/command_context.h"

namespace orlavin {

void registerReviewCommands(CommandContext& ctx);

}  // namespace orlavin
