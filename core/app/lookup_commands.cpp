#include "core/app/lookup_commands.h"

#include <memory>

#include "core/ai/translation_config.h"
#include "core/analytics/analytics_events.h"
#include "core/app/core.h"
#include "core/log/log_facility.h"
#include "core/study/word_lookup.h"

namespace orlavin {

void registerLookupCommands(CommandContext& ctx, AiCommandsOptions options) {
  using namespace bridge;
  auto config = std::make_shared<ai::TranslationConfigStore>(ctx.settings, options.credentials);
  auto services = std::make_shared<study::LookupServices>(study::LookupServices{
      ctx.stores.dictCache,
      ctx.http,
      llmCallFactory(ctx, options),
      [config] { return ai::isLLMConfigPlausible(config->get()); },
      ctx.loop.get_executor(),
  });

  ctx.dispatcher.on<cmd::LookupWord>(
      [services, &events = ctx.events, &usage = ctx.analytics](cmd::LookupWord::Args a) -> asio::awaitable<Result<WordAnnotation>> {
        auto pipeline = study::lookupWordPipeline(services, a.word, a.language, a.targetLang);
        Result<WordAnnotation> entry = co_await std::move(pipeline);
        if (!entry) co_return entry.takeError();
        usage.track(analytics::events::kWordLookup, {{"language", analytics::orUnknown(a.language)}});
        // Every verb entry, cache hits with a table included, gets a fresh table.
        study::scheduleVerbEnrichment(services, *entry, a.word, a.language, a.targetLang,
                                       [&events, word = a.word, language = a.language,
                                        target = a.targetLang](const WordAnnotation& enriched) {
                                         emitEvent<evt::LookupEnriched>(events, {word, language, target, enriched});
                                       });
        co_return entry;
      });
}

}  // namespace orlavin
