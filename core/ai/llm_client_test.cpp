#include "core/ai/llm_client.h"

#include <gtest/gtest.h>

#include "core/ai/fake_provider.h"
#include "core/net/test_harness.h"

namespace orlavin::ai {
namespace {

using net::testing::ClientHarness;
using testing::FakeProvider;

class CallLLMTest : public ::testing::Test {
 protected:
  FakeProvider provider;  // outlives the harness, whose network thread closes its connections first
  // The harness's own server plays the cloud, with a session and the source tag set.
  ClientHarness h;

  void SetUp() override { h.session->secret = "cloud-session-secret"; }

  LlmRequest request(std::string endpoint = "") {
    return LlmRequest{endpoint.empty() ? provider.endpoint() : endpoint, "test-model", "sk-user-key-0123456789",
                      "System says.", "User asks."};
  }
  Result<std::string> call(LlmRequest r, int timeoutMs = net::kAiTimeoutMs) {
    return h.run(callLLM(h.client, std::move(r), timeoutMs));
  }
};

TEST_F(CallLLMTest, SendsTheTwoHeadersAndTheOrderedBodyAndNothingOfTheCloud) {
  provider.answer("{\"ok\": true}");
  ASSERT_TRUE(call(request()).ok());

  const auto received = provider.last();
  EXPECT_EQ(received.method, "POST");
  EXPECT_EQ(received.path, testing::kFakeProviderPath);
  EXPECT_EQ(received.body,
            R"({"model":"test-model","temperature":0.1,"messages":[{"role":"system","content":"System says."},)"
            R"({"role":"user","content":"User asks."}]})");
  EXPECT_EQ(received.header("Content-Type"), "application/json");
  EXPECT_EQ(received.header("Authorization"), "Bearer sk-user-key-0123456789");
  EXPECT_FALSE(received.header(std::string(net::kSourceHeader)).has_value());
  EXPECT_FALSE(received.header("Cookie").has_value());
  for (const auto& [name, value] : received.headers) EXPECT_EQ(value.find("cloud-session-secret"), std::string::npos) << name;

  // The same client does give the cloud its headers: the absence above is the provider's lot.
  h.server.reply("GET", "/api/v1/x", 200);
  ASSERT_TRUE(h.run(h.client.fetchWithTimeout("/api/v1/x")).ok());
  EXPECT_EQ(h.server.last().header("Authorization"), "Bearer cloud-session-secret");
  EXPECT_EQ(h.server.last().header(std::string(net::kSourceHeader)), "desktop");
}

TEST_F(CallLLMTest, NeverSendsTheKeyToTheCloudOrARelativeAddress) {
  for (const std::string& endpoint :
       {std::string("/v1/chat/completions"), h.server.origin() + "/v1/chat/completions", std::string("orlavin://localhost/x"),
        std::string("ftp://x.test/chat")}) {
    SCOPED_TRACE(endpoint);
    Result<std::string> reply = call(request(endpoint));
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error().code, ErrorCode::InvalidArgument);
    EXPECT_EQ(reply.error().message.find("sk-user-key"), std::string::npos);
  }
  EXPECT_TRUE(h.server.requests().empty());
}

TEST_F(CallLLMTest, TurnsEachFailedStatusIntoItsErrorString) {
  const std::string longMessage(600, 'm');
  struct Case {
    int status;
    std::string body;
    std::string code;
    std::string providerMessage;
    ErrorCode bridgeCode;
  };
  const std::vector<Case> cases = {
      {400, R"({"error":{"message":"too long"}})", "LLM_BAD_REQUEST", "too long", ErrorCode::InvalidArgument},
      {413, "", "LLM_BAD_REQUEST", "", ErrorCode::InvalidArgument},
      {422, "", "LLM_BAD_REQUEST", "", ErrorCode::InvalidArgument},
      {401, R"({"error":{"message":"Incorrect API key"}})", "LLM_AUTH_FAILED", "Incorrect API key", ErrorCode::InvalidArgument},
      {403, R"({"message":"forbidden"})", "LLM_AUTH_FAILED", "forbidden", ErrorCode::InvalidArgument},
      {402, R"({"error":"Insufficient Balance"})", "LLM_PAYMENT_REQUIRED", "Insufficient Balance", ErrorCode::InvalidArgument},
      {456, "", "LLM_PAYMENT_REQUIRED", "", ErrorCode::InvalidArgument},
      {404, R"({"error":{"message":"no model"},"message":"second"})", "LLM_MODEL_NOT_FOUND", "no model", ErrorCode::InvalidArgument},
      {408, "", "LLM_SERVICE_UNAVAILABLE", "", ErrorCode::Unavailable},
      {500, "<html>oops</html>", "LLM_SERVICE_UNAVAILABLE", "", ErrorCode::Unavailable},
      {503, "", "LLM_SERVICE_UNAVAILABLE", "", ErrorCode::Unavailable},
      {529, R"({"error":{"message":"overloaded"}})", "LLM_SERVICE_UNAVAILABLE", "overloaded", ErrorCode::Unavailable},
      {501, "", "LLM_ERROR", "", ErrorCode::Unavailable},
      {429, R"({"error":{"message":"slow down"}})", "LLM_RATE_LIMITED", "slow down", ErrorCode::Unavailable},
      {418, R"({"error":{"message":"I'm a teapot | short and stout"}})", "LLM_ERROR", "I'm a teapot / short and stout",
       ErrorCode::InvalidArgument},
      {400, R"({"error":{"message":")" + longMessage + R"("}})", "LLM_BAD_REQUEST", std::string(300, 'm'),
       ErrorCode::InvalidArgument},
      {400, R"({"error":{"message":")" + std::string(299, 'x') + R"(||"}})", "LLM_BAD_REQUEST", std::string(299, 'x') + "/",
       ErrorCode::InvalidArgument},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.body.substr(0, 40));
    provider.fail(c.status, c.body);
    Result<std::string> reply = call(request());
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error().message,
              c.code + "|" + std::to_string(c.status) + "|" + provider.endpoint() + "|" + c.providerMessage);
    EXPECT_EQ(reply.error().code, c.bridgeCode);
  }
  // A provider's 401 is about its key: the cloud session stays untouched.
  EXPECT_TRUE(h.session->refusals.empty());
  EXPECT_EQ(h.session->cleared, 0);
  EXPECT_TRUE(h.platform->navigations.empty());
}

TEST_F(CallLLMTest, GivesUpAfterItsTimeOutWithTheClientsMessage) {
  provider.answer("{}", /*delayMs=*/2000);
  Result<std::string> reply = call(request(), /*timeoutMs=*/150);
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error().message, "Request timed out after 150ms: " + provider.endpoint());
  EXPECT_EQ(reply.error().code, ErrorCode::Unavailable);
}

TEST_F(CallLLMTest, ReturnsTheContentCutToItsJsonPart) {
  provider.answer("  Sure! Here it is:\n```json\n{\"word\": \"Haus\"}\n```\nAnything else?  ");
  Result<std::string> reply = call(request());
  ASSERT_TRUE(reply.ok()) << reply.error().message;
  EXPECT_EQ(*reply, "{\"word\": \"Haus\"}");

  provider.server.reply("POST", testing::kFakeProviderPath, 200, R"({"choices":[]})");
  reply = call(request());
  ASSERT_TRUE(reply.ok());
  EXPECT_EQ(*reply, "");
}

TEST(ResolveEndpoint, PicksEndpointAndModelByProvider) {
  std::vector<bridge::ProviderPreset> presets(1);
  presets[0].key = "openai";
  presets[0].endpoint = "https://api.openai.test/v1/chat/completions";
  presets[0].defaultModel = "gpt-4o-mini";
  struct Case {
    const char* name;
    TranslationConfig config;
    std::string endpoint;  // empty: a failure with `model` as its message
    std::string model;
  };
  const std::vector<Case> cases = {
      {"preset, default model", {"openai", "k", "", std::nullopt}, presets[0].endpoint, "gpt-4o-mini"},
      {"preset, own model", {"openai", "k", "gpt-4o", std::nullopt}, presets[0].endpoint, "gpt-4o"},
      {"preset with a custom endpoint", {"openai", "k", "", "https://proxy.test/chat"}, "https://proxy.test/chat",
       "gpt-4o-mini"},
      {"preset with an empty custom endpoint", {"openai", "k", "", ""}, presets[0].endpoint, "gpt-4o-mini"},
      {"custom without a model", {"custom", "k", "", "https://own.test/chat"}, "https://own.test/chat", "default"},
      {"custom with a model", {"custom", "k", "m", "https://own.test/chat"}, "https://own.test/chat", "m"},
      {"custom without an endpoint", {"custom", "k", "m", std::nullopt}, "", "Custom endpoint not configured"},
      {"deepl", {"deepl", "k", "m", std::nullopt}, "", "Unsupported provider: deepl"},
      {"unknown", {"acme", "k", "m", std::nullopt}, "", "Unsupported provider: acme"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<ResolvedEndpoint> resolved = resolveEndpoint(c.config, presets);
    if (c.endpoint.empty()) {
      ASSERT_FALSE(resolved.ok());
      EXPECT_EQ(resolved.error().message, c.model);
    } else {
      ASSERT_TRUE(resolved.ok());
      EXPECT_EQ(resolved->endpoint, c.endpoint);
      EXPECT_EQ(resolved->model, c.model);
    }
  }
}

}  // namespace
}  // namespace orlavin::ai
