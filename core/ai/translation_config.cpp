/*
 * Builds, checks and stores the AI provider configuration. defaultTranslationConfig gives the base
 * that TranslationConfigStore::get lays the JSON record from the settings store over, before
 * joining the key from the credential store. save splits a configuration back across the same two
 * stores. The preset table is built once, and providerPresets turns it into bridge presets whose
 * endpoint origins each settings entry may override per provider. isLLMConfigPlausible and
 * requireLLM only inspect a configuration and touch neither store.
 */
#include "core/ai/translation_config.h"

#include <array>
#include <utility>

#include "core/base/json_text.h"
#include "core/log/log_facility.h"
#include "core/net/url.h"

namespace orlavin::ai {

namespace {

// The model a fresh configuration starts with; it equals the first preset's default model but is a
// separate constant, so changing one does not change the other.
constexpr std::string_view kDefaultModel = "gpt-4o-mini";
// Appended to each preset's origin; every preset except groq uses it.
constexpr std::string_view kChatPath = "/v1/chat/completions";

// Key prefixes the providers document for their secret keys.
constexpr std::string_view kSecretKeyPrefix = "sk-";  // OpenAI, DeepSeek, Kimi, SiliconFlow
// The prefix a groq key must start with for isLLMConfigPlausible.
constexpr std::string_view kGroqKeyPrefix = "gsk_";
// A trailing ":fx" is stripped before the length and character check, so a 36-character key passes
// with or without it.
constexpr std::string_view kDeeplFreeSuffix = ":fx";
constexpr std::size_t kDeeplKeyLength = 36;
// Any trimmed key shorter than this fails before its provider is looked at; e.g. "sk-short" has 8
// characters and fails.
constexpr std::size_t kMinPlausibleKeyLength = 16;

// Read by languageNameEn with a linear scan and exact, case-sensitive matching, so "zh-hk" does
// not find "zh-HK" and comes back as itself.
constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kLanguageNamesEn = {{
    {"en", "English"},
    {"zh", "Chinese (Simplified)"},
    {"zh-HK", "Chinese (Traditional)"},
    {"ja", "Japanese"},
    {"ko", "Korean"},
    {"de", "German"},
    {"fr", "French"},
    {"es", "Spanish"},
    {"pt", "Portuguese"},
    {"nl", "Dutch"},
    {"it", "Italian"},
    {"ru", "Russian"},
}};

// Strips the six ASCII whitespace characters from both ends without copying; the result views into
// the argument and must not outlive it.
std::string_view trimAscii(std::string_view s) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// Accepts exactly 36 hex digits or hyphens, optionally followed by ":fx"; e.g. a 39-character key
// ending in ":fx" drops to 36 and is then checked character by character.
bool isDeeplKey(std::string_view key) {
  if (key.ends_with(kDeeplFreeSuffix)) key.remove_suffix(kDeeplFreeSuffix.size());
  if (key.size() != kDeeplKeyLength) return false;
  for (char c : key) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex && c != '-') return false;
  }
  return true;
}

}  // namespace

TranslationConfig defaultTranslationConfig() {
  TranslationConfig config;
  config.provider = std::string(kProviderNone);
  config.model = std::string(kDefaultModel);
  return config;
}

// Built on the first call as a function-local static, so initialisation is thread-safe and the
// reference, and pointers into it from findPreset, stay valid for the rest of the process.
const std::vector<PresetDefinition>& presetDefinitions() {
  static const std::vector<PresetDefinition> presets = {
      {"openai",
       "OpenAI",
       "https://api.openai.com",
       kChatPath,
       {{"gpt-4o-mini", "GPT-4o-mini"}, {"gpt-4o", "GPT-4o"}, {"gpt-4.1-mini", "GPT-4.1-mini"}, {"gpt-4.1-nano", "GPT-4.1-nano"}},
       "gpt-4o-mini"},
      {"deepseek",
       "DeepSeek",
       "https://api.deepseek.com",
       kChatPath,
       {{"deepseek-chat", "DeepSeek-V3"}, {"deepseek-reasoner", "DeepSeek-R1"}},
       "deepseek-chat"},
      {"kimi",
       "Kimi (Moonshot)",
       "https://api.moonshot.cn",
       kChatPath,
       {{"moonshot-v1-8k", "Moonshot-v1-8k"}, {"moonshot-v1-32k", "Moonshot-v1-32k"}, {"moonshot-v1-128k", "Moonshot-v1-128k"}},
       "moonshot-v1-8k"},
      {"groq",
       "Groq",
       "https://api.groq.com",
       "/openai/v1/chat/completions",
       {{"llama-3.3-70b-versatile", "Llama 3.3 70B"}, {"llama-3.1-8b-instant", "Llama 3.1 8B"}, {"gemma2-9b-it", "Gemma2 9B"}},
       "llama-3.3-70b-versatile"},
      {"siliconflow",
       "SiliconFlow (硅基流动)",
       "https://api.siliconflow.cn",
       kChatPath,
       {{"Qwen/Qwen2.5-7B-Instruct", "Qwen2.5-7B"},
        {"Qwen/Qwen2.5-32B-Instruct", "Qwen2.5-32B"},
        {"deepseek-ai/DeepSeek-V3", "DeepSeek-V3"},
        {"THUDM/glm-4-9b-chat", "GLM-4-9B"}},
       "Qwen/Qwen2.5-7B-Instruct"},
  };
  return presets;
}

// Exact-match search by key; returns nullptr for "none", "custom", "deepl" or any unknown
// provider, since none of them has a preset.
const PresetDefinition* findPreset(std::string_view provider) {
  for (const PresetDefinition& preset : presetDefinitions())
    if (preset.key == provider) return &preset;
  return nullptr;
}

// Rebuilt from the current settings on every call, so a changed origin setting shows at the next
// call.
std::vector<bridge::ProviderPreset> providerPresets(const KeyValueStore& settings) {
  std::vector<bridge::ProviderPreset> out;
  for (const PresetDefinition& definition : presetDefinitions()) {
    std::string origin(definition.defaultOrigin);
    if (auto stored = settings.get(std::string(kPresetOriginKeyPrefix) + std::string(definition.key))) {
      if (auto parsed = net::originOf(*stored)) origin = *parsed;
    }
    bridge::ProviderPreset preset;
    preset.key = std::string(definition.key);
    preset.label = std::string(definition.label);
    preset.endpoint = origin + std::string(definition.path);
    for (const PresetModel& model : definition.models)
      preset.models.push_back(bridge::ProviderModel{std::string(model.id), std::string(model.name)});
    preset.defaultModel = std::string(definition.defaultModel);
    out.push_back(std::move(preset));
  }
  return out;
}

std::string languageNameEn(std::string_view code) {
  for (const auto& [key, name] : kLanguageNamesEn)
    if (key == code) return std::string(name);
  return std::string(code);
}

// Picks one of five static lists by exact code; any other code, including "en" and regional forms
// such as "de-AT", gets the English list. Each list has six persons in the same order.
const std::vector<std::string_view>& promptPersons(std::string_view language) {
  static const std::vector<std::string_view> de = {"ich", "du", "er/sie/es", "wir", "ihr", "sie/Sie"};
  static const std::vector<std::string_view> en = {"I", "you", "he/she/it", "we", "you", "they"};
  static const std::vector<std::string_view> fr = {"je", "tu", "il/elle", "nous", "vous", "ils/elles"};
  static const std::vector<std::string_view> es = {"yo", "tú", "él/ella", "nosotros", "vosotros", "ellos/ellas"};
  static const std::vector<std::string_view> it = {"io", "tu", "lui/lei", "noi", "voi", "loro"};
  if (language == "de") return de;
  if (language == "fr") return fr;
  if (language == "es") return es;
  if (language == "it") return it;
  return en;
}

// The trim applies only to the length and prefix checks and does not change the stored key. A
// provider not named in a branch gives false even with a well-formed key.
bool isLLMConfigPlausible(const TranslationConfig& config) {
  if (config.provider == kProviderNone || config.apiKey.empty()) return false;
  const std::string_view key = trimAscii(config.apiKey);
  if (key.size() < kMinPlausibleKeyLength) return false;
  const std::string_view p = config.provider;
  if (p == "openai" || p == "deepseek" || p == "kimi" || p == "siliconflow") return key.starts_with(kSecretKeyPrefix);
  if (p == "groq") return key.starts_with(kGroqKeyPrefix);
  if (p == kProviderDeepl) return isDeeplKey(key);
  // For custom the key's form is not checked, only that an endpoint exists and begins with "http",
  // which covers both http and https.
  if (p == kProviderCustom) return config.customEndpoint && config.customEndpoint->starts_with("http");
  return false;
}

// Checks presence only: the key is neither trimmed nor matched to its provider, so "k" passes here
// although isLLMConfigPlausible rejects it.
Result<TranslationConfig> requireLLM(TranslationConfig config) {
  if (config.provider.empty() || config.provider == kProviderNone || config.apiKey.empty())
    return Error::of(ErrorCode::InvalidArgument, std::string(kNotConfigured));
  return config;
}

TranslationConfigStore::TranslationConfigStore(KeyValueStore& settings, CredentialStore& credentials)
    : settings_(settings), credentials_(credentials) {}

// Starts from the defaults, so a missing or wrongly typed field keeps its default value.
TranslationConfig TranslationConfigStore::get() {
  TranslationConfig config = defaultTranslationConfig();
  std::optional<std::string> storedKey;
  if (auto text = settings_.get(kTranslationConfigKey)) {
    // With exceptions off, malformed text parses to a discarded value, which is not an object and
    // so reads as the defaults.
    nlohmann::json record = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (record.is_object()) {
      // Returns a pointer into `record`, and only for string members; every value is copied out
      // before apiKey is erased below, which would end the pointer's validity.
      const auto field = [&](std::string_view name) -> const std::string* {
        auto it = record.find(std::string(name));
        return it != record.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
      };
      if (const std::string* provider = field("provider")) config.provider = *provider;
      if (const std::string* model = field("model")) config.model = *model;
      if (const std::string* endpoint = field("customEndpoint")) config.customEndpoint = *endpoint;
      // A present apiKey of any type starts the move. Only a string is kept, so a non-string value
      // is dropped and the credential store's existing key is read instead. An empty string is
      // returned as the key and leaves the credential store untouched.
      if (record.contains("apiKey")) {
        if (const std::string* key = field("apiKey")) storedKey = *key;
        // The key leaves the settings file now rather than at the next save.
        if (storedKey && !storedKey->empty()) credentials_.set(kAiKeySecretName, *storedKey);
        record.erase("apiKey");
        settings_.set(kTranslationConfigKey, dumpJson(record));
        log::info("[ai] moved the provider key from the settings file to the credential store");
      }
    }
  }
  // A key taken from the record wins for this read; the credential store now holds the same value
  // unless it was empty.
  if (storedKey) config.apiKey = *storedKey;
  else config.apiKey = credentials_.get(kAiKeySecretName).value_or("");
  return config;
}

// Replaces the whole record, so no field outside these three survives a save, including a leftover
// apiKey. The settings are written before the credential store.
void TranslationConfigStore::save(const TranslationConfig& config) {
  nlohmann::json record = nlohmann::json::object();
  record["provider"] = config.provider;
  record["model"] = config.model;
  if (config.customEndpoint) record["customEndpoint"] = *config.customEndpoint;
  settings_.set(kTranslationConfigKey, dumpJson(record));
  if (config.apiKey.empty()) credentials_.remove(kAiKeySecretName);
  else credentials_.set(kAiKeySecretName, config.apiKey);
}

}  // namespace orlavin::ai
