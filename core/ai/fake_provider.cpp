/*
 * Scripts the fake provider's replies: a chat completion holding one assistant message, optionally
 * delayed, or a raw error status and body.
 */
#include "core/ai/fake_provider.h"

#include "core/base/json.h"

namespace orlavin::ai::testing {

// The given content is wrapped as choice 0 with finish_reason "stop", and served as JSON with
// status 200 after `delayMs`.
void FakeProvider::answer(const std::string& content, int delayMs) {
  nlohmann::json completion = {
      {"id", "chatcmpl-test"},
      {"object", "chat.completion"},
      {"choices", nlohmann::json::array({{{"index", 0},
                                          {"message", {{"role", "assistant"}, {"content", content}}},
                                          {"finish_reason", "stop"}}})},
  };
  server.reply("POST", kFakeProviderPath, net::testing::CannedReply{200, completion.dump(), "application/json", delayMs});
}

void FakeProvider::fail(int status, const std::string& body) {
  server.reply("POST", kFakeProviderPath, net::testing::CannedReply{status, body, "application/json", 0});
}

}  // namespace orlavin::ai::testing
