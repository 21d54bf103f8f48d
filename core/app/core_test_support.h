#pragma once
// Tests of a whole core over the reference cloud: the cloud in its own process with one
// registered user, a client signed in as that user for arranging cloud data, and the steps
// that sign a core in as the interface does.

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <memory>
#include <string>

#include "core/api/auth_api.h"
#include "core/api/test_cloud.h"
#include "core/app/core.h"
#include "core/net/test_harness.h"

namespace orlavin::app_testing {

// One command through the core, waited for.
inline nlohmann::json call(Core& core, std::string cmd, nlohmann::json args = nlohmann::json::object()) {
  std::promise<nlohmann::json> reply;
  core.invoke(std::move(cmd), std::move(args), [&](nlohmann::json r) { reply.set_value(std::move(r)); });
  return reply.get_future().get();
}

struct CloudAccount {
  std::string username;
  std::string password;
  std::unique_ptr<api::testing::CloudProcess> cloud;
  net::testing::ClientHarness client;  // signed in as the account once start() held

  CloudAccount(std::string name, std::string secret) : username(std::move(name)), password(std::move(secret)) {}

  // Starts the cloud under `dir` and registers the account; use with ASSERT_NO_FATAL_FAILURE.
  void start(const std::filesystem::path& dir) {
    cloud = std::make_unique<api::testing::CloudProcess>(dir);
    ASSERT_FALSE(cloud->origin().empty()) << "orlavin-cloud did not start";
    client.registry.setApiOrigin(cloud->origin());
    auto registered = client.run(api::auth::registerUser(client.client, username, username + "@example.org", password));
    ASSERT_TRUE(registered.ok() && registered->ok);
  }
  const std::string& origin() const { return cloud->origin(); }

  // Signs `core` in, then asks who is signed in, as the interface does on its start.
  void signIn(Core& core) const {
    ASSERT_EQ(call(core, "auth.login", {{"identity", username}, {"password", password}})["ok"], true);
    ASSERT_EQ(call(core, "auth.currentUser")["result"]["username"], username);
  }
};

}  // namespace orlavin::app_testing
