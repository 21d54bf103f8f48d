/*
 * Stores and loads a serialised full-text index through the shared SqliteHost. read runs one query
 * and folds its rows back into a SerializedSearchIndex. write deletes and reinserts every section
 * of one (hash, version) pair inside a single host transaction. Both log a summary built by
 * logContext.
 */
#include "core/store/search_index_store.h"

#include <chrono>

#include "core/store/context_log.h"

namespace orlavin {

namespace {

// Wall-clock milliseconds since the epoch, used for the created_at column.
std::int64_t nowMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Only the number of sections is logged, not their text, next to the hash, version and sentence
// count.
nlohmann::json logContext(const std::string& contentHash, int version, const SerializedSearchIndex& index) {
  return {{"contentHash", contentHash},
          {"version", version},
          {"sections", index.sections.size()},
          {"sentenceCount", index.sentenceCount}};
}

}  // namespace

asio::awaitable<Result<std::optional<SerializedSearchIndex>>> SqliteSearchIndexStore::read(std::string contentHash,
                                                                                           int version) {
  std::string sql =
      "SELECT section_key, section_data, language, sentence_count FROM search_index_blobs "
      "WHERE content_hash = ? AND version = ?";
  auto op = host_->queryAll(std::move(sql), {contentHash, std::int64_t{version}});
  auto rows = co_await std::move(op);
  if (!rows.ok()) co_return rows.takeError();
  // No rows means nothing is stored for this exact hash and version; that is a successful empty
  // result, not an error.
  if (rows->empty()) co_return std::optional<SerializedSearchIndex>();
  SerializedSearchIndex index;
  // Every row of one index carries the same language and sentence count.
  index.language = rows->front().text("language");
  index.sentenceCount = static_cast<int>(rows->front().integer("sentence_count"));
  // Each write inserts one row per key of a std::map, so every key arrives once and the rows map
  // back one to one.
  for (const auto& row : *rows) index.sections.emplace(row.text("section_key"), row.text("section_data"));
  store::logWithContext(log::Level::Info, "[searchIndexStore] read hit", logContext(contentHash, version, index));
  co_return std::optional<SerializedSearchIndex>(std::move(index));
}

asio::awaitable<Result<void>> SqliteSearchIndexStore::write(std::string contentHash, int version,
                                                            SerializedSearchIndex index) {
  // Built before the index is moved into the transaction lambda, which would leave it empty here.
  auto context = logContext(contentHash, version, index);
  auto op = host_->transaction(
      [contentHash = std::move(contentHash), version, index = std::move(index)](SqliteRunner& r) -> Result<void> {
        // Deleting first makes the write a full replacement: 7 sections rewritten as 5 leave 5
        // rows. Other versions of the same hash are untouched.
        ORLAVIN_TRY_VOID(r.run("DELETE FROM search_index_blobs WHERE content_hash = ? AND version = ?",
                               {contentHash, std::int64_t{version}}));
        // Taken once, so every row of one write shares the same created_at.
        const std::int64_t createdAt = nowMillis();
        // An index with no sections inserts no rows, so a later read of it reports no index at
        // all. Language and sentence count repeat on each row for read to take from the first.
        for (const auto& [key, data] : index.sections) {
          ORLAVIN_TRY_VOID(
              r.run("INSERT INTO search_index_blobs (content_hash, version, section_key, section_data, language, "
                    "sentence_count, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
                    {contentHash, std::int64_t{version}, key, data, index.language, std::int64_t{index.sentenceCount},
                     createdAt}));
        }
        return success();
      });
  auto written = co_await std::move(op);
  // Logged only on success; a failed transaction's Result is returned unlogged.
  if (written.ok()) store::logWithContext(log::Level::Info, "[searchIndexStore] write", context);
  co_return written;
}

}  // namespace orlavin
