#pragma once
// Everything a client test needs: a registry pointed at a loopback server, a session provider
// and platform adapter that record what happens to them, a logger that keeps its lines, the
// network thread, an HttpClient and a way to run a coroutine to its end.

#include <asio/io_context.hpp>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/base/run_to_end.h"
#include "core/net/http_client.h"
#include "core/net/network_thread.h"
#include "core/net/test_server.h"
#include "core/registry/service_registry.h"

namespace orlavin::net::testing {

class RecordingSession final : public SessionProvider {
 public:
  Headers getRequestHeaders() override;
  void onSessionEstablished(const std::string& secret) override;
  void onSessionCleared() override;
  void onSessionRefused(const Headers& sent) override { refusals.push_back(sent); }

  std::optional<std::string> secret;
  int established = 0;
  int cleared = 0;
  std::vector<Headers> refusals;  // the session headers of each refused request
};

class RecordingPlatform final : public PlatformAdapter {
 public:
  std::optional<std::string> storageGet(std::string_view) override { return std::nullopt; }
  void storageSet(std::string_view, std::string_view) override {}
  void storageRemove(std::string_view) override {}
  void navigate(std::string_view path) override { navigations.emplace_back(path); }
  std::string origin() const override { return pageOrigin; }
  void setTheme(std::string_view) override {}

  std::string pageOrigin = "orlavin://localhost";
  std::vector<std::string> navigations;
};

class RecordingLogger final : public ClientLogger {
 public:
  void log(LogLevel level, const LogRecord& record) override;
  void report(LogLevel level, const LogRecord& record, const std::optional<std::string>&) override {
    log(level, record);
  }
  // Records as "message | context" lines, those that begin with `prefix`.
  std::vector<std::string> linesStartingWith(std::string_view prefix) const;

  mutable std::mutex mutex;
  std::vector<std::pair<LogLevel, std::string>> lines;  // guarded by mutex
};

struct ClientHarness {
  ClientHarness();
  ~ClientHarness();

  // Runs the coroutine on the harness's loop until it finishes and returns its value.
  template <class T>
  T run(asio::awaitable<T> task) {
    return runToEnd(loop, std::move(task));
  }

  TestServer server;
  asio::io_context loop;
  ServiceRegistry registry;
  std::shared_ptr<RecordingSession> session = std::make_shared<RecordingSession>();
  std::shared_ptr<RecordingPlatform> platform = std::make_shared<RecordingPlatform>();
  std::shared_ptr<RecordingLogger> logger = std::make_shared<RecordingLogger>();
  std::unique_ptr<NetworkThread> network = std::make_unique<NetworkThread>();
  HttpClient client{registry, *network};
};

}  // namespace orlavin::net::testing
