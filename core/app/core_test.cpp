#include "core/app/core.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <vector>

#include "core/app/app_info.h"
#include "core/app/command_test_support.h"
#include "core/base/test_dir.h"

namespace orlavin {
namespace {

using app_testing::RecordingSink;

nlohmann::json call(Core& core, std::string cmd, nlohmann::json args = nlohmann::json::object()) {
  std::promise<nlohmann::json> reply;
  core.invoke(std::move(cmd), std::move(args), [&](nlohmann::json r) { reply.set_value(std::move(r)); });
  return reply.get_future().get();
}

TEST(Core, AnswersTheFoundationCommands) {
  TestDir dir;
  RecordingSink sink;
  {
    Core core({dir.path(), "http://127.0.0.1:8787/", "orlavin://localhost", nullptr}, sink);
    core.start();
    EXPECT_EQ(call(core, "app.info")["result"],
              (nlohmann::json{{"name", "Orlavin"}, {"version", kAppVersion}, {"identifier", "com.orlavinread.desktop"}}));
    EXPECT_EQ(call(core, "app.startupValues")["result"], nlohmann::json::parse(R"({"theme":null,"themeMode":null,"locale":null})"));
    EXPECT_EQ(call(core, "storage.set", {{"key", "orlavin-theme"}, {"value", "kanagawa"}})["ok"], true);
    EXPECT_EQ(call(core, "storage.set", {{"key", "orlavin-theme-mode"}, {"value", "auto"}})["ok"], true);
    EXPECT_TRUE(call(core, "auth.currentUser")["result"].is_null());
    EXPECT_EQ(call(core, "fs.read")["ok"], false);
  }
  // The stored theme is there on the next start.
  Core core({dir.path(), "http://127.0.0.1:8787", "orlavin://localhost", nullptr}, sink);
  core.start();
  EXPECT_EQ(call(core, "app.startupValues")["result"]["theme"], "kanagawa");
  EXPECT_EQ(call(core, "app.startupValues")["result"]["themeMode"], "auto");
  EXPECT_EQ(call(core, "storage.get", {{"key", "orlavin-theme"}})["result"], "kanagawa");
}

TEST(Core, StorageCommandsOnlyTouchInterfaceKeys) {
  TestDir dir;
  RecordingSink sink;
  Core core({dir.path(), "", "orlavin://localhost", nullptr}, sink);
  core.start();
  for (const char* key : {"orlavin_session_token", "theme", "orlavin-", ""}) {
    auto reply = call(core, "storage.set", {{"key", key}, {"value", "x"}});
    EXPECT_EQ(reply["ok"], false) << key;
    EXPECT_EQ(call(core, "storage.get", {{"key", key}})["ok"], false) << key;
  }
}

}  // namespace
}  // namespace orlavin
