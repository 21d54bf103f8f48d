/*
 * Registers the bridge handlers of the AI provider. Four synchronous configuration commands share
 * one TranslationConfigStore through a shared_ptr. The three provider operations each call a
 * factory at their start that reads the configuration, checks that it is usable and builds an
 * LlmCall; if that fails, the error is returned before any request is made. The operation is then
 * awaited and its result is returned unchanged. Usage events are tracked when a configuration is
 * saved and when an analysis succeeds.
 */
#include "core/app/ai_commands.h"

#include <memory>

#include "core/ai/llm_operations.h"
#include "core/ai/translation_config.h"
#include "core/analytics/analytics_events.h"
#include "core/log/log_facility.h"

namespace orlavin {

std::function<Result<ai::LlmCall>()> llmCallFactory(CommandContext& ctx, AiCommandsOptions options) {
  // The shared_ptr keeps the store alive in every copy of the returned function. ctx.http is
  // captured by reference, so it must outlive every copy.
  auto store = std::make_shared<ai::TranslationConfigStore>(ctx.settings, options.credentials);
  return [store, &http = ctx.http, timeoutMs = options.timeoutMs]() -> Result<ai::LlmCall> {
    // Any error from requireLLM is returned as it stands; in the tests it is LLM_NOT_CONFIGURED.
    ORLAVIN_TRY(bridge::TranslationConfig config, ai::requireLLM(store->get()));
    return ai::LlmCall{http, std::move(config), ai::providerPresets(store->settings()), timeoutMs};
  };
}

void registerAiCommands(CommandContext& ctx, AiCommandsOptions options) {
  using namespace bridge;
  // This is a second store, separate from the one inside prepare. Both wrap ctx.settings and
  // options.credentials.
  auto store = std::make_shared<ai::TranslationConfigStore>(ctx.settings, options.credentials);
  const auto prepare = llmCallFactory(ctx, options);

  ctx.dispatcher.onSync<cmd::AiGetConfig>([store](cmd::AiGetConfig::Args) -> Result<TranslationConfig> {
    return store->get();
  });

  // The properties record only the provider and whether a model and an endpoint are set, never the
  // key. hasEndpoint is true only for a present, non-empty endpoint.
  ctx.dispatcher.onSync<cmd::AiSaveConfig>([store, &usage = ctx.analytics](cmd::AiSaveConfig::Args a) -> Result<std::nullptr_t> {
    store->save(a.config);
    usage.track(analytics::events::kSettingsLlmSave, {{"provider", a.config.provider},
                                                      {"hasModel", !a.config.model.empty()},
                                                      {"hasEndpoint", a.config.customEndpoint && !a.config.customEndpoint->empty()}});
    return nullptr;
  });

  ctx.dispatcher.onSync<cmd::AiProviders>([store](cmd::AiProviders::Args) -> Result<std::vector<ProviderPreset>> {
    return ai::providerPresets(store->settings());
  });

  ctx.dispatcher.onSync<cmd::AiConfigPlausible>([store](cmd::AiConfigPlausible::Args) -> Result<bool> {
    return ai::isLLMConfigPlausible(store->get());
  });

  // Each operation captures its own copy of prepare and calls it per request, so the configuration
  // is read when the command starts.
  ctx.dispatcher.on<cmd::AiLookupWord>([prepare](cmd::AiLookupWord::Args a) -> asio::awaitable<Result<WordAnnotation>> {
    Result<ai::LlmCall> call = prepare();
    if (!call.ok()) co_return call.takeError();
    auto lookup = ai::llmLookupBasic(std::move(call).value(), std::move(a.word), std::move(a.language),
                                     std::move(a.targetLang), std::move(a.context));
    co_return co_await std::move(lookup);
  });

  ctx.dispatcher.on<cmd::AiLookupVerbTable>(
      [prepare](cmd::AiLookupVerbTable::Args a) -> asio::awaitable<Result<std::optional<VerbTable>>> {
        Result<ai::LlmCall> call = prepare();
        if (!call.ok()) co_return call.takeError();
        auto lookup = ai::llmLookupVerbTable(std::move(call).value(), std::move(a.baseForm), std::move(a.language));
        co_return co_await std::move(lookup);
      });

  ctx.dispatcher.on<cmd::AiAnalyze>([prepare, &usage = ctx.analytics](cmd::AiAnalyze::Args a) -> asio::awaitable<Result<TextAnalysis>> {
    Result<ai::LlmCall> call = prepare();
    if (!call.ok()) co_return call.takeError();
    // The language is copied before a.language is moved into the operation, because the event
    // needs it after the await.
    const std::string language = a.language;
    auto analysis = ai::llmAnalyzeClient(std::move(call).value(), std::move(a.text), std::move(a.language),
                                         std::move(a.targetLang));
    Result<TextAnalysis> result = co_await std::move(analysis);
    // Only a successful analysis is counted.
    if (result) usage.track(analytics::events::kSentenceAnalyze, {{"language", language}});
    co_return result;
  });
}

}  // namespace orlavin
