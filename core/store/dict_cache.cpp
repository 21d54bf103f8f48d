/*
 * Stores dictionary results in dict_cache through the shared SqliteHost. get finds and restamps a
 * row in a single UPDATE … RETURNING. set upserts inside a transaction, then deletes the
 * oldest-stamped rows beyond kCapacity. Both take their stamp from kUseStamp, so stamps rise with
 * every use and eviction follows the order of use.
 */
#include "core/store/dict_cache.h"

#include <chrono>

#include <nlohmann/json.hpp>

#include "core/base/json_text.h"
#include "core/store/unicode_text.h"

namespace orlavin {

namespace {

std::int64_t nowMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The last-use stamp: the current time in milliseconds, but always later than every stamp
// already stored. Uses within one millisecond (or after the clock was set back) would
// otherwise tie, and the eviction could drop an entry that was just read instead of an older one.
constexpr const char* kUseStamp = "max(?, (SELECT coalesce(max(accessed_at), 0) + 1 FROM dict_cache))";

}  // namespace

// Only the word is lower-cased; language and targetLang go in as given. So ("ÜBER", "de", "en")
// becomes "de:über:en", while a target of "EN" would make a different key.
std::string SqliteDictCache::cacheKey(std::string_view word, std::string_view language, std::string_view targetLang) {
  std::string key(language);
  key += ':';
  key += store::lowerCase(word);
  key += ':';
  key += targetLang;
  return key;
}

asio::awaitable<Result<std::optional<nlohmann::json>>> SqliteDictCache::get(std::string word, std::string language,
                                                                            std::string targetLang) {
  // Finding the row and stamping its use happen in one statement; a miss updates nothing and
  // returns no rows.
  std::string sql =
      std::string("UPDATE dict_cache SET accessed_at = ") + kUseStamp + " WHERE cache_key = ? RETURNING data_json";
  auto op = host_->queryAll(std::move(sql), {nowMillis(), cacheKey(word, language, targetLang)});
  auto rows = co_await std::move(op);
  if (!rows.ok()) co_return rows.takeError();
  if (rows->empty()) co_return std::optional<nlohmann::json>();
  // Parsed without exceptions, so a stored text that is not JSON becomes an error rather than a
  // miss.
  auto parsed = nlohmann::json::parse(rows->front().text("data_json"), nullptr, false);
  if (parsed.is_discarded()) co_return Error::of("the dictionary cache entry is not valid JSON");
  co_return std::optional<nlohmann::json>(std::move(parsed));
}

asio::awaitable<Result<void>> SqliteDictCache::set(std::string word, std::string language, std::string targetLang,
                                                   nlohmann::json result) {
  // Insert, count and trim run in one transaction, so the count already includes the row just
  // written.
  auto op = host_->transaction([key = cacheKey(word, language, targetLang),
                                data = dumpJson(result),
                                now = nowMillis()](SqliteRunner& r) -> Result<void> {
    ORLAVIN_TRY_VOID(r.run(std::string("INSERT INTO dict_cache (cache_key, data_json, accessed_at) VALUES (?, ?, ") +
                               kUseStamp +
                               ") ON CONFLICT (cache_key) DO UPDATE SET data_json = excluded.data_json, "
                               "accessed_at = excluded.accessed_at",
                           {key, data, now}));
    ORLAVIN_TRY(auto counted, r.queryAll("SELECT count(*) AS n FROM dict_cache"));
    // With 2001 rows after the insert, excess is 1 and the single row with the lowest accessed_at
    // is deleted; replacing an existing key does not raise the count.
    const std::int64_t excess = counted.front().integer("n") - static_cast<std::int64_t>(kCapacity);
    if (excess <= 0) return success();
    return r.run(
        "DELETE FROM dict_cache WHERE cache_key IN "
        "(SELECT cache_key FROM dict_cache ORDER BY accessed_at ASC LIMIT ?)",
        {excess});
  });
  co_return co_await std::move(op);
}

asio::awaitable<Result<void>> SqliteDictCache::clear() {
  auto op = host_->exec("DELETE FROM dict_cache");
  co_return co_await std::move(op);
}

}  // namespace orlavin
