#pragma once
// What the interface may send through the `analytics.track` command: only the events it alone
// sees (the contents panel, the home tab, the language, theme and account-deletion choices),
// never one the core sends itself, so a page cannot count a sign-in or an upload twice. Its
// properties are bounded before they reach a client.

#include <cstddef>
#include <optional>
#include <string_view>

#include "core/analytics/analytics_type.h"
#include "core/base/json.h"
#include "core/base/result.h"

namespace orlavin::analytics {

inline constexpr std::size_t kMaxInterfaceProperties = 16;
inline constexpr std::size_t kMaxPropertyNameBytes = 64;
inline constexpr std::size_t kMaxPropertyTextCharacters = 200;

// The registered type of an interface-side event; an InvalidArgument error for any other name.
Result<const AnalyticsType*> interfaceEvent(std::string_view name);

// Null → {}. Otherwise an object of at most kMaxInterfaceProperties members, each
// named in at most kMaxPropertyNameBytes and holding a text, a number, true/false or null;
// texts longer than kMaxPropertyTextCharacters are cut. Anything else (a list, a nested
// object, too many members) is an InvalidArgument error and nothing is sent.
Result<nlohmann::json> boundInterfaceProperties(const nlohmann::json& properties);

}  // namespace orlavin::analytics
