// Usage events across the core: the interface's analytics.track refuses what it must not
// forward, and a sign-in against the reference cloud identifies the new user (the session's
// one hook) before the "login" event goes out with that user's uid.

#include "core/app/analytics_commands.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include "core/account/auth_use_cases.h"
#include "core/analytics/recording_client.h"
#include "core/app/command_test_support.h"
#include "core/app/core_test_support.h"
#include "core/net/test_harness.h"

namespace orlavin {
namespace {

using analytics::testing::RecordingClient;

// The fixture is also the harness, so call, registry and ctx are used directly as members.
class AnalyticsTrackCommandTest : public ::testing::Test, public app_testing::CommandHarness {
 protected:
  void SetUp() override {
    // The recorder is installed before registration, so every forwarded event lands in it.
    registry.setAnalyticsClient(recorder);
    registerAnalyticsCommands(ctx);
  }
  std::shared_ptr<RecordingClient> recorder = std::make_shared<RecordingClient>();
};

TEST_F(AnalyticsTrackCommandTest, OnlyInterfaceEventsWithSmallFlatPropertiesAreForwarded) {
  auto ok = call("analytics.track", {{"event", "settings-theme-change"}, {"properties", {{"theme", "dark"}, {"mode", "manual"}}}});
  ASSERT_EQ(ok["ok"], true) << ok.dump();
  EXPECT_EQ(call("analytics.track", {{"event", "toc-open"}})["ok"], true);
  ASSERT_EQ(recorder->names(), (std::vector<std::string>{"settings-theme-change", "toc-open"}));
  EXPECT_EQ(recorder->sent()[0].properties, (nlohmann::json{{"theme", "dark"}, {"mode", "manual"}}));
  // An event sent without properties is tracked with an empty object, not null.
  EXPECT_EQ(recorder->sent()[1].properties, nlohmann::json::object());

  nlohmann::json tooMany = nlohmann::json::object();
  // Seventeen keys are enough to be refused as too many.
  for (int i = 0; i < 17; ++i) tooMany["k" + std::to_string(i)] = "v";
  // Refused, in order: an unknown name, an event the core sends itself, too many keys, a nested
  // object, and an array in place of an object.
  const nlohmann::json refused[] = {
      {{"event", "page-turn"}},                                            // not registered
      {{"event", "upload-success"}, {"properties", {{"bookId", "b-1"}}}},  // the core's own event
      {{"event", "home-tab-switch"}, {"properties", tooMany}},
      {{"event", "home-tab-switch"}, {"properties", {{"tab", {{"deep", {{"deeper", 1}}}}}}}},
      {{"event", "home-tab-switch"}, {"properties", nlohmann::json::array({"shelf"})}},
  };
  for (const auto& args : refused) {
    auto reply = call("analytics.track", args);
    EXPECT_EQ(reply["ok"], false) << args.dump();
    EXPECT_EQ(reply["error"]["code"], "invalid-argument") << args.dump();
  }
  EXPECT_EQ(recorder->sent().size(), 2u);  // nothing refused reached a client

  // A long text is cut, not refused.
  ASSERT_EQ(call("analytics.track", {{"event", "settings-locale-change"}, {"properties", {{"locale", std::string(5000, 'x')}}}})["ok"],
            true);
  // A 5000-character value is cut to 200 characters.
  EXPECT_EQ(recorder->sent().back().properties["locale"], std::string(200, 'x'));
}

class SignInAnalyticsTest : public ::testing::Test, public app_testing::CommandHarness {
 protected:
  void SetUp() override {
#ifndef ORLAVIN_CLOUD_EXE
    GTEST_SKIP() << "orlavin-cloud is not part of this build";
#else
    ASSERT_NO_FATAL_FAILURE(account.start(dir.path() / "cloud"));
    registry.setApiOrigin(account.origin());
    registry.setClientLogger(logger);
    registry.setAnalyticsClient(recorder);
#endif
  }

  // The AuthContext is assembled afresh from the harness parts on each call.
  account::AuthContext auth() { return {http, registry, *session, ctx.translate, services.analytics.get()}; }

  // Spawns the task on the loop and runs the loop until it has produced a value. The exception
  // covers runUntil returning with no result.
  template <class T>
  T await(asio::awaitable<T> task) {
    std::optional<T> out;
    asio::co_spawn(loop, [&]() -> asio::awaitable<void> { out.emplace(co_await std::move(task)); }, asio::detached);
    runUntil([&] { return out.has_value(); });
    if (!out) throw std::runtime_error("the operation never finished");
    return std::move(*out);
  }

  // The uid of each "[analytics] identify" line, in order (null for nobody).
  std::vector<nlohmann::json> identified() const {
    std::vector<nlohmann::json> uids;
    for (const auto& line : logger->linesStartingWith("[analytics] identify")) {
      // Each line is a message, " | ", then a JSON array whose first element holds the uid.
      auto context = nlohmann::json::parse(line.substr(line.find(" | ") + 3));
      uids.push_back(context.at(0).at("uid"));
    }
    return uids;
  }

  app_testing::CloudAccount account{"reader", "secret-one"};
  std::shared_ptr<net::testing::RecordingLogger> logger = std::make_shared<net::testing::RecordingLogger>();
  std::shared_ptr<RecordingClient> recorder = std::make_shared<RecordingClient>();
};

TEST_F(SignInAnalyticsTest, ASignInIdentifiesTheNewUserAndASignOutIdentifiesNobody) {
  auto me = account.client.run(api::auth::fetchCurrentUser(account.client.client));
  ASSERT_TRUE(me.ok() && *me);
  const std::string userId = (*me)->id;

  // A successful login yields std::nullopt and leads to exactly one identify line, carrying the
  // new user's id.
  EXPECT_EQ(await(account::login(auth(), "reader", "secret-one")), std::nullopt);
  EXPECT_EQ(identified(), (std::vector<nlohmann::json>{userId}));
  ASSERT_EQ(recorder->names(), (std::vector<std::string>{"login"}));
  EXPECT_EQ(recorder->sent()[0].properties, (nlohmann::json{{"uid", userId}}));

  // Asking again who is signed in changes nobody: no second line.
  auto again = await(account::fetchCurrentUser(auth()));
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(identified().size(), 1u);

  // The wrapper returns a bool because await holds its result in a std::optional<T>, which cannot
  // hold void.
  await([this]() -> asio::awaitable<bool> {
    auto out = account::logoutUser(auth());
    co_await std::move(out);
    co_return true;
  }());
  // Signing out adds a second line whose uid is null.
  EXPECT_EQ(identified(), (std::vector<nlohmann::json>{userId, nullptr}));
}

}  // namespace
}  // namespace orlavin
