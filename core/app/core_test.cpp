/*
 * Tests that start a whole Core in a temporary folder, with a RecordingSink as its event sink, and
 * drive it only through invoke. They check that the foundation commands answer and that stored
 * settings survive a restart, that storage commands refuse keys outside the interface's prefix,
 * and, against a separate cloud process, that outbox entries left from an earlier session are sent
 * soon after that user signs in.
 */
#include "core/app/core.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "core/app/app_info.h"
#include "core/app/command_test_support.h"
#include "core/base/test_dir.h"
#include "core/sync/sync_test_support.h"

namespace orlavin {
namespace {

using app_testing::RecordingSink;

// Blocks the test thread until the reply arrives from the loop thread; capturing the promise by
// reference works because get() holds this frame until then.
nlohmann::json call(Core& core, std::string cmd, nlohmann::json args = nlohmann::json::object()) {
  std::promise<nlohmann::json> reply;
  core.invoke(std::move(cmd), std::move(args), [&](nlohmann::json r) { reply.set_value(std::move(r)); });
  return reply.get_future().get();
}

TEST(Core, AnswersTheFoundationCommands) {
  TestDir dir;
  RecordingSink sink;
  {
    // Fields in order: dataDir, apiOrigin, pageOrigin, credentials; null credentials give a memory
    // store. The inner scope destroys this core before the next one opens the same folder.
    Core core({dir.path(), "http://127.0.0.1:8787/", "orlavin://localhost", nullptr}, sink);
    core.start();
    EXPECT_EQ(call(core, "app.info")["result"],
              (nlohmann::json{{"name", "Orlavin"}, {"version", kAppVersion}, {"identifier", "com.orlavinread.desktop"}}));
    EXPECT_EQ(call(core, "app.startupValues")["result"], nlohmann::json::parse(R"({"theme":null,"themeMode":null,"locale":null})"));
    EXPECT_EQ(call(core, "storage.set", {{"key", "orlavin-theme"}, {"value", "kanagawa"}})["ok"], true);
    EXPECT_EQ(call(core, "storage.set", {{"key", "orlavin-theme-mode"}, {"value", "auto"}})["ok"], true);
    // Nobody has signed in, so the result is null rather than an error.
    EXPECT_TRUE(call(core, "auth.currentUser")["result"].is_null());
    // A command that no handler registers comes back with "ok": false.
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
  // A key without the prefix, a key with the wrong separator, the bare prefix and the empty key:
  // each must be refused by both set and get.
  for (const char* key : {"orlavin_session_token", "theme", "orlavin-", ""}) {
    auto reply = call(core, "storage.set", {{"key", key}, {"value", "x"}});
    EXPECT_EQ(reply["ok"], false) << key;
    EXPECT_EQ(call(core, "storage.get", {{"key", key}})["ok"], false) << key;
  }
}

// The entries of the outbox in the database file, read as another process would.
int queuedEntries(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  int count = -1;
  // Returns -1 when the file cannot be opened or the query fails, so the count stays distinct from
  // an empty outbox.
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM outbox", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
      count = sqlite3_column_int(stmt, 0);
    }
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return count;
}

// The core outlives page reloads, so its first pass after start can find nobody signed in:
// the changes a user left waiting go out when that user signs in, not on their next write.
TEST(Core, ChangesLeftWaitingGoOutSoonAfterTheirUserSignsIn) {
#ifndef ORLAVIN_CLOUD_EXE
  GTEST_SKIP() << "orlavin-cloud is not part of this build";
#else
  TestDir dir;
  sync::testing::CloudProcess cloud(dir.path() / "cloud");
  ASSERT_FALSE(cloud.origin().empty()) << "orlavin-cloud did not start";
  RecordingSink sink;
  CoreConfig config{dir.path() / "app", cloud.origin(), "orlavin://localhost", nullptr};
  std::filesystem::create_directories(config.dataDir);
  const auto database = config.dataDir / "orlavin.db";
  Core core(config, sink);
  core.start();
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(call(core, "auth.register", {{"username", "reader"}, {"email", "reader@example.org"}, {"password", "secret-one"}})["ok"], true);
  ASSERT_EQ(call(core, "auth.currentUser")["result"]["username"], "reader");
  // With the cloud stopped, the preference change cannot be sent and stays queued in the outbox.
  cloud.stop();
  ASSERT_EQ(call(core, "preferences.save", {{"prefs", {{"fontSize", 22}}}})["ok"], true);
  // Signing out means the first pass, scheduled at start, finds nobody signed in.
  call(core, "auth.logout");
  cloud.start();
  // The pass the start scheduled has run (and found nobody signed in).
  std::this_thread::sleep_until(started + sync::kFirstPassDelay + std::chrono::milliseconds(500));
  // Exactly one entry: the preference save made while the cloud was down.
  ASSERT_EQ(queuedEntries(database), 1);

  ASSERT_EQ(call(core, "auth.login", {{"identity", "reader"}, {"password", "secret-one"}})["ok"], true);
  // Polls every 50 ms for up to 5 s; the test makes no other write that could push the queue out.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (queuedEntries(database) != 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(queuedEntries(database), 0) << "the change waited for another write";
  EXPECT_EQ(call(core, "preferences.get")["result"]["fontSize"], 22);
#endif
}

}  // namespace
}  // namespace orlavin
