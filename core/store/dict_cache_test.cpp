/*
 * Exercises SqliteDictCache on a real database file. It covers key case folding, replacement and
 * clearing, eviction of the least recently used entry at capacity, strictly ordered stamps, a
 * corrupt stored entry, and persistence across a reopened host.
 */
#include "core/store/dict_cache.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/store/store_test_support.h"

namespace orlavin {
namespace {

using nlohmann::json;
using testing::await;

// Members are built in declaration order, so the directory exists before the host opens a file in
// it, and the cache shares the host that rows() queries directly.
class DictCacheTest : public ::testing::Test {
 protected:
  TestDir dir;
  std::shared_ptr<SqliteHost> host = std::make_shared<SqliteHost>(dir.path() / "orlavin.db");
  SqliteDictCache cache{host};

  std::int64_t rows() { return await(host->queryAll("SELECT count(*) AS n FROM dict_cache")).at(0).integer("n"); }
};

TEST_F(DictCacheTest, KeyIgnoresTheWordsCaseOnly) {
  const json haus = {{"word", "Haus"}, {"meaning", "house"}};
  const json ueber = {{"word", "Über"}, {"meaning", "over"}};
  await(cache.set("Haus", "de", "en", haus));
  await(cache.set("ÜBER", "de", "en", ueber));

  // A hit requires everything but the word's case to match; a shorter word, another book language
  // or another target language misses.
  struct Case {
    const char* word;
    const char* language;
    const char* target;
    const json* expected;  // nullptr: a miss
  } cases[] = {
      {"Haus", "de", "en", &haus},   {"haus", "de", "en", &haus},
      {"HAUS", "de", "en", &haus},   {"über", "de", "en", &ueber},
      {"Über", "de", "en", &ueber},  {"haus", "de", "fr", nullptr},  // another target language
      {"haus", "nl", "en", nullptr},                                 // another book language
      {"hau", "de", "en", nullptr},
  };
  for (const auto& c : cases) {
    auto found = await(cache.get(c.word, c.language, c.target));
    SCOPED_TRACE(std::string(c.word) + " " + c.language + " " + c.target);
    ASSERT_EQ(found.has_value(), c.expected != nullptr);
    if (found) {
      EXPECT_EQ(*found, *c.expected);
    }
  }
  // Lower-casing also covers non-ASCII letters: Ü becomes ü.
  EXPECT_EQ(SqliteDictCache::cacheKey("ÜBER", "de", "en"), "de:über:en");
}

TEST_F(DictCacheTest, SetReplacesAndClearEmpties) {
  // Both words fold to de:haus:en, so the second set replaces the first and one row remains.
  await(cache.set("Haus", "de", "en", json{{"meaning", "house"}}));
  await(cache.set("haus", "de", "en", json{{"meaning", "home"}}));
  EXPECT_EQ(rows(), 1);
  EXPECT_EQ(await(cache.get("HAUS", "de", "en")), json({{"meaning", "home"}}));
  await(cache.clear());
  EXPECT_EQ(rows(), 0);
  EXPECT_EQ(await(cache.get("haus", "de", "en")), std::nullopt);
}

TEST_F(DictCacheTest, LeastRecentlyUsedEntryIsEvictedBeyondCapacity) {
  const int capacity = static_cast<int>(SqliteDictCache::kCapacity);
  // Fills the cache exactly to capacity, which evicts nothing; w0 ends up with the oldest stamp.
  for (int i = 0; i < capacity; ++i) await(cache.set("w" + std::to_string(i), "de", "en", json{{"i", i}}));
  EXPECT_EQ(rows(), capacity);
  // Reading the oldest entry makes it the most recently used, so the next oldest goes.
  EXPECT_EQ(await(cache.get("w0", "de", "en")), json({{"i", 0}}));
  // Entry 2001 makes excess 1. The read restamped w0, so w1 is now the oldest and is the one
  // deleted.
  await(cache.set("w" + std::to_string(capacity), "de", "en", json{{"i", capacity}}));
  EXPECT_EQ(rows(), capacity);
  EXPECT_TRUE(await(cache.get("w0", "de", "en")).has_value());
  EXPECT_EQ(await(cache.get("w1", "de", "en")), std::nullopt);
  EXPECT_TRUE(await(cache.get("w2", "de", "en")).has_value());
  EXPECT_TRUE(await(cache.get("w" + std::to_string(capacity), "de", "en")).has_value());
}

TEST_F(DictCacheTest, LastUseStampsFollowTheOrderOfUse) {
  // Many uses inside one millisecond must still be ordered.
  for (const char* w : {"a", "b", "c"}) await(cache.set(w, "de", "en", json::object()));
  (void)await(cache.get("a", "de", "en"));
  // After sets of a, b and c, the read gives a a stamp above c's, so the order is b, c, a even if
  // all four calls fall within one millisecond.
  auto order = await(host->queryAll("SELECT cache_key FROM dict_cache ORDER BY accessed_at"));
  std::vector<std::string> keys;
  for (const auto& row : order) keys.push_back(row.text("cache_key"));
  EXPECT_EQ(keys, (std::vector<std::string>{"de:b:en", "de:c:en", "de:a:en"}));
}

// Writes a broken data_json behind the cache's back; get must then report an error rather than a
// miss.
TEST_F(DictCacheTest, UnreadableStoredEntryIsAnError) {
  await(cache.set("Haus", "de", "en", json::object()));
  await(host->exec("UPDATE dict_cache SET data_json = '{broken'"));
  EXPECT_FALSE(runBlocking(cache.get("haus", "de", "en")).ok());
}

// A new host on the same file still finds the entry, and the lower-case lookup matches the key
// stored for "Wort".
TEST(DictCache, SurvivesReopening) {
  TestDir dir;
  {
    SqliteDictCache cache(std::make_shared<SqliteHost>(dir.path() / "orlavin.db"));
    await(cache.set("Wort", "de", "en", json{{"meaning", "word"}}));
  }
  SqliteDictCache reopened(std::make_shared<SqliteHost>(dir.path() / "orlavin.db"));
  EXPECT_EQ(await(reopened.get("wort", "de", "en")), json({{"meaning", "word"}}));
}

}  // namespace
}  // namespace orlavin
