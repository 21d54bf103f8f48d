#pragma once
// Tests of one command group: its handlers registered on a bridge dispatcher of the test's
// own, over a local database and settings file in a temporary folder and the services the
// core builds (app_services.h, built the same way; the outbox processor is not started), the
// events the group sends recorded, and the loop run by the test until a reply arrives.

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include "core/app/app_services.h"
#include "core/app/command_context.h"
#include "core/app/core.h"
#include "core/base/test_dir.h"

namespace orlavin::app_testing {

// Keeps every event; the core emits on its loop thread while a test may read on its own.
struct RecordingSink : EventSink {
  std::mutex mutex;
  std::vector<std::pair<std::string, nlohmann::json>> events;
  void emit(std::string_view event, const nlohmann::json& data) override {
    std::lock_guard lock(mutex);
    events.emplace_back(std::string(event), data);
  }
  std::vector<nlohmann::json> named(std::string_view name) {
    std::lock_guard lock(mutex);
    std::vector<nlohmann::json> out;
    for (const auto& [event, data] : events)
      if (event == name) out.push_back(data);
    return out;
  }
};

class CommandHarness {
 public:
  // `text` stands in for the message catalogue (key → text).
  explicit CommandHarness(std::function<std::string(std::string_view)> text = [](std::string_view key) {
    return std::string(key);
  })
      : ctx{loop,      registry, dispatcher, http, stores, settings, events, lifecycle, *session, std::move(text),
            *services.sync, *services.search, *services.analytics, nullptr} {
    registry.setSessionProvider(session);
  }

  // Runs the loop in 5 ms slices until `done` holds, for at most `maxRounds` slices.
  template <class Pred>
  void runUntil(Pred done) {
    for (int i = 0; i < maxRounds && !done(); ++i) {
      loop.restart();
      loop.run_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(done()) << "the loop stalled";
  }

  // The wire reply of one command.
  nlohmann::json call(std::string cmd, nlohmann::json args) {
    std::optional<nlohmann::json> reply;
    asio::co_spawn(loop, dispatcher.dispatch(cmd, args), [&](std::exception_ptr, nlohmann::json r) { reply = r; });
    runUntil([&] { return reply.has_value(); });
    return reply.value_or(nullptr);
  }

  int maxRounds = 2000;
  TestDir dir;
  asio::io_context loop;
  ServiceRegistry registry;
  bridge::Dispatcher dispatcher;
  net::NetworkThread network;
  net::HttpClient http{registry, network};
  LocalStores stores = makeLocalStores(dir.path() / "orlavin.db");
  KeyValueStore settings{dir.path() / "settings.json"};
  MemoryCredentialStore credentials;
  std::shared_ptr<account::Session> session = std::make_shared<account::Session>(
      std::make_shared<SecretSessionProvider>(credentials, "http://127.0.0.1"), settings);
  RecordingSink events;
  LifecycleHooks lifecycle;
  AppServices services = makeAppServices(loop, registry, http, stores, *session, events);
  CommandContext ctx;
};

}  // namespace orlavin::app_testing
