/*
 * Checks that traces of page messages hide the arguments the catalogue marks. It also checks that
 * traces of replies hide members with secret names at any depth and in any case.
 */
#include "core/base/json_text.h"
#include "core/bridge/redaction.h"

#include <gtest/gtest.h>


namespace orlavin::bridge {
namespace {

TEST(Redaction, PasswordsAndResetSecretsNeverReachATrace) {
  struct Case {
    nlohmann::json message;
    nlohmann::json expected;
  };
  // The fourth case shows values are never inspected: a title reading "password" survives under an
  // unmarked command. The last two cases show that non-object arguments and a non-object message
  // pass through unchanged.
  const Case cases[] = {
      {{{"cmd", "auth.login"}, {"args", {{"identity", "ada"}, {"password", "hunter22"}}}},
       {{"cmd", "auth.login"}, {"args", {{"identity", "ada"}, {"password", kRedacted}}}}},
      {{{"cmd", "auth.register"}, {"args", {{"username", "ada"}, {"email", "a@example.com"}, {"password", "hunter22"}}}},
       {{"cmd", "auth.register"}, {"args", {{"username", "ada"}, {"email", "a@example.com"}, {"password", kRedacted}}}}},
      {{{"cmd", "auth.resetPassword"}, {"args", {{"userId", "u1"}, {"secret", "s3cr3t"}, {"password", "hunter22"}}}},
       {{"cmd", "auth.resetPassword"}, {"args", {{"userId", "u1"}, {"secret", kRedacted}, {"password", kRedacted}}}}},
      // Unmarked commands and absent fields are left as they are.
      {{{"cmd", "library.rename"}, {"args", {{"bookId", "b"}, {"title", "password"}}}},
       {{"cmd", "library.rename"}, {"args", {{"bookId", "b"}, {"title", "password"}}}}},
      {{{"cmd", "auth.login"}, {"args", {{"identity", "ada"}}}}, {{"cmd", "auth.login"}, {"args", {{"identity", "ada"}}}}},
      {{{"cmd", "auth.login"}, {"args", "not an object"}}, {{"cmd", "auth.login"}, {"args", "not an object"}}},
      {nlohmann::json::array({1}), nlohmann::json::array({1})},
  };
  for (const auto& c : cases) EXPECT_EQ(redactMessage(c.message), c.expected) << dumpJson(c.message);
}

TEST(Redaction, SecretsInRepliesNeverReachATrace) {
  const nlohmann::json reply = {
      {"ok", true},
      {"result",
       {{"provider", "openai"}, {"apiKey", "sk-live-123"}, {"nested", {{"items", {{{"API_KEY", "x"}, {"title", "secret"}}}}}}}}};
  const nlohmann::json expected = {
      {"ok", true},
      {"result",
       {{"provider", "openai"}, {"apiKey", kRedacted}, {"nested", {{"items", {{{"API_KEY", kRedacted}, {"title", "secret"}}}}}}}}};
  EXPECT_EQ(redactReply(reply), expected);
  // Only member names count, so a bare string equal to a secret name is left as it is.
  EXPECT_EQ(redactReply(nlohmann::json("apiKey")), nlohmann::json("apiKey"));
}

}  // namespace
}  // namespace orlavin::bridge
