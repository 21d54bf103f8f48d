#pragma once
// The bridge command through which the interface sends the usage events only it sees
// (analytics.track): the event must be one of the interface-side events and its properties a
// small flat object (core/analytics/interface_events.h); anything else is refused and nothing
// is sent.

#include "core/app/command_context.h"

namespace orlavin {

void registerAnalyticsCommands(CommandContext& ctx);

}  // namespace orlavin
