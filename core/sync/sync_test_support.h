#pragma once
// Helpers shared by the tests of this folder: the reference cloud service as a child process
// that can be stopped and started again on the same port (to cut the network), and a fixture
// with a signed-in user, a database file and the offline-first services over both.

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "core/api/auth_api.h"
#include "core/api/books_api.h"
#include "core/base/test_dir.h"
#include "core/net/test_harness.h"
#include "core/sync/sync_services.h"

extern char** environ;

namespace orlavin::sync::testing {

// orlavin-cloud on loopback with its data in `dir`. stop() kills it; start() brings it back on
// the same port with the same data.
class CloudProcess {
 public:
  explicit CloudProcess(std::filesystem::path dir) : dir_(std::move(dir)) { start(); }
  ~CloudProcess() { stop(); }

  void start() {
#ifdef ORLAVIN_CLOUD_EXE
    if (pid_ > 0) return;
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const std::string data = (dir_ / "data").string(), mail = (dir_ / "mail").string();
    const std::string listen = port_.empty() ? "127.0.0.1:0" : "127.0.0.1:" + port_;
    std::vector<std::string> args = {ORLAVIN_CLOUD_EXE, "--listen", listen, "--data", data, "--mail-dir", mail};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    FILE* out = fdopen(fds[0], "r");
    const std::regex listening(R"(listening on (http://127\.0\.0\.1:(\d+)))");
    char line[4096];
    while (pid_ && out && std::fgets(line, sizeof line, out)) {
      std::cmatch m;
      if (std::regex_search(line, m, listening)) {
        origin_ = m[1];
        port_ = m[2];
        break;
      }
    }
    if (out) std::fclose(out);
#endif
  }

  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = 0;
  }

  const std::string& origin() const { return origin_; }
  const std::string& port() const { return port_; }

 private:
  std::filesystem::path dir_;
  pid_t pid_ = 0;
  std::string origin_;
  std::string port_;
};

template <class T>
T must(Result<T> result) {
  if (!result.ok()) throw std::runtime_error("unexpected failure: " + result.error().message);
  return std::move(result).value();
}
inline void must(Result<void> result) {
  if (!result.ok()) throw std::runtime_error("unexpected failure: " + result.error().message);
}

// A signed-in user against a fresh cloud, a database file, and the services over both.
class CloudSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef ORLAVIN_CLOUD_EXE
    GTEST_SKIP() << "orlavin-cloud is not part of this build";
#else
    cloud_ = std::make_unique<CloudProcess>(dir_.path() / "cloud");
    ASSERT_FALSE(cloud_->origin().empty()) << "orlavin-cloud did not start";
    h_.registry.setApiOrigin(cloud_->origin());
    h_.registry.setPlatformAdapter(h_.platform);
    h_.registry.setClientLogger(h_.logger);
    auto registered = h_.run(api::auth::registerUser(h_.client, "reader", "reader@example.org", "secret-one"));
    ASSERT_TRUE(registered.ok() && registered->ok);
    auto me = h_.run(api::auth::fetchCurrentUser(h_.client));
    ASSERT_TRUE(me.ok() && me->has_value());
    userId_ = (*me)->id;
    db_ = std::make_unique<SqliteHost>(dir_.path() / "orlavin.db");
    services_ = makeServices();
#endif
  }

  std::unique_ptr<SyncServices> makeServices() {
    auto services = std::make_unique<SyncServices>(h_.loop.get_executor(), *db_, h_.client,
                                                   [this]() -> std::optional<std::string> {
                                                     if (!h_.session->secret) return std::nullopt;
                                                     return userId_;
                                                   });
    services->registerSyncHandlers();
    return services;
  }

  // Runs the coroutine, and every pass it triggers, to the end.
  template <class T>
  T run(asio::awaitable<T> task) {
    return h_.run(std::move(task));
  }
  // One pass (plus any follow-up it asks for), run to the end.
  void replay() {
    h_.run([](OutboxProcessor& p) -> asio::awaitable<int> {
      p.trigger();
      co_return 0;
    }(services_->processor()));
  }

  std::string cloudBook(const std::string& title = "Emma") {
    api::CreateBookRequest upload{title, "Jane Austen", "en", "Emma Woodhouse, handsome, clever, and rich.",
                                  "d41d8cd98f00b204e9800998ecf8427e"};
    return must(h_.run(api::books::createFromUpload(h_.client, upload))).id;
  }

  std::vector<OutboxEntry> entries() { return must(h_.run(services_->outbox().list())); }
  SqlRows rows(std::string sql, SqlParams params = {}) { return must(h_.run(db_->queryAll(std::move(sql), std::move(params)))); }

  TestDir dir_;
  std::unique_ptr<CloudProcess> cloud_;
  net::testing::ClientHarness h_;
  std::string userId_;
  std::unique_ptr<SqliteHost> db_;
  std::unique_ptr<SyncServices> services_;
};

}  // namespace orlavin::sync::testing
