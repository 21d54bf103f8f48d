#pragma once
// The sentence store on the tables sentences_real and sentence_meta. Keyed by content hash,
// not by book: two books with the same text share one stored result.

#include <memory>

#include "core/registry/ports.h"
#include "core/store/sqlite_host.h"

namespace orlavin {

class SqliteSentenceStore final : public SentenceStore {
 public:
  explicit SqliteSentenceStore(std::shared_ptr<SqliteHost> host) : host_(std::move(host)) {}

  asio::awaitable<Result<void>> commit(std::string contentHash, std::vector<CachedSentence> sentences,
                                       LayoutKey layoutKey, int sanitizerVersion, int paginationVersion) override;
  asio::awaitable<Result<std::optional<RealMeta>>> getRealMeta(std::string contentHash) override;
  asio::awaitable<Result<std::vector<CachedSentence>>> getRealAll(std::string contentHash) override;
  asio::awaitable<Result<std::vector<CachedSentence>>> getRealByPage(std::string contentHash, int pageNumber) override;
  asio::awaitable<Result<std::optional<CachedSentence>>> getRealSentence(std::string contentHash,
                                                                         int sentenceIdx) override;
  asio::awaitable<Result<std::vector<PageBoundary>>> getPageBoundaries(std::string contentHash) override;
  asio::awaitable<Result<void>> deleteAll(std::string contentHash) override;

 private:
  std::shared_ptr<SqliteHost> host_;
};

}  // namespace orlavin
