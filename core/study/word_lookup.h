#pragma once
// Looking up a tapped word: the local dictionary cache, then the cloud's shared dictionary,
// then the user's AI provider, whose entry is written back to both lower tiers so that each
// word costs one AI request per language pair across all users. Verbs then get their
// conjugation table in the background. With no cloud in reach, or no AI provider to ask, the
// dictionaries on the device answer before the lookup gives up.
//
// Everything runs on the core loop. The write-backs are started without waiting; their
// failures are logged and never reach the lookup.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "core/ai/llm_operations.h"
#include "core/base/result.h"
#include "bridge/commands.gen.h"
#include "core/net/http_client.h"
#include "core/registry/ports.h"

namespace orlavin::study {

struct LookupServices {
  std::shared_ptr<DictCache> cache;
  net::HttpClient& http;  // the cloud's dictionary (and, through LlmCall, the provider)
  // The AI call as the configuration stands now, or LLM_NOT_CONFIGURED.
  std::function<Result<ai::LlmCall>()> prepareLlm;
  // Whether the configuration looks usable: only then is a failed enrichment logged.
  std::function<bool()> configPlausible;
  asio::any_io_executor executor;  // where write-backs and enrichments run
  // The on-device dictionaries: the entry for (word, language, targetLang), marked with its
  // source, or nothing. Absent when the device has none.
  std::function<asio::awaitable<Result<std::optional<bridge::WordAnnotation>>>(std::string, std::string, std::string)>
      offline;
};

// The entry for (word, book language, target language). A failing cache read fails the
// lookup; the cloud's error statuses and empty answers are misses, but a cloud that cannot
// be reached sends no AI request: the device's dictionaries answer, or the lookup fails with
// the cloud's error. After a cloud miss with no AI provider configured, the device's
// dictionaries answer, or the lookup fails with LLM_NOT_CONFIGURED. Entries from the device
// are not cached: the cloud or the AI may answer better once in reach. posCategory is
// normalised.
asio::awaitable<Result<bridge::WordAnnotation>> lookupWordPipeline(std::shared_ptr<LookupServices> services,
                                                                   std::string word, std::string language,
                                                                   std::string targetLang);

// For a verb entry: asks the provider for the table of its base form (the word when it has
// none), writes the entry with it to the cache and the cloud, appends the table's forms to
// the cloud's entry and hands the entry to `listener`. Never fails: a failure is logged, and
// only when the configuration looks usable. Entries of other categories start nothing.
void scheduleVerbEnrichment(std::shared_ptr<LookupServices> services, bridge::WordAnnotation entry, std::string word,
                            std::string language, std::string targetLang,
                            std::function<void(const bridge::WordAnnotation&)> listener);

// Every distinct form of the table other than `base` (tenses in order, then the words of the
// compound past), in the order met.
std::vector<std::string> extractVerbForms(const bridge::VerbTable& table, const std::string& base);

}  // namespace orlavin::study
