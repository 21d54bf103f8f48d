/*
 * Sends each analytics event to a list of named clients, adding the identified user's id. The
 * constructor registers a client that forwards to whatever client the service registry holds at
 * call time, so swapping that client needs no new registration here. track lets no exception
 * escape: each client's failure is caught and logged as a warning through the registry's client
 * logger, and an outer guard catches anything else. Two text helpers cut a string to a number of
 * UTF-8 characters and replace an empty value with "unknown".
 */
#include "core/analytics/analytics_service.h"

#include <algorithm>
#include <exception>

#include "core/logger/desktop_logger.h"
#include "core/logger/serializer.h"

namespace orlavin::analytics {

namespace {

// The registry's analytics slot as a client: every call reaches the client registered there now.
class SlotClient final : public AnalyticsClient {
 public:
  explicit SlotClient(ServiceRegistry& registry) : registry_(registry) {}
  // Both methods look up the registry's current client on each call, so the name reported can
  // change from one call to the next.
  std::string_view name() const override { return registry_.getAnalyticsClient().name(); }
  void track(std::string_view event, const nlohmann::json& properties) override {
    registry_.getAnalyticsClient().track(event, properties);
  }

 private:
  ServiceRegistry& registry_;
};

// Rethrows to recover a message: what() for a std::exception, otherwise "unknown exception".
std::string describe(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return "unknown exception";
}

}  // namespace

AnalyticsService::AnalyticsService(ServiceRegistry& registry) : registry_(registry) {
  registerClient(std::make_shared<SlotClient>(registry));
}

// A null client is ignored, and so is a name already present, so the first client registered under
// a name stays.
void AnalyticsService::registerClient(std::shared_ptr<AnalyticsClient> client) {
  if (!client) return;
  const std::string_view name = client->name();
  if (std::any_of(clients_.begin(), clients_.end(), [&](const auto& c) { return c->name() == name; })) return;
  clients_.push_back(std::move(client));
}

void AnalyticsService::unregister(std::string_view name) {
  std::erase_if(clients_, [&](const auto& c) { return c->name() == name; });
}

std::vector<std::string> AnalyticsService::registered() const {
  std::vector<std::string> names;
  for (const auto& c : clients_) names.emplace_back(c->name());
  return names;
}

void AnalyticsService::identify(std::optional<std::string> userId) {
  userId_ = std::move(userId);
  // A logging failure is swallowed, so identify cannot throw after the id has been stored.
  try {
    logging::logWith(registry_.clientLogger(), LogLevel::Info, "[analytics] identify",
                     nlohmann::json{{"uid", userId_ ? nlohmann::json(*userId_) : nlohmann::json(nullptr)}});
  } catch (...) {
  }
}

void AnalyticsService::track(const AnalyticsType& type, nlohmann::json properties) noexcept {
  try {
    sendToClients(type, std::move(properties));
  } catch (...) {
    reportWarning("[analytics] track outer guard caught",
                  nlohmann::json{{"event", type.name}, {"error", describe(std::current_exception())}});
  }
}

void AnalyticsService::sendToClients(const AnalyticsType& type, nlohmann::json properties) {
  // Non-object properties are replaced by an empty object, not wrapped, so their contents are
  // lost.
  if (!properties.is_object()) properties = nlohmann::json::object();
  // A uid already in the properties wins over the identified user.
  if (userId_ && !properties.contains("uid")) properties["uid"] = *userId_;
  // A client may unregister itself (or another) while being called: walk a copy.
  const auto clients = clients_;
  for (const auto& client : clients) {
    try {
      client->track(type.name, properties);
    } catch (...) {
      reportWarning("[analytics] " + std::string(client->name()) + ".track threw",
                    nlohmann::json{{"event", type.name}, {"error", describe(std::current_exception())}});
    }
  }
}

void AnalyticsService::reportWarning(std::string message, std::optional<nlohmann::json> context) noexcept {
  try {
    std::vector<logging::LogArg> args{std::move(message)};
    if (context) args.emplace_back(std::move(*context));
    registry_.clientLogger().report(LogLevel::Warn, logging::serializeArgs(args));
  } catch (...) {
  }
}

// Counts UTF-8 characters by their lead bytes and cuts before the character after `limit`; e.g.
// "héllo" with limit 2 stops at the lead byte of 'l' and returns "hé" (3 bytes). Text of at most
// `limit` characters is returned whole.
std::string cutCharacters(std::string_view text, std::size_t limit) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A byte that does not continue a sequence begins a character.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (count == limit) return std::string(text.substr(0, i));
      ++count;
    }
  }
  return std::string(text);
}

std::string orUnknown(std::string_view value) { return value.empty() ? std::string("unknown") : std::string(value); }

}  // namespace orlavin::analytics
