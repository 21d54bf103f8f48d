#pragma once
// Persistence of the full-text index of a book text: one row per serialised index section,
// keyed by (content hash, index format version, section key), in search_index_blobs.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>

#include "core/base/result.h"
#include "core/store/sqlite_host.h"

namespace orlavin {

struct SerializedSearchIndex {
  std::map<std::string, std::string> sections;  // section key → the section's serialised text
  std::string language;
  int sentenceCount = 0;
  bool operator==(const SerializedSearchIndex&) const = default;
};

class SearchIndexStore {
 public:
  virtual ~SearchIndexStore() = default;
  // The index stored for exactly this hash and version, or nothing.
  virtual asio::awaitable<Result<std::optional<SerializedSearchIndex>>> read(std::string contentHash, int version) = 0;
  // Replaces the index of this hash and version in one transaction; other versions stay.
  virtual asio::awaitable<Result<void>> write(std::string contentHash, int version, SerializedSearchIndex index) = 0;
};

class SqliteSearchIndexStore final : public SearchIndexStore {
 public:
  explicit SqliteSearchIndexStore(std::shared_ptr<SqliteHost> host) : host_(std::move(host)) {}

  asio::awaitable<Result<std::optional<SerializedSearchIndex>>> read(std::string contentHash, int version) override;
  asio::awaitable<Result<void>> write(std::string contentHash, int version, SerializedSearchIndex index) override;

 private:
  std::shared_ptr<SqliteHost> host_;
};

}  // namespace orlavin
