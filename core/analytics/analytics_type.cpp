/*
 * Keeps the registry of usage event types: add refuses a second type of a registered name, has
 * matches the exact registered object by address, and get looks a type up by name.
 */
#include "core/analytics/analytics_type.h"

namespace orlavin::analytics {

const AnalyticsType& AnalyticsRegistry::add(const AnalyticsType& type) {
  if (byName_.contains(type.name)) throw AnalyticsError("AnalyticsType '" + type.name + "' already registered");
  byName_.emplace(type.name, &type);
  ordered_.push_back(&type);
  return type;
}

bool AnalyticsRegistry::has(const AnalyticsType& type) const {
  auto found = byName_.find(type.name);
  // A matching name is not enough; the stored pointer must be this object.
  return found != byName_.end() && found->second == &type;
}

const AnalyticsType* AnalyticsRegistry::get(std::string_view name) const {
  auto found = byName_.find(name);
  return found == byName_.end() ? nullptr : found->second;
}

}  // namespace orlavin::analytics
