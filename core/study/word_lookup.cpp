/*
 * Looks a word up through tiers and keeps those tiers filled: first the local cache, then the
 * cloud's shared dictionary, then an AI provider. An on-device dictionary is the fallback when the
 * cloud is unreachable or no provider can be prepared. An entry found in the cloud is written back
 * to the cache, and an AI entry to both the cache and the cloud; these writes run detached on the
 * services' executor, so the lookup does not wait for them. A verb can then be enriched by a
 * second detached AI call whose verb table is cached, handed to a listener, written to the cloud,
 * and whose forms are appended there.
 */
#include "core/study/word_lookup.h"

#include <set>
#include <sstream>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include "core/ai/pos_category.h"
#include "core/api/dictionary_api.h"
#include "core/log/log_facility.h"

namespace orlavin::study {

namespace {

// The log details as JSON, e.g. {"word":"Hund","language":"de"}. The "error" key is added only for
// a non-empty message.
std::string detailsJson(const std::string& word, const std::string& language, const std::string& error = {}) {
  nlohmann::json details{{"word", word}, {"language", language}};
  if (!error.empty()) details["error"] = error;
  return details.dump();
}

// The base falls back to the word when the cloud sends none or an empty one. The category is
// passed through mapPOSCategory, as the device and AI entries' categories are.
bridge::WordAnnotation fromCloud(const api::DictionaryEntry& e) {
  bridge::WordAnnotation entry;
  entry.word = e.word;
  entry.pos = e.pos.value_or("");
  entry.posCategory = std::string(ai::mapPOSCategory(e.posCategory));
  entry.base = e.baseForm && !e.baseForm->empty() ? *e.baseForm : e.word;
  entry.meaning = e.meaning.value_or("");
  try {
    // Only JSON objects are parsed; a null or another type leaves the field empty without
    // throwing.
    if (e.verbTable.is_object()) entry.verbTable = e.verbTable.get<bridge::VerbTable>();
    if (e.nounInfo.is_object()) entry.nounInfo = e.nounInfo.get<bridge::NounInfo>();
  } catch (const nlohmann::json::exception&) {
    // A table or noun record of another shape is left out; the entry still serves.
  }
  return entry;
}

// The noun and verb records go into the body only when the entry has them.
api::DictionaryUpsert upsertOf(const bridge::WordAnnotation& entry, const std::string& language,
                               const std::string& targetLang) {
  api::DictionaryUpsert up;
  up.word = entry.word;
  up.language = language;
  up.targetLang = targetLang;
  up.pos = entry.pos;
  up.posCategory = entry.posCategory;
  up.baseForm = entry.base;
  up.meaning = entry.meaning;
  if (entry.nounInfo) up.nounInfo = *entry.nounInfo;
  if (entry.verbTable) up.verbTable = *entry.verbTable;
  return up;
}

// Detached: nothing waits for the task or receives its result. The task runs on the executor held
// by services.
void spawn(const std::shared_ptr<LookupServices>& services, asio::awaitable<void> task) {
  asio::co_spawn(services->executor, std::move(task), asio::detached);
}

// Started without waiting; a failure is a warning and changes nothing.
void writeCache(const std::shared_ptr<LookupServices>& services, bridge::WordAnnotation entry, std::string word,
                std::string language, std::string targetLang) {
  // A capture-free lambda takes everything by value. Coroutine parameters are copied into the
  // frame, so they outlive both the temporary lambda and the caller's arguments once spawn
  // returns, and the shared_ptr keeps services alive until the write ends.
  spawn(services, [](std::shared_ptr<LookupServices> s, bridge::WordAnnotation entry, std::string word,
                     std::string language, std::string targetLang) -> asio::awaitable<void> {
    nlohmann::json stored = entry;
    auto op = s->cache->set(word, language, targetLang, std::move(stored));
    Result<void> written = co_await std::move(op);
    if (!written) log::warn("[lookupWord] dict cache write failed " + detailsJson(word, language, written.error().message));
  }(services, std::move(entry), std::move(word), std::move(language), std::move(targetLang)));
}

void upsertCloud(const std::shared_ptr<LookupServices>& services, const bridge::WordAnnotation& entry,
                 const std::string& language, const std::string& targetLang) {
  spawn(services, [](std::shared_ptr<LookupServices> s, api::DictionaryUpsert up) -> asio::awaitable<void> {
    // Copied before the body is moved into the request, so the failure log can still name them.
    const std::string word = up.word;
    const std::string language = up.language;
    auto op = api::dictionary::upsert(s->http, std::move(up));
    Result<void> written = co_await std::move(op);
    if (!written) log::error("[lookupWord] dictionary L2 write failed " + detailsJson(word, language, written.error().message));
  }(services, upsertOf(entry, language, targetLang)));
}

// The device's entry, or nothing; a dictionary that cannot be read is logged and is a miss, so
// the lookup fails with the tier above's reason.
asio::awaitable<std::optional<bridge::WordAnnotation>> onDevice(std::shared_ptr<LookupServices> services,
                                                                std::string word, std::string language,
                                                                std::string targetLang) {
  // With no offline dictionary configured, the result is a plain miss.
  if (!services->offline) co_return std::nullopt;
  auto asking = services->offline(word, language, targetLang);
  Result<std::optional<bridge::WordAnnotation>> found = co_await std::move(asking);
  if (!found) {
    log::warn("[lookupWord] offline dictionary failed " + detailsJson(word, language, found.error().message));
    co_return std::nullopt;
  }
  // An entry the device found gets its category normalised like the other tiers' entries.
  if (*found) (*found)->posCategory = std::string(ai::mapPOSCategory((*found)->posCategory));
  co_return std::move(*found);
}

}  // namespace

// Collects distinct, non-empty forms other than the base, in first-seen order: the conjugation
// rows first, then each whitespace-separated word of perfekt. For base "gehen" with rows
// {"gehe","gehst"},{"gehen","gehe"} and perfekt "ist gegangen", the result is gehe, gehst, ist,
// gegangen.
std::vector<std::string> extractVerbForms(const bridge::VerbTable& table, const std::string& base) {
  std::vector<std::string> out;
  std::set<std::string> seen;
  auto add = [&](const std::string& form) {
    if (!form.empty() && form != base && seen.insert(form).second) out.push_back(form);
  };
  for (const auto& forms : table.conjugation)
    for (const auto& form : forms) add(form);
  if (table.perfekt) {
    std::istringstream words(*table.perfekt);
    for (std::string part; words >> part;) add(part);
  }
  return out;
}

asio::awaitable<Result<bridge::WordAnnotation>> lookupWordPipeline(std::shared_ptr<LookupServices> services,
                                                                   std::string word, std::string language,
                                                                   std::string targetLang) {
  // 1. The local cache (its key ignores the letter case of the word).
  auto cached = services->cache->get(word, language, targetLang);
  Result<std::optional<nlohmann::json>> hit = co_await std::move(cached);
  // A failing cache read ends the lookup with its error; no later tier is tried.
  if (!hit) co_return hit.takeError();
  if (*hit) {
    try {
      co_return (**hit).get<bridge::WordAnnotation>();
    } catch (const nlohmann::json::exception&) {
      // A row of another shape is a miss; the lookup below writes a good one over it.
    }
  }

  // 2. The cloud's shared dictionary: an error status or no entry is a miss; no connection fails.
  auto cloud = api::dictionary::lookup(services->http, word, language, targetLang);
  Result<std::optional<api::DictionaryEntry>> shared = co_await std::move(cloud);
  // An error without a status means no connection: the device is asked, and if it has nothing, the
  // cloud's error is returned. An error status or an empty reply falls through to the AI tier.
  if (!shared && !shared.error().status) {
    auto device = onDevice(services, word, language, targetLang);
    std::optional<bridge::WordAnnotation> found = co_await std::move(device);
    if (found) co_return std::move(*found);
    co_return shared.takeError();
  }
  if (shared && *shared) {
    bridge::WordAnnotation entry = fromCloud(**shared);
    // Only the cache is written, since the entry already came from the cloud.
    writeCache(services, entry, word, language, targetLang);
    co_return entry;
  }

  // 3. The AI provider; its entry goes back to both tiers. Without one, the device answers.
  Result<ai::LlmCall> call = services->prepareLlm();
  // Without a provider, the device answers; if it has nothing, the preparation's error is
  // returned.
  if (!call) {
    auto device = onDevice(services, word, language, targetLang);
    std::optional<bridge::WordAnnotation> found = co_await std::move(device);
    if (found) co_return std::move(*found);
    co_return call.takeError();
  }
  auto asking = ai::llmLookupBasic(std::move(call).value(), word, language, targetLang, std::nullopt);
  Result<bridge::WordAnnotation> answered = co_await std::move(asking);
  // An AI failure is returned directly; the device is not asked on this path.
  if (!answered) co_return answered.takeError();
  bridge::WordAnnotation entry = std::move(answered).value();
  entry.posCategory = std::string(ai::mapPOSCategory(entry.posCategory));
  // Both writes are only started here; the entry is returned before either finishes.
  writeCache(services, entry, word, language, targetLang);
  upsertCloud(services, entry, language, targetLang);
  co_return entry;
}

void scheduleVerbEnrichment(std::shared_ptr<LookupServices> services, bridge::WordAnnotation entry, std::string word,
                            std::string language, std::string targetLang,
                            std::function<void(const bridge::WordAnnotation&)> listener) {
  // Only entries whose normalised category is "verb" are enriched; any other entry returns at once
  // and starts nothing.
  if (entry.posCategory != "verb") return;
  auto task = [](std::shared_ptr<LookupServices> s, bridge::WordAnnotation entry, std::string word,
                 std::string language, std::string targetLang,
                 std::function<void(const bridge::WordAnnotation&)> listener) -> asio::awaitable<void> {
    // Logs only when configPlausible is set and returns true; otherwise the failure is dropped
    // silently.
    auto failed = [&](const std::string& why) {
      if (s->configPlausible && s->configPlausible()) {
        log::error("[lookupWord] verb table lookup failed " + detailsJson(word, language, why));
      }
    };
    Result<ai::LlmCall> call = s->prepareLlm();
    if (!call) co_return failed(call.error().message);
    // The table is asked for the base form, or for the looked-up word when the entry has no base.
    const std::string base = entry.base.empty() ? word : entry.base;
    auto asking = ai::llmLookupVerbTable(std::move(call).value(), base, language);
    Result<std::optional<bridge::VerbTable>> table = co_await std::move(asking);
    if (!table) co_return failed(table.error().message);
    if (!*table) co_return;  // the reply had no table: nothing to show, nothing failed
    // The cache is written before the listener sees the table, and the cloud write and the form
    // append follow. The listener runs inside this task on the services' executor.
    entry.verbTable = **table;
    writeCache(s, entry, word, language, targetLang);
    if (listener) listener(entry);
    upsertCloud(s, entry, language, targetLang);
    auto forms = extractVerbForms(*entry.verbTable, base);
    // No forms besides the base means no append request is sent.
    if (forms.empty()) co_return;
    auto appending = api::dictionary::appendForms(s->http, api::DictionaryForms{base, language, targetLang, std::move(forms)});
    Result<void> appended = co_await std::move(appending);
    if (!appended) log::error("[lookupWord] forms append failed " + detailsJson(word, language, appended.error().message));
  };
  spawn(services, task(services, std::move(entry), std::move(word), std::move(language), std::move(targetLang),
                       std::move(listener)));
}

}  // namespace orlavin::study
