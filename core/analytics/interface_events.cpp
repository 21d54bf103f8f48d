/*
 * Filters what the interface may send. interfaceEvent accepts only six fixed types and tells a
 * core-sent name from an unknown one. boundInterfaceProperties checks a property object and trims
 * its texts before it is tracked.
 */
#include "core/analytics/interface_events.h"

#include <array>
#include <string>

#include "core/analytics/analytics_events.h"
#include "core/analytics/analytics_service.h"

namespace orlavin::analytics {

Result<const AnalyticsType*> interfaceEvent(std::string_view name) {
  using namespace events;
  // Matched by wire name against this fixed list; a registered type outside it is refused.
  static const std::array<const AnalyticsType*, 6> kInterfaceSide{
      &kTocOpen, &kTocJump, &kHomeTabSwitch, &kSettingsLocaleChange, &kSettingsThemeChange, &kAccountDelete};
  for (const AnalyticsType* type : kInterfaceSide)
    if (type->name == name) return type;
  // The name in the message is cut to 64 characters so the message stays short.
  const std::string quoted = "\"" + cutCharacters(name, 64) + "\"";
  // A name that is registered but not in the list is sent by the core; an unregistered name gets
  // the message below.
  if (analyticsEvents().get(name)) return Error::of(ErrorCode::InvalidArgument, quoted + " is sent by the core itself");
  return Error::of(ErrorCode::InvalidArgument, quoted + " is not a registered usage event");
}

Result<nlohmann::json> boundInterfaceProperties(const nlohmann::json& properties) {
  if (properties.is_null()) return nlohmann::json::object();
  if (!properties.is_object()) return Error::of(ErrorCode::InvalidArgument, "usage event properties must be an object");
  // The count is checked before any member is copied, so 17 members fail even if each one is
  // valid.
  if (properties.size() > kMaxInterfaceProperties)
    return Error::of(ErrorCode::InvalidArgument, "usage event properties hold more than " +
                                                     std::to_string(kMaxInterfaceProperties) + " values");
  nlohmann::json bounded = nlohmann::json::object();
  for (const auto& [name, value] : properties.items()) {
    if (name.empty() || name.size() > kMaxPropertyNameBytes)
      return Error::of(ErrorCode::InvalidArgument, "a usage event property name is empty or too long");
    if (value.is_string()) {
      // Texts are cut by code point at 200; property names are limited in bytes instead.
      bounded[name] = cutCharacters(value.get_ref<const std::string&>(), kMaxPropertyTextCharacters);
    } else if (value.is_number() || value.is_boolean() || value.is_null()) {
      bounded[name] = value;
    } else {
      // A single list or nested object rejects the whole object, and nothing partial is returned.
      return Error::of(ErrorCode::InvalidArgument, "usage event property \"" + name + "\" is not a single value");
    }
  }
  return bounded;
}

}  // namespace orlavin::analytics
