#pragma once
// The user's AI provider settings: which chat-completion service answers, with which model
// and key. The record lives in the key-value settings under kTranslationConfigKey, without
// the key; the key lives in the credential store under kAiKeySecretName and is joined to the
// record on every read. Nothing keeps a copy: each AI call reads the configuration afresh, so
// a save takes effect at the next call.
//
// The five preset providers speak the same chat-completion protocol; each has an endpoint on
// its public API host. The origin of each preset endpoint is itself a setting
// (kPresetOriginKeyPrefix + provider, e.g. "https://api.openai.com"), so a proxy or a test
// server can stand in for a provider without touching the user's record.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/commands.gen.h"
#include "core/base/result.h"
#include "core/secrets/credential_store.h"
#include "core/settings/key_value_store.h"

namespace orlavin::ai {

using bridge::TranslationConfig;

inline constexpr std::string_view kTranslationConfigKey = "orlavin-translation-config";
inline constexpr std::string_view kPresetOriginKeyPrefix = "orlavin-ai-origin-";

// Providers. kProviderNone turns the AI features off; deepl and custom have no preset.
inline constexpr std::string_view kProviderNone = "none";
inline constexpr std::string_view kProviderCustom = "custom";
inline constexpr std::string_view kProviderDeepl = "deepl";

// The raised message when no provider or no key is configured.
inline constexpr std::string_view kNotConfigured = "LLM_NOT_CONFIGURED";

// provider "none", no key, model "gpt-4o-mini", no custom endpoint.
TranslationConfig defaultTranslationConfig();

struct PresetModel {
  std::string_view id;    // sent to the provider
  std::string_view name;  // shown in the model list
};

struct PresetDefinition {
  std::string_view key;
  std::string_view label;
  std::string_view defaultOrigin;  // the provider's public API host over HTTPS
  std::string_view path;
  std::vector<PresetModel> models;
  std::string_view defaultModel;
};

// The five presets in their display order: openai, deepseek, kimi, groq, siliconflow.
const std::vector<PresetDefinition>& presetDefinitions();
const PresetDefinition* findPreset(std::string_view provider);

// The presets with their endpoints as the settings currently place them (a setting that is
// not an absolute address is ignored for the default).
std::vector<bridge::ProviderPreset> providerPresets(const KeyValueStore& settings);

// The English name a prompt uses for a language code; an unknown code stands for itself.
std::string languageNameEn(std::string_view code);

// The persons the verb-table prompt asks for, for a book language (English's for languages
// without a list of their own).
const std::vector<std::string_view>& promptPersons(std::string_view language);

// Whether the configuration looks usable: a known provider with a key of that provider's
// form (or, for "custom", an http(s) endpoint). It only decides whether a provider failure is
// worth the error log; it never blocks a request.
bool isLLMConfigPlausible(const TranslationConfig& config);

// `config` when a provider is chosen and a key given; otherwise the failure kNotConfigured
// (code invalid-argument).
Result<TranslationConfig> requireLLM(TranslationConfig config);

// Reads and writes the configuration. Both references must outlive the store; calls may block
// briefly on the credential store. Thread-safe as far as its two stores are.
class TranslationConfigStore {
 public:
  TranslationConfigStore(KeyValueStore& settings, CredentialStore& credentials);

  // The stored record over the defaults, field by field, with the key joined. No record, or
  // one that is not a JSON object, reads as the defaults. A record that still carries
  // "apiKey" (written before keys moved to the credential store) is read as it is, and the
  // key moves to the credential store at once, the record being rewritten without it: left
  // for the next save, the secret would stay in the settings file indefinitely.
  TranslationConfig get();

  // Writes the whole record without the key (an absent custom endpoint is left out) and the
  // key to the credential store; an empty key removes it there.
  void save(const TranslationConfig& config);

  const KeyValueStore& settings() const { return settings_; }

 private:
  KeyValueStore& settings_;
  CredentialStore& credentials_;
};

}  // namespace orlavin::ai
