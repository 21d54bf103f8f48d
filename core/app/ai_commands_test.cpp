/*
 * Drives the AI commands through the command harness against a fake provider. The cloud origin
 * points at a test server that must receive no request. The cases cover an unusable configuration,
 * a preset's default model and origin, a key moved out of the stored settings record, provider
 * failures mapped to error codes, the time-out, and a check that the key appears in no log line,
 * in settings.json, or in any reply except ai.getConfig.
 */
#include "core/app/ai_commands.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/ai/fake_provider.h"
#include "core/ai/translation_config.h"
#include "core/app/command_test_support.h"
#include "core/base/json_text.h"
#include "core/bridge/redaction.h"
#include "core/log/log_facility.h"
#include "core/logger/desktop_logger.h"

namespace orlavin {
namespace {

using ai::testing::FakeProvider;

// The slow-provider cases delay answers by four times this value (1200 ms), so the time-out always
// fires first. The expected message quotes "300ms".
constexpr int kTestTimeoutMs = 300;
// The key is distinctive so that a plain substring search of logs, files and replies finds any
// leak.
constexpr const char* kKey = "sk-user-key-7f3a9c1e5b";

class AiCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Pointing the cloud origin at the recording server makes any stray cloud request visible to
    // cloud.requests().
    h.registry.setApiOrigin(cloud.origin());
    h.registry.setSource("desktop");
    registerAiCommands(h.ctx, AiCommandsOptions{h.credentials, kTestTimeoutMs});
  }

  // Builds a TranslationConfig in the order provider, key, model, endpoint and saves it through
  // the ai.saveConfig command.
  nlohmann::json save(std::string provider, std::string key, std::string model,
                      std::optional<std::string> endpoint = std::nullopt) {
    bridge::TranslationConfig config{std::move(provider), std::move(key), std::move(model), std::move(endpoint)};
    return h.call("ai.saveConfig", {{"config", config}});
  }
  nlohmann::json lookup() {
    return h.call("ai.lookupWord", {{"word", "Haus"}, {"language", "de"}, {"targetLang", "en"}});
  }

  // The servers outlive the harness, whose network thread closes its connections to them first.
  net::testing::TestServer cloud;  // the cloud origin: nothing may reach it
  FakeProvider provider;
  app_testing::CommandHarness h;
};

// The cases share one fixture and are never reset, so each arrangement overwrites the state the
// previous one left.
TEST_F(AiCommandsTest, EveryOperationNeedsAProviderAndAKey) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
  };
  const std::vector<Case> cases = {
      {"nothing stored", [] {}},
      {"a stored record that is not JSON", [&] { h.settings.set(ai::kTranslationConfigKey, "{\"provider\": \"openai\""); }},
      {"a provider without a key", [&] { save("openai", "", "gpt-4o"); }},
      {"the provider none", [&] { save("none", kKey, "gpt-4o"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    for (const auto& [cmd, args] : std::vector<std::pair<std::string, nlohmann::json>>{
             {"ai.lookupWord", {{"word", "Haus"}, {"language", "de"}, {"targetLang", "en"}}},
             {"ai.lookupVerbTable", {{"baseForm", "gehen"}, {"language", "de"}}},
             {"ai.analyze", {{"text", "Der Kopf."}, {"language", "de"}, {"targetLang", "en"}}}}) {
      const nlohmann::json reply = h.call(cmd, args);
      EXPECT_EQ(reply["ok"], false) << cmd;
      EXPECT_EQ(reply["error"]["message"], "LLM_NOT_CONFIGURED") << cmd;
      EXPECT_EQ(reply["error"]["code"], "invalid-argument") << cmd;
    }
  }
  // After every case and every command has been tried, no request reached the provider.
  EXPECT_TRUE(provider.requests().empty());
}

TEST_F(AiCommandsTest, APresetTakesItsDefaultModelOnItsConfiguredOrigin) {
  // The per-preset origin setting redirects the preset to the fake provider. With an empty model
  // saved, the request carries the preset's default model.
  h.settings.set(std::string(ai::kPresetOriginKeyPrefix) + "openai", provider.origin());
  ASSERT_EQ(save("openai", kKey, "")["ok"], true);
  provider.answer(R"({"word": "Haus", "base": "Haus", "pos": "noun", "meaning": "house"})");

  const nlohmann::json reply = lookup();
  ASSERT_EQ(reply["ok"], true) << reply.dump();
  EXPECT_EQ(reply["result"]["meaning"], "house");
  EXPECT_EQ(nlohmann::json::parse(provider.last().body)["model"], "gpt-4o-mini");

  // Only the redirected preset, at index 0, shows the fake endpoint; the next preset keeps its
  // built-in address.
  const nlohmann::json presets = h.call("ai.providers", nlohmann::json::object());
  EXPECT_EQ(presets["result"][0]["endpoint"], provider.endpoint());
  EXPECT_EQ(presets["result"][1]["endpoint"], "https://api.deepseek.com/v1/chat/completions");
  EXPECT_TRUE(cloud.requests().empty());
}

TEST_F(AiCommandsTest, AKeyLeftInTheStoredRecordMovesToTheCredentialStore) {
  // A record written directly to the settings with the key inline. Reading it through ai.getConfig
  // moves the key into the credential store and rewrites the record without it, while the reply
  // still carries the key.
  h.settings.set(ai::kTranslationConfigKey,
                 std::string(R"({"provider":"custom","model":"","apiKey":")") + kKey + R"(","customEndpoint":")" +
                     provider.endpoint() + R"("})");
  const nlohmann::json config = h.call("ai.getConfig", nlohmann::json::object());
  ASSERT_EQ(config["ok"], true);
  EXPECT_EQ(config["result"]["apiKey"], kKey);
  EXPECT_EQ(h.credentials.get(kAiKeySecretName), kKey);
  EXPECT_EQ(h.settings.get(ai::kTranslationConfigKey)->find(kKey), std::string::npos);

  // The custom provider keeps working from the moved key, with the model "default".
  provider.answer("{}");
  ASSERT_EQ(lookup()["ok"], true);
  // The moved key is sent as a bearer token.
  EXPECT_EQ(provider.last().header("Authorization"), std::string("Bearer ") + kKey);
  EXPECT_EQ(nlohmann::json::parse(provider.last().body)["model"], "default");
  EXPECT_EQ(h.call("ai.configPlausible", nlohmann::json::object())["result"], true);
}

TEST_F(AiCommandsTest, ProviderFailuresNeverEndTheSession) {
  save("custom", kKey, "m", provider.endpoint());
  struct Case {
    int status;
    std::string message;
    std::string code;
  };
  // The message has the form code|status|endpoint|provider text. A 401 maps to LLM_AUTH_FAILED,
  // another 4xx status to LLM_ERROR, and a 503 to LLM_SERVICE_UNAVAILABLE with the code
  // unavailable.
  const std::vector<Case> cases = {
      {401, "LLM_AUTH_FAILED|401|" + provider.endpoint() + "|Invalid key", "invalid-argument"},
      {418, "LLM_ERROR|418|" + provider.endpoint() + "|I'm a teapot", "invalid-argument"},
      {503, "LLM_SERVICE_UNAVAILABLE|503|" + provider.endpoint() + "|Invalid key", "unavailable"},
  };
  for (const Case& c : cases) {
    // The 418 case uses the nested error.message body and the other cases the flat {"error": …}
    // form; both must yield the provider text.
    provider.fail(c.status, c.status == 418 ? R"({"error":{"message":"I'm a teapot"}})" : R"({"error":"Invalid key"})");
    const nlohmann::json reply = lookup();
    EXPECT_EQ(reply["ok"], false);
    EXPECT_EQ(reply["error"]["message"], c.message);
    EXPECT_EQ(reply["error"]["code"], c.code);
    EXPECT_NE(reply["error"]["code"], "unauthenticated");
  }
  // A provider's 401 must not be handled like a cloud sign-out: no session end and no navigation.
  EXPECT_TRUE(h.events.named("session.ended").empty());
  EXPECT_TRUE(h.events.named("app.navigate").empty());
}

TEST_F(AiCommandsTest, ASlowProviderRunsIntoTheTimeOut) {
  save("custom", kKey, "m", provider.endpoint());
  provider.answer("{}", /*delayMs=*/kTestTimeoutMs * 4);
  // An empty language is still accepted; only the delayed answer causes the failure.
  const nlohmann::json reply = h.call("ai.analyze", {{"text", "Der Kopf."}, {"language", ""}, {"targetLang", "en"}});
  EXPECT_EQ(reply["error"]["message"], "Request timed out after 300ms: " + provider.endpoint());
  EXPECT_EQ(reply["error"]["code"], "unavailable");
}

// The whole life of a key — saved, read back, used, refused by a provider that quotes it —
// with every log line written at the most verbose level and the bridge traced as the host
// traces it: the key appears in no log line and no failure, only in the reply that hands it
// to the settings view.
TEST_F(AiCommandsTest, TheKeyAppearsInNoLogLineAndNoFailure) {
  TestDir logs;
  auto& facility = log::Facility::instance();
  // Every level down to Trace goes to a file in a temporary folder, which is read back at the end.
  ASSERT_TRUE(facility.configure(log::Config{log::Level::Trace, false, logs.path() / "orlavin.log"}));
  h.registry.setClientLogger(std::make_shared<logging::DesktopLogger>(nullptr));
  // Each HTTP request is mirrored into the client logger, as the host does, so the client's own
  // request lines reach the log too.
  h.http.setRequestObserver([this](const net::RequestRecord& r) {
    logging::mirrorRequest(h.registry.clientLogger(), {r.url, r.method, r.status, r.error, r.durationMs}, r.cloudApi);
  });
  std::vector<nlohmann::json> replies;
  // Logs the redacted command and its redacted reply around each call, and keeps every raw reply
  // for the final check.
  const auto traced = [&](std::string cmd, nlohmann::json args) {
    log::info("[bridge] " + dumpJson(bridge::redactMessage({{"cmd", cmd}, {"args", args}})));
    nlohmann::json reply = h.call(cmd, args);
    log::info("[bridge] reply " + dumpJson(bridge::redactReply(reply)));
    replies.push_back(reply);
    return reply;
  };

  bridge::TranslationConfig config{"custom", kKey, "m", provider.endpoint()};
  ASSERT_EQ(traced("ai.saveConfig", {{"config", config}})["ok"], true);
  EXPECT_EQ(traced("ai.getConfig", nlohmann::json::object())["result"]["apiKey"], kKey);
  provider.answer(R"({"word": "Haus"})");
  EXPECT_EQ(traced("ai.lookupWord", {{"word", "Haus"}, {"language", "de"}, {"targetLang", "en"}})["ok"], true);
  // The provider quotes the key in its refusal; the failure message must show "[key]" in its
  // place.
  provider.fail(401, std::string(R"({"error":{"message":"Incorrect API key provided: )") + kKey + "\"}}");
  const nlohmann::json refused = traced("ai.lookupWord", {{"word", "Haus"}, {"language", "de"}, {"targetLang", "en"}});
  EXPECT_EQ(refused["error"]["message"],
            "LLM_AUTH_FAILED|401|" + provider.endpoint() + "|Incorrect API key provided: [key]");
  // A delayed answer makes this call time out, so a failed request also goes through the mirrored
  // client log.
  provider.answer("{}", /*delayMs=*/kTestTimeoutMs * 4);
  EXPECT_EQ(traced("ai.analyze", {{"text", "Der Kopf."}, {"language", "de"}, {"targetLang", "en"}})["ok"], false);

  // The settings are flushed so settings.json on disk can be checked. The log facility is switched
  // back to its default configuration before the file is read.
  h.settings.flush();
  facility.configure(log::Config{});
  std::ifstream in(logs.path() / "orlavin.log");
  std::stringstream text;
  text << in.rdbuf();
  const std::string logged = text.str();
  ASSERT_NE(logged.find("[bridge] reply"), std::string::npos);    // the trace was written…
  ASSERT_NE(logged.find("fetch slow or failed"), std::string::npos);  // …and the client's own lines
  EXPECT_EQ(logged.find(kKey), std::string::npos) << logged;
  std::ifstream settingsFile(h.dir.path() / "settings.json");
  std::stringstream settingsText;
  settingsText << settingsFile.rdbuf();
  // The key lives only in the credential store, never in the settings file.
  EXPECT_EQ(settingsText.str().find(kKey), std::string::npos);
  for (std::size_t i = 0; i < replies.size(); ++i) {
    // Index 1 is the ai.getConfig reply, the one place the key may appear.
    if (i == 1) continue;  // ai.getConfig hands the key to the settings view
    EXPECT_EQ(dumpJson(replies[i]).find(kKey), std::string::npos) << dumpJson(replies[i]);
  }
}

}  // namespace
}  // namespace orlavin
