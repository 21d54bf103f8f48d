#include "core/app/lookup_commands.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>

#include "core/ai/translation_config.h"
#include "core/analytics/analytics_events.h"
#include "core/app/core.h"
#include "core/dict/known_words.h"
#include "core/dict/offline_dictionary.h"
#include "core/study/vocabulary_ops.h"
#include "core/log/log_facility.h"
#include "core/study/word_lookup.h"

namespace orlavin {
namespace {

// A page holds a few hundred words; more than this is not a page.
constexpr std::size_t kMaxKnownWordsAsked = 5000;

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

  // Words saved in other books, recognised on the page. The index of the saved words is built
  // again when the language, the user or the stored entries change; matching (and the lemmas
  // it needs) runs on the dictionaries' thread, which is the only one to touch the index.
  struct KnownWordsIndex {
    std::string language;
    std::optional<std::string> user;
    std::uint64_t revision = 0;
    std::shared_ptr<dict::KnownWords> words;
  };
  auto known = std::make_shared<KnownWordsIndex>();
  ctx.dispatcher.on<cmd::VocabularyKnownWords>(
      [device, known, &session = ctx.session,
       repository = ctx.sync.vocabulary()](cmd::VocabularyKnownWords::Args a) -> asio::awaitable<Result<std::vector<KnownWord>>> {
        if (a.words.size() > kMaxKnownWordsAsked) a.words.resize(kMaxKnownWordsAsked);
        const std::optional<std::string> user = session.signedInUserId();
        const std::uint64_t revision = repository->revision();
        if (!known->words || known->language != a.language || known->user != user || known->revision != revision) {
          auto listing = repository->listLanguage(a.language);
          auto saved = co_await std::move(listing);
          if (!saved) co_return saved.takeError();
          known->words = std::make_shared<dict::KnownWords>(std::move(*saved));
          known->language = a.language;
          known->user = user;
          known->revision = revision;
        }
        auto work = [dictionaries = &device->dictionaries, words = known->words, a = std::move(a)]() -> asio::awaitable<std::vector<KnownWord>> {
          // Lemmas come from the language's dictionary into English (from English, into German).
          auto dictionary = dictionaries->dictionary(a.language, a.language == "en" ? "de" : "en");
          dict::KnownWords::Lemmatizer lemmaOf;
          if (dictionary) {
            lemmaOf = [d = *dictionary](std::string_view word) -> std::optional<std::string> {
              auto lemma = d->lemmaOf(word);
              return lemma ? *lemma : std::nullopt;
            };
          }
          std::vector<KnownWord> out;
          for (const auto& [word, entry] : words->match(a.words, a.bookId, lemmaOf))
            out.push_back(KnownWord{word, study::toBridgeEntry(*entry), entry->bookTitle});
          co_return out;
        };
        auto onThread = asio::co_spawn(device->thread, std::move(work), asio::use_awaitable);
        co_return co_await std::move(onThread);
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
