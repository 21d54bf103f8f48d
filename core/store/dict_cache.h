#pragma once
// The dictionary cache on the table dict_cache: look-up results as JSON under the key
// "«language»:«word in lower case»:«targetLang»", each row stamped with its last use.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/registry/ports.h"
#include "core/store/sqlite_host.h"

namespace orlavin {

class SqliteDictCache final : public DictCache {
 public:
  static constexpr std::size_t kCapacity = 2000;

  explicit SqliteDictCache(std::shared_ptr<SqliteHost> host) : host_(std::move(host)) {}

  static std::string cacheKey(std::string_view word, std::string_view language, std::string_view targetLang);

  asio::awaitable<Result<std::optional<nlohmann::json>>> get(std::string word, std::string language,
                                                             std::string targetLang) override;
  asio::awaitable<Result<void>> set(std::string word, std::string language, std::string targetLang,
                                    nlohmann::json result) override;
  asio::awaitable<Result<void>> clear() override;

 private:
  std::shared_ptr<SqliteHost> host_;
};

}  // namespace orlavin
