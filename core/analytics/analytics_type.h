#pragma once
// Usage event types and the registry that holds them. A type is identified by the very object
// registered, not by its name: a second object named like a registered one is not registered,
// so events can only be sent with the types declared in analytics_events.h.
//
// Registering twice under one name, or sending with an unregistered type, is a programming
// error found at start-up: both throw AnalyticsError.
//
// Threading: the registry is filled once (analytics_events.cpp, on first use) and only read
// afterwards, from any thread.

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orlavin::analytics {

class AnalyticsError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

struct AnalyticsType {
  std::string name;  // the wire name, "book-open"
};

class AnalyticsRegistry {
 public:
  // Returns `type` itself; throws "AnalyticsType '«name»' already registered" for a second
  // type of a registered name. `type` must outlive the registry.
  const AnalyticsType& add(const AnalyticsType& type);
  // True only for the very object registered under its name.
  bool has(const AnalyticsType& type) const;
  // The type registered under `name`, or null.
  const AnalyticsType* get(std::string_view name) const;
  // In registration order.
  const std::vector<const AnalyticsType*>& list() const { return ordered_; }

 private:
  std::map<std::string, const AnalyticsType*, std::less<>> byName_;
  std::vector<const AnalyticsType*> ordered_;
};

}  // namespace orlavin::analytics
