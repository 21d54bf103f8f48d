#pragma once
// The three AI operations the study features call: a word's dictionary entry, a verb's
// conjugation table and a text's analysis, sentence by sentence. Each reads nothing but what
// it is given, sends exactly one request (callLLM) and turns the repaired reply into the
// bridge's records. Failures: those of callLLM and resolveEndpoint, "LLM_EMPTY_ANALYSIS|0||…"
// for an analysis without sentences, and a message of its own (code invalid-argument) for a
// reply that cannot be read as JSON or has the wrong shape.
//
// Threading: on the HTTP client's loop; calls share nothing and may run at the same time.

#include <asio/awaitable.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/commands.gen.h"
#include "core/ai/translation_config.h"
#include "core/base/result.h"
#include "core/net/http_client.h"

namespace orlavin::ai {

// A book without a language counts as German.
inline constexpr std::string_view kDefaultBookLanguage = "de";

// Analysis failures quote at most this much of the reply (UTF-16 code units).
inline constexpr std::size_t kEmptyAnalysisQuoteLimit = 200;

// What one operation needs: where to send and how long to wait. `http` must outlive the call.
struct LlmCall {
  net::HttpClient& http;
  TranslationConfig config;                    // as requireLLM returned it
  std::vector<bridge::ProviderPreset> presets;  // providerPresets() at the call's start
  int timeoutMs = net::kAiTimeoutMs;
};

// The word's entry; posCategory holds the reply's raw part of speech (the caller maps it).
asio::awaitable<Result<bridge::WordAnnotation>> llmLookupBasic(LlmCall call, std::string word, std::string language,
                                                               std::string targetLang,
                                                               std::optional<std::string> context);

// The table, or nothing when the reply lacks the tenses or the forms (no failure).
asio::awaitable<Result<std::optional<bridge::VerbTable>>> llmLookupVerbTable(LlmCall call, std::string baseForm,
                                                                            std::string language);

// Each returned sentence analysed; words carry mapPOSCategory of their part of speech and a
// base with a doubled German article collapsed.
asio::awaitable<Result<bridge::TextAnalysis>> llmAnalyzeClient(LlmCall call, std::string text, std::string language,
                                                               std::string targetLang);

// The sentence list of an analysis reply: the reply itself when it is a list; for an object
// the first of "sentences", "result", "results", "analysis", "data", "items" holding a list,
// else the first member (in the reply's order) holding one; otherwise null.
const nlohmann::ordered_json* extractSentencesArray(const nlohmann::ordered_json& reply);

// "der der Kopf" → "der Kopf", "Der der Kopf" → "Der Kopf": a leading der/die/das/ein/eine
// written twice (any case) keeps its first occurrence and one blank.
std::string dedupArticle(std::string_view base);

// The repaired reply parsed, or the failure (code invalid-argument).
Result<nlohmann::ordered_json> parseModelJson(std::string_view cleaned);

}  // namespace orlavin::ai
