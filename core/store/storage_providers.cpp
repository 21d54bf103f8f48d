/*
 * makeLocalStores builds one SqliteHost and three stores that share it, so all their SQL goes
 * through the host's single queue. registerStorageProviders hands two of those stores to the
 * registry.
 */
#include "core/store/storage_providers.h"

namespace orlavin {

LocalStores makeLocalStores(std::filesystem::path databaseFile) {
  LocalStores stores;
  stores.host = std::make_shared<SqliteHost>(std::move(databaseFile));
  stores.sentenceStore = std::make_shared<SqliteSentenceStore>(stores.host);
  stores.searchIndexStore = std::make_shared<SqliteSearchIndexStore>(stores.host);
  stores.dictCache = std::make_shared<SqliteDictCache>(stores.host);
  return stores;
}

void registerStorageProviders(ServiceRegistry& registry, const LocalStores& stores) {
  StorageProviders providers;
  providers.sentenceStore = stores.sentenceStore;
  providers.dictCache = stores.dictCache;
  registry.setStorageProviders(std::move(providers));
}

}  // namespace orlavin
