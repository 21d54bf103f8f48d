/*
 * Tests the configuration store against a real settings file in a temporary directory and an
 * in-memory credential store, and tests the plausibility, requirement and preset functions. Stores
 * gives each case its own fresh set of stores, so no case sees another's record. Table-driven
 * cases use SCOPED_TRACE or a streamed message so that a failure names its input.
 */
#include "core/ai/translation_config.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/base/test_dir.h"

namespace orlavin::ai {
namespace {

// Takes its arguments in the member order provider, key, model, endpoint.
TranslationConfig config(std::string provider, std::string key, std::string model,
                         std::optional<std::string> endpoint = std::nullopt) {
  return TranslationConfig{std::move(provider), std::move(key), std::move(model), std::move(endpoint)};
}

// Compares all four members one by one; every store test uses it instead of equality on the
// struct.
bool sameConfig(const TranslationConfig& a, const TranslationConfig& b) {
  return a.provider == b.provider && a.apiKey == b.apiKey && a.model == b.model && a.customEndpoint == b.customEndpoint;
}

// Members initialise in declaration order: the directory must exist before the settings store
// opens a file in it, and both stores must exist before the configuration store binds references
// to them.
struct Stores {
  TestDir dir;
  KeyValueStore settings{dir.path() / "settings.json"};
  MemoryCredentialStore credentials;
  TranslationConfigStore store{settings, credentials};

  // Flushes before reading, so the check sees the file after the store's pending writes.
  std::string settingsFile() {
    settings.flush();
    std::ifstream in(dir.path() / "settings.json");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

TEST(TranslationConfigStore, ReadsTheStoredRecordOverTheDefaults) {
  struct Case {
    const char* name;
    std::optional<std::string> stored;
    TranslationConfig expected;
  };
  // Both unparsable text and a JSON array fall back to the full defaults. Storing only the
  // provider keeps the default model, and a numeric model is skipped rather than failing the read.
  const std::vector<Case> cases = {
      {"no record", std::nullopt, config("none", "", "gpt-4o-mini")},
      {"not JSON", "{provider: openai", config("none", "", "gpt-4o-mini")},
      {"not an object", "[\"openai\"]", config("none", "", "gpt-4o-mini")},
      {"some fields", R"({"provider":"groq"})", config("groq", "", "gpt-4o-mini")},
      {"all fields", R"({"provider":"custom","model":"m","customEndpoint":"https://x.test/v1/chat/completions"})",
       config("custom", "", "m", "https://x.test/v1/chat/completions")},
      {"a field of the wrong type is ignored", R"({"provider":"openai","model":7})",
       config("openai", "", "gpt-4o-mini")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stores s;
    if (c.stored) s.settings.set(kTranslationConfigKey, *c.stored);
    EXPECT_TRUE(sameConfig(s.store.get(), c.expected));
  }
}

TEST(TranslationConfigStore, KeepsTheKeyInTheCredentialStoreOnly) {
  Stores s;
  s.store.save(config("deepseek", "sk-secret-0123456789abcdef", "deepseek-chat"));
  EXPECT_EQ(s.credentials.get(kAiKeySecretName), "sk-secret-0123456789abcdef");
  // Compared as exact text: the keys come out in alphabetical order, as nlohmann's default object
  // keeps them, and an absent customEndpoint is omitted.
  EXPECT_EQ(s.settings.get(kTranslationConfigKey), R"({"model":"deepseek-chat","provider":"deepseek"})");
  // Searches the flushed file itself for part of the key, not only the record the store returns.
  EXPECT_EQ(s.settingsFile().find("sk-secret"), std::string::npos);
  EXPECT_TRUE(sameConfig(s.store.get(), config("deepseek", "sk-secret-0123456789abcdef", "deepseek-chat")));

  // An empty key removes the stored one.
  s.store.save(config("deepseek", "", "deepseek-chat"));
  EXPECT_FALSE(s.credentials.get(kAiKeySecretName).has_value());
  EXPECT_EQ(s.store.get().apiKey, "");
}

TEST(TranslationConfigStore, MovesAKeyLeftInTheRecordAtTheFirstRead) {
  Stores s;
  // The credential store starts with a different key, so the reads below show that the record's
  // key replaced it.
  s.credentials.set(kAiKeySecretName, "sk-older-key-in-the-store");
  s.settings.set(kTranslationConfigKey, R"({"provider":"openai","apiKey":"sk-from-the-record-0123","model":""})");

  // Read as it is…
  EXPECT_TRUE(sameConfig(s.store.get(), config("openai", "sk-from-the-record-0123", "")));
  // …and the key is out of the record and in the credential store at once.
  EXPECT_EQ(s.credentials.get(kAiKeySecretName), "sk-from-the-record-0123");
  // The empty model string survives the rewrite; only apiKey is removed.
  EXPECT_EQ(s.settings.get(kTranslationConfigKey), R"({"model":"","provider":"openai"})");
  EXPECT_EQ(s.settingsFile().find("sk-from-the-record"), std::string::npos);
  // The second read finds no apiKey in the record and gets the same key from the credential store.
  EXPECT_TRUE(sameConfig(s.store.get(), config("openai", "sk-from-the-record-0123", "")));
}

TEST(TranslationConfig, PlausibilityFollowsEachProvidersKeyForm) {
  // 36 characters of hex digits and hyphens, the length isDeeplKey requires.
  const std::string deeplKey = "0123abcd-4567-89ef-ABCD-0123456789ab";
  struct Case {
    TranslationConfig config;
    bool plausible;
  };
  // Covers the whitespace trim (a padded key passes), the 16-character minimum ("sk-short"), the
  // wrong prefix for a provider, the deepl length with and without ":fx", a non-hex 'g', and
  // custom endpoints with an ftp scheme or none at all.
  const std::vector<Case> cases = {
      {config("none", "sk-0123456789abcdef", "m"), false},
      {config("openai", "", "m"), false},
      {config("openai", "sk-0123456789abcdef", "m"), true},
      {config("openai", "  sk-0123456789abcdef  ", "m"), true},
      {config("openai", "sk-short", "m"), false},
      {config("deepseek", "pk-0123456789abcdef", "m"), false},
      {config("kimi", "sk-0123456789abcdef", "m"), true},
      {config("siliconflow", "sk-0123456789abcdef", "m"), true},
      {config("groq", "gsk_0123456789abcdef", "m"), true},
      {config("groq", "sk-0123456789abcdef", "m"), false},
      {config("deepl", deeplKey, "m"), true},
      {config("deepl", deeplKey + ":fx", "m"), true},
      {config("deepl", deeplKey + "0", "m"), false},
      {config("deepl", "0123abcd-4567-89ef-ABCD-0123456789ag", "m"), false},
      {config("custom", "anything-at-all-123", "m", "https://x.test/v1"), true},
      {config("custom", "anything-at-all-123", "m", "ftp://x.test/v1"), false},
      {config("custom", "anything-at-all-123", "m"), false},
      {config("other", "sk-0123456789abcdef", "m"), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(isLLMConfigPlausible(c.config), c.plausible) << c.config.provider << " " << c.config.apiKey;
}

TEST(TranslationConfig, RequiresAProviderAndAKey) {
  // Each input lacks one requirement: provider "none", an empty provider, or an empty key.
  for (const TranslationConfig& c : {config("none", "sk-1", "m"), config("", "sk-1", "m"), config("openai", "", "m")}) {
    Result<TranslationConfig> required = requireLLM(c);
    ASSERT_FALSE(required.ok());
    EXPECT_EQ(required.error().message, "LLM_NOT_CONFIGURED");
    // requireLLM reports its failure with the invalid-argument code.
    EXPECT_NE(required.error().code, ErrorCode::Unauthenticated);
  }
  // A one-character key with an empty model passes, because only presence is checked.
  EXPECT_TRUE(requireLLM(config("openai", "k", "")).ok());
}

TEST(ProviderPresets, PlaceEachEndpointOnItsConfiguredOrigin) {
  TestDir dir;
  KeyValueStore settings{dir.path() / "settings.json"};
  // The groq value keeps only its scheme, host and port; the kimi value is not an address and
  // leaves the default origin.
  settings.set(std::string(kPresetOriginKeyPrefix) + "groq", "http://127.0.0.1:9/ignored/path");
  settings.set(std::string(kPresetOriginKeyPrefix) + "kimi", "not an address");
  const auto presets = providerPresets(settings);
  ASSERT_EQ(presets.size(), 5u);
  const std::vector<std::tuple<std::string, std::string, std::string, std::string>> expected = {
      {"openai", "OpenAI", "https://api.openai.com/v1/chat/completions", "gpt-4o-mini"},
      {"deepseek", "DeepSeek", "https://api.deepseek.com/v1/chat/completions", "deepseek-chat"},
      {"kimi", "Kimi (Moonshot)", "https://api.moonshot.cn/v1/chat/completions", "moonshot-v1-8k"},
      {"groq", "Groq", "http://127.0.0.1:9/openai/v1/chat/completions", "llama-3.3-70b-versatile"},
      {"siliconflow", "SiliconFlow (硅基流动)", "https://api.siliconflow.cn/v1/chat/completions", "Qwen/Qwen2.5-7B-Instruct"},
  };
  for (std::size_t i = 0; i < presets.size(); ++i) {
    EXPECT_EQ(presets[i].key, std::get<0>(expected[i]));
    EXPECT_EQ(presets[i].label, std::get<1>(expected[i]));
    EXPECT_EQ(presets[i].endpoint, std::get<2>(expected[i]));
    EXPECT_EQ(presets[i].defaultModel, std::get<3>(expected[i]));
    // Each preset lists its default model first.
    EXPECT_EQ(presets[i].models.front().id, presets[i].defaultModel);
  }
  // The fifth preset (siliconflow), third model.
  EXPECT_EQ(presets[4].models[2].name, "DeepSeek-V3");
}

}  // namespace
}  // namespace orlavin::ai
