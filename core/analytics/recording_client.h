#pragma once
// For tests: an analytics client that keeps every event it is sent (and can be told to throw
// after keeping it). Register it through the registry's slot to hear what the service sends.

#include <stdexcept>
#include <string>
#include <vector>

#include "core/base/json.h"
#include "core/registry/ports.h"

namespace orlavin::analytics::testing {

struct SentEvent {
  std::string client;
  std::string event;
  nlohmann::json properties;
};

class RecordingClient final : public AnalyticsClient {
 public:
  explicit RecordingClient(std::string name = "recorder", bool throws = false) : name_(std::move(name)), throws_(throws) {}
  // Shares `into` with other clients, to see the order across them.
  RecordingClient(std::string name, std::vector<SentEvent>* into, bool throws = false)
      : name_(std::move(name)), into_(into), throws_(throws) {}

  std::string_view name() const override { return name_; }
  void track(std::string_view event, const nlohmann::json& properties) override {
    into_->push_back({name_, std::string(event), properties});
    if (throws_) throw std::runtime_error("client down");
  }

  const std::vector<SentEvent>& sent() const { return *into_; }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& s : *into_) out.push_back(s.event);
    return out;
  }

 private:
  std::string name_;
  std::vector<SentEvent> own_;
  std::vector<SentEvent>* into_ = &own_;
  bool throws_;
};

}  // namespace orlavin::analytics::testing
