#pragma once
// The local stores over one database file, and their registration in the service registry.

#include <filesystem>
#include <memory>

#include "core/registry/service_registry.h"
#include "core/store/dict_cache.h"
#include "core/store/search_index_store.h"
#include "core/store/sentence_store.h"
#include "core/store/sqlite_host.h"

namespace orlavin {

struct LocalStores {
  std::shared_ptr<SqliteHost> host;
  std::shared_ptr<SqliteSentenceStore> sentenceStore;
  std::shared_ptr<SqliteSearchIndexStore> searchIndexStore;  // handed to the search service
  std::shared_ptr<SqliteDictCache> dictCache;
};

// Creates the host for `databaseFile` (the application passes <data dir>/orlavin.db) and the
// stores over it. Nothing is opened until the first operation.
LocalStores makeLocalStores(std::filesystem::path databaseFile);

// Fills the storage-provider slots `sentenceStore` and `dictCache`. The `searchService` slot is
// left empty for the search service, which registers itself over `stores.searchIndexStore`.
void registerStorageProviders(ServiceRegistry& registry, const LocalStores& stores);

}  // namespace orlavin
