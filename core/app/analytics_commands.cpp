/*
 * Registers analytics.track. The event name must resolve to a registered interface event, and the
 * properties must pass the bounding check. Either failure returns its error before anything is
 * tracked.
 */
#include "core/app/analytics_commands.h"

#include "bridge/commands.gen.h"
#include "core/analytics/interface_events.h"

namespace orlavin {

void registerAnalyticsCommands(CommandContext& ctx) {
  using namespace bridge;
  ctx.dispatcher.onSync<cmd::AnalyticsTrack>(
      [&usage = ctx.analytics](cmd::AnalyticsTrack::Args a) -> Result<std::nullptr_t> {
        ORLAVIN_TRY(const analytics::AnalyticsType* type, analytics::interfaceEvent(a.event));
        ORLAVIN_TRY(nlohmann::json properties, analytics::boundInterfaceProperties(a.properties.value_or(nullptr)));
        usage.track(*type, std::move(properties));
        return nullptr;
      });
}

}  // namespace orlavin
