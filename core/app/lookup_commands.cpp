#include "core/app/lookup_commands.h"

#include <memory>
#include <optional>
#include <string>

#include <asio/co_spawn.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>

#include "core/ai/translation_config.h"
#include "core/analytics/analytics_events.h"
#include "core/app/core.h"
#include "core/dict/offline_dictionary.h"
#include "core/log/log_facility.h"
#include "core/study/word_lookup.h"

namespace orlavin {
namespace {

// The device's dictionaries with a thread of their own: opening one reads its index and its
// Hunspell files, and a lookup reads compressed chunks, none of which may stall the loop.
struct DeviceDictionaries {
  explicit DeviceDictionaries(const LookupDictionaries& where)
      : dictionaries(where.dictdDirectory.empty() ? std::string(dict::kDefaultDictdDirectory) : where.dictdDirectory,
                     where.hunspellDirectory.empty() ? std::string(dict::kDefaultHunspellDirectory)
                                                     : where.hunspellDirectory) {}
  dict::OfflineDictionaries dictionaries;
  asio::thread_pool thread{1};
};

}  // namespace

void registerLookupCommands(CommandContext& ctx, AiCommandsOptions options, LookupDictionaries where) {
  using namespace bridge;
  auto config = std::make_shared<ai::TranslationConfigStore>(ctx.settings, options.credentials);
  auto device = std::make_shared<DeviceDictionaries>(where);
  auto offline = [device](std::string word, std::string language,
                          std::string targetLang) -> asio::awaitable<Result<std::optional<WordAnnotation>>> {
    // The work holds no owning reference, so the thread is never joined from itself. What
    // comes back through co_spawn must be default-constructible: a Result is not.
    struct Outcome {
      std::optional<WordAnnotation> entry;
      std::optional<Error> error;
    };
    auto work = [dictionaries = &device->dictionaries, word = std::move(word), language = std::move(language),
                 targetLang = std::move(targetLang)]() -> asio::awaitable<Outcome> {
      auto found = dictionaries->lookup(word, language, targetLang);
      // A language pair without an installed dictionary is a plain miss.
      if (!found) co_return found.error().code == ErrorCode::NotFound ? Outcome{} : Outcome{std::nullopt, found.error()};
      if (!*found) co_return Outcome{};
      co_return Outcome{std::move((*found)->entry), std::nullopt};
    };
    auto onThread = asio::co_spawn(device->thread, std::move(work), asio::use_awaitable);
    Outcome outcome = co_await std::move(onThread);
    if (outcome.error) co_return std::move(*outcome.error);
    co_return std::move(outcome.entry);
  };
  auto services = std::make_shared<study::LookupServices>(study::LookupServices{
      ctx.stores.dictCache,
      ctx.http,
      llmCallFactory(ctx, options),
      [config] { return ai::isLLMConfigPlausible(config->get()); },
      ctx.loop.get_executor(),
      std::move(offline),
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
