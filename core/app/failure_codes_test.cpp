// Every command, dispatched through the real core while its cloud fails in each way it can,
// answers either a result or a failure whose code is one of the catalogue's.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <mutex>
#include <set>
#include <vector>

#include "core/app/command_test_support.h"
#include "core/app/core.h"
#include "core/base/test_dir.h"
#include "core/net/test_server.h"

namespace orlavin {
namespace {

using app_testing::RecordingSink;

nlohmann::json catalogue() {
  std::ifstream in(std::string(ORLAVIN_SOURCE_DIR) + "/core/bridge/commands.json");
  return nlohmann::json::parse(in);
}

// The smallest value of a catalogue type: optional fields (and every field of a partial record)
// left out, enums at their first value.
nlohmann::json minimalValue(const nlohmann::json& types, const std::string& type, const std::string& field) {
  if (type.ends_with("[]")) return nlohmann::json::array();
  if (type.ends_with("{}")) return nlohmann::json::object();
  if (type == "string") {
    if (field == "key") return "orlavin-failure-test";  // the storage commands take interface keys only
    return "b1";
  }
  if (type == "integer" || type == "number") return 1;
  if (type == "boolean") return false;
  if (type == "null") return nullptr;
  if (type == "json") return nlohmann::json::object();
  const auto& def = types.at(type);
  if (def.contains("enum")) return def["enum"][0];
  nlohmann::json record = nlohmann::json::object();
  if (def.value("partial", false)) return record;  // every field may be left out
  for (const auto& [name, fieldType] : def["fields"].items()) {
    const std::string t = fieldType.get<std::string>();
    if (!t.ends_with("?")) record[name] = minimalValue(types, t, name);
  }
  return record;
}

nlohmann::json minimalArgs(const nlohmann::json& types, const nlohmann::json& command) {
  nlohmann::json args = nlohmann::json::object();
  const nlohmann::json declared = command.value("args", nlohmann::json::object());
  for (const auto& [name, fieldType] : declared.items()) {
    const std::string t = fieldType.get<std::string>();
    if (!t.ends_with("?")) args[name] = minimalValue(types, t, name);
  }
  return args;
}

nlohmann::json call(Core& core, const std::string& cmd, nlohmann::json args) {
  auto reply = std::make_shared<std::promise<nlohmann::json>>();
  auto answer = reply->get_future();
  core.invoke(cmd, std::move(args), [reply](nlohmann::json r) { reply->set_value(std::move(r)); });
  // A guard against a stalled command, not a measure of speed.
  if (answer.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
    return nlohmann::json{{"stalled", true}};
  return answer.get();
}

enum class Backend { ClosedPort, Answers500, Answers404, Answers401 };

struct Case {
  const char* name;
  Backend backend;
  std::string cloudCode;  // the code of a failure the cloud caused
};

TEST(FailureCodes, EveryCommandWhoseCloudFailsAnswersACodeFromTheSet) {
  const nlohmann::json schema = catalogue();
  std::set<std::string> codes;
  for (const auto& c : schema["errors"]["codes"]) codes.insert(c.get<std::string>());
  ASSERT_EQ(codes.size(), std::size(kAllErrorCodes));
  for (ErrorCode code : kAllErrorCodes) EXPECT_TRUE(codes.count(std::string(toString(code))));

  // The session commands last: they end the session the others run in.
  std::vector<nlohmann::json> commands;
  for (const auto& c : schema["commands"])
    if (c["name"] != "auth.logout" && c["name"] != "auth.deleteAccount") commands.push_back(c);
  for (const auto& c : schema["commands"])
    if (c["name"] == "auth.logout" || c["name"] == "auth.deleteAccount") commands.push_back(c);

  const Case cases[] = {
      {"nothing listens", Backend::ClosedPort, "unavailable"},
      {"every route answers 500", Backend::Answers500, "unavailable"},
      {"every route answers 404", Backend::Answers404, "not-found"},
      {"every route answers 401", Backend::Answers401, "unauthenticated"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    net::testing::TestServer server;
    const int status = c.backend == Backend::Answers500 ? 500 : c.backend == Backend::Answers404 ? 404 : 401;
    server.replyToAll({status, R"({"error":"refused"})"});
    const std::string origin = c.backend == Backend::ClosedPort ? "http://127.0.0.1:1" : server.origin();

    TestDir dir;
    {
      // Signed in as u1, whose last "who is signed in" answer is known.
      KeyValueStore settings(dir.path() / "settings.json");
      settings.set("orlavin_cached_user", R"({"id":"u1","username":"ada"})");
    }
    auto credentials = std::make_shared<MemoryCredentialStore>();
    credentials->set(kSessionSecretName, nlohmann::json{{"origin", origin}, {"secret", "tok"}}.dump());
    RecordingSink sink;
    Core core({dir.path(), origin, "orlavin://localhost", credentials}, sink);
    core.start();

    int failures = 0;
    for (const auto& command : commands) {
      const std::string name = command["name"].get<std::string>();
      const nlohmann::json reply = call(core, name, minimalArgs(schema["types"], command));
      ASSERT_FALSE(reply.contains("stalled")) << name;
      if (reply.value("ok", false)) continue;
      ++failures;
      const nlohmann::json& error = reply["error"];
      ASSERT_TRUE(error.contains("code") && error["code"].is_string()) << name << " " << reply.dump();
      const std::string code = error["code"];
      EXPECT_TRUE(codes.count(code)) << name << " " << reply.dump();
      // The program has no fault to report here: every failure is the cloud's or the request's.
      EXPECT_NE(code, "internal") << name << " " << reply.dump();
      EXPECT_FALSE(error.contains("body")) << name;
      if (error.contains("status")) {
        EXPECT_EQ(code, c.cloudCode) << name << " " << reply.dump();
      }
      ASSERT_TRUE(error.contains("message") && error["message"].is_string()) << name << " " << reply.dump();
      EXPECT_EQ(error["message"].get<std::string>().find("tok"), std::string::npos) << name;
    }
    EXPECT_GT(failures, 0);
    // A refusal never moves the window from the core; a refused session is announced instead.
    for (const auto& navigation : sink.named("app.navigate")) EXPECT_NE(navigation["path"], "/login");
    if (c.backend == Backend::Answers401) {
      auto ended = sink.named("session.ended");
      ASSERT_FALSE(ended.empty());
      EXPECT_EQ(ended.front()["reason"], "refused");
    }
  }
}

}  // namespace
}  // namespace orlavin
