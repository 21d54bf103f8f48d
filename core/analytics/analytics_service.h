#pragma once
// The analytics service: usage events go to every registered analytics client, in
// registration order. At creation it registers the registry's analytics client through the
// slot, so the client set at start-up (the no-op client "noop" in the desktop build) is the
// one reached, and replacing the slot's client needs no new registration.
//
// Analytics never fails its caller: a client that throws is reported as a warning
// ("[analytics] «client».track threw") and the next client is still called; whatever escapes
// that is caught once more ("[analytics] track outer guard caught").
//
// Threading: the core loop. `registry` must outlive the service.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/analytics/analytics_type.h"
#include "core/base/json.h"
#include "core/registry/service_registry.h"

namespace orlavin::analytics {

class AnalyticsService {
 public:
  explicit AnalyticsService(ServiceRegistry& registry);

  // Ignored when a client of the same name is registered.
  void registerClient(std::shared_ptr<AnalyticsClient> client);
  void unregister(std::string_view name);
  std::vector<std::string> registered() const;

  // The user later events belong to (nothing: nobody signed in). Logs "[analytics] identify"
  // with `uid` (or null).
  void identify(std::optional<std::string> userId);
  const std::optional<std::string>& userId() const { return userId_; }

  // Sends the event to every client. When a user is known and the properties carry no `uid`,
  // it is added; a `uid` given is kept. Properties that are not an object are sent as {}.
  void track(const AnalyticsType& type, nlohmann::json properties = nlohmann::json::object()) noexcept;

  // Writes a warning report (the guards' log lines).
  void reportWarning(std::string message, std::optional<nlohmann::json> context = std::nullopt) noexcept;

 private:
  void sendToClients(const AnalyticsType& type, nlohmann::json properties);

  ServiceRegistry& registry_;
  std::vector<std::shared_ptr<AnalyticsClient>> clients_;
  std::optional<std::string> userId_;
};

// At most `limit` characters (code points) of UTF-8 `text`, never splitting one.
std::string cutCharacters(std::string_view text, std::size_t limit);

// `value`, or "unknown" when it is empty.
std::string orUnknown(std::string_view value);

}  // namespace orlavin::analytics
