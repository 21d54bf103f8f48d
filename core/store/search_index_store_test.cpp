/*
 * Tests the SQLite search-index store and the registration of storage providers, each against a
 * fresh database file in a temporary folder. Results are unwrapped with the await helper from
 * store_test_support.
 */
#include "core/store/search_index_store.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/registry/service_registry.h"
#include "core/store/storage_providers.h"
#include "core/store/store_test_support.h"

namespace orlavin {
namespace {

using testing::await;

// Builds keys forward:0 to forward:N-1, each with small distinct text. For example indexWith(2,
// ...) has the keys forward:0 and forward:1, so indexes with different section counts compare
// unequal.
SerializedSearchIndex indexWith(int sections, std::string language, int sentenceCount) {
  SerializedSearchIndex index{{}, std::move(language), sentenceCount};
  for (int i = 0; i < sections; ++i)
    index.sections["forward:" + std::to_string(i)] = "{\"s\":" + std::to_string(i) + "}";
  return index;
}

class SearchIndexStoreTest : public ::testing::Test {
 protected:
  TestDir dir;
  std::shared_ptr<SqliteHost> host = std::make_shared<SqliteHost>(dir.path() / "orlavin.db");
  SqliteSearchIndexStore store{host};

  // Counts rows in the table directly, bypassing read, so that stale sections left by a rewrite
  // would show up.
  std::int64_t rowsOf(const std::string& hash, int version) {
    return await(host->queryAll("SELECT count(*) AS n FROM search_index_blobs WHERE content_hash = ? AND version = ?",
                                {hash, std::int64_t{version}}))
        .at(0)
        .integer("n");
  }
};

TEST_F(SearchIndexStoreTest, WriteReplacesOnlyThatVersion) {
  testing::LogCapture logs;
  // Version 3 first gets 7 sections and version 2 gets 2; then version 3 is rewritten with 5.
  await(store.write("h", 3, indexWith(7, "de", 120)));
  await(store.write("h", 2, indexWith(2, "de", 100)));
  const auto smaller = indexWith(5, "en", 90);
  await(store.write("h", 3, smaller));

  // Exactly 5 rows for version 3 means none of the 7 earlier sections survived.
  EXPECT_EQ(rowsOf("h", 3), 5);
  EXPECT_EQ(await(store.read("h", 3)), smaller);
  EXPECT_EQ(await(store.read("h", 2)), indexWith(2, "de", 100));
  EXPECT_EQ(await(store.read("h", 4)), std::nullopt);
  EXPECT_EQ(await(store.read("other", 3)), std::nullopt);

  // nlohmann::json orders object keys alphabetically, hence version last; back() is the latest
  // write, the one with 5 sections.
  EXPECT_EQ(logs.matching("[searchIndexStore] write").back(),
            R"([searchIndexStore] write | [{"contentHash":"h","sections":5,"sentenceCount":90,"version":3}])");
  // front() is the first read hit, the read of version 3 above.
  EXPECT_EQ(logs.matching("[searchIndexStore] read hit").front(),
            R"([searchIndexStore] read hit | [{"contentHash":"h","sections":5,"sentenceCount":90,"version":3}])");
}

// Data written through one host must be readable after that host is destroyed and a new one opens
// the same file.
TEST(SearchIndexStore, SurvivesReopening) {
  TestDir dir;
  const auto index = indexWith(3, "fr", 12);
  {
    SqliteSearchIndexStore store(std::make_shared<SqliteHost>(dir.path() / "orlavin.db"));
    await(store.write("h", 1, index));
  }
  SqliteSearchIndexStore reopened(std::make_shared<SqliteHost>(dir.path() / "orlavin.db"));
  EXPECT_EQ(await(reopened.read("h", 1)), index);
}

TEST(StorageProviders, RegistersSentenceStoreAndDictCacheOverOneDatabase) {
  TestDir dir;
  auto stores = makeLocalStores(dir.path() / "data" / "orlavin.db");
  ServiceRegistry registry;
  registerStorageProviders(registry, stores);
  EXPECT_EQ(registry.getSentenceStore().get(), stores.sentenceStore.get());
  EXPECT_EQ(registry.getDictCache().get(), stores.dictCache.get());
  // Only the sentence store and the dictionary cache are registered, so asking for the search
  // service throws.
  EXPECT_THROW((void)registry.getSearchService().get(), RegistryError);
  // Nothing is opened until a store is used.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "data" / "orlavin.db"));
  // The first use of a store triggers the lazy open, which creates the data folder and the file.
  await(registry.getDictCache()->set("a", "de", "en", nlohmann::json::object()));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "data" / "orlavin.db"));
}

}  // namespace
}  // namespace orlavin
