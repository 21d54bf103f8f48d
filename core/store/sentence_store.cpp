/*
 * Maps SentenceStore's cached sentences onto sentences_real (one row per hash and sentence index)
 * and their layout metadata onto sentence_meta (one row per hash). commit replaces both for a hash
 * inside one transaction. The sentence readers decode rows to CachedSentence inside a transaction
 * lambda. getRealMeta and getPageBoundaries run plain queries and build their results after the
 * await. Text is converted between UTF-16 and UTF-8 here.
 */
#include "core/store/sentence_store.h"

#include <algorithm>

#include "core/store/display_map_codec.h"
#include "core/store/unicode_text.h"

namespace orlavin {

namespace {

using CachedSentence = SentenceStore::CachedSentence;

// Shared by every sentence SELECT and by the INSERT in commit; the order must match the order of
// commit's bound parameters.
constexpr const char* kSentenceColumns =
    "content_hash, sentence_idx, paragraph_idx, is_chapter_heading, raw_start, raw_text, display_start, "
    "display_text, display_to_raw, page_number";

// For example selectSentences("content_hash = ?") yields SELECT with these columns FROM
// sentences_real WHERE content_hash = ? ORDER BY sentence_idx. A non-empty indexedBy adds SQLite's
// INDEXED BY clause, which makes the statement fail if that index cannot be used.
std::string selectSentences(std::string_view where, std::string_view indexedBy = {}) {
  std::string sql = std::string("SELECT ") + kSentenceColumns + " FROM sentences_real";
  if (!indexedBy.empty()) sql += " INDEXED BY " + std::string(indexedBy);
  return sql + " WHERE " + std::string(where) + " ORDER BY sentence_idx";
}

// Narrows stored 64-bit integers back to the int fields that commit wrote them from.
int asInt(std::int64_t value) { return static_cast<int>(value); }

// A display_to_raw cell that decodeDisplayMap rejects turns the whole sentence into an error
// naming its index, rather than an empty map.
Result<CachedSentence> sentenceFromRow(const SqlRow& row) {
  CachedSentence s;
  s.contentHash = row.text("content_hash");
  s.sentenceIdx = asInt(row.integer("sentence_idx"));
  s.paragraphIdx = asInt(row.integer("paragraph_idx"));
  s.isChapterHeading = row.integer("is_chapter_heading") != 0;
  s.rawStart = asInt(row.integer("raw_start"));
  s.rawText = store::toUtf16(row.text("raw_text"));
  s.displayStart = asInt(row.integer("display_start"));
  s.displayText = store::toUtf16(row.text("display_text"));
  s.pageNumber = asInt(row.integer("page_number"));
  auto map = store::decodeDisplayMap(row.text("display_to_raw"));
  if (!map) {
    return Error::of("stored sentence " + std::to_string(s.sentenceIdx) + " has a malformed display-to-raw map");
  }
  s.displayToRaw = std::move(*map);
  return s;
}

// Stops at the first row that fails, so one bad row fails the whole list.
Result<std::vector<CachedSentence>> sentencesFromRows(const SqlRows& rows) {
  std::vector<CachedSentence> out;
  out.reserve(rows.size());
  for (const auto& row : rows) {
    ORLAVIN_TRY(auto s, sentenceFromRow(row));
    out.push_back(std::move(s));
  }
  return out;
}

// Removes sentences before the meta row. commit calls it inside its own transaction, and deleteAll
// wraps it in one.
Result<void> deleteHash(SqliteRunner& r, const std::string& contentHash) {
  ORLAVIN_TRY_VOID(r.run("DELETE FROM sentences_real WHERE content_hash = ?", {contentHash}));
  return r.run("DELETE FROM sentence_meta WHERE content_hash = ?", {contentHash});
}

}  // namespace

asio::awaitable<Result<void>> SqliteSentenceStore::commit(std::string contentHash,
                                                          std::vector<CachedSentence> sentences, LayoutKey layoutKey,
                                                          int sanitizerVersion, int paginationVersion) {
  auto op = host_->transaction([contentHash = std::move(contentHash), sentences = std::move(sentences),
                                layoutKey = std::move(layoutKey), sanitizerVersion,
                                paginationVersion](SqliteRunner& r) -> Result<void> {
    // Clearing in the same transaction means 30 old sentences replaced by 8 leave 8. A failed
    // insert rolls back to the previous rows and meta.
    ORLAVIN_TRY_VOID(deleteHash(r, contentHash));
    // Stays 0 for an empty commit, which still writes a meta row.
    int totalPages = 0;
    SqlParams params;
    for (const auto& s : sentences) {
      // Insert-or-replace: of two sentences with the same index the later one stays.
      params.assign({contentHash, std::int64_t{s.sentenceIdx}, std::int64_t{s.paragraphIdx},
                     std::int64_t{s.isChapterHeading ? 1 : 0}, std::int64_t{s.rawStart}, store::toUtf8(s.rawText),
                     std::int64_t{s.displayStart}, store::toUtf8(s.displayText),
                     store::encodeDisplayMap(s.displayToRaw), std::int64_t{s.pageNumber}});
      ORLAVIN_TRY_VOID(r.run(std::string("INSERT OR REPLACE INTO sentences_real (") + kSentenceColumns +
                                 ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                             params));
      // Maximum, not last: sentences on pages 1, 2, 1 give 2.
      totalPages = std::max(totalPages, s.pageNumber);
    }
    // Records the layout and both versions next to the page count; getRealMeta reads them back.
    return r.run(
        "INSERT OR REPLACE INTO sentence_meta (content_hash, total_pages, font_size, page_width, page_height, "
        "sanitizer_version, pagination_version, font_family, typography) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {contentHash, std::int64_t{totalPages}, layoutKey.fontSize, layoutKey.pageWidth, layoutKey.pageHeight,
         std::int64_t{sanitizerVersion}, std::int64_t{paginationVersion}, layoutKey.fontFamily, layoutKey.typography});
  });
  co_return co_await std::move(op);
}

asio::awaitable<Result<std::optional<SentenceStore::RealMeta>>> SqliteSentenceStore::getRealMeta(
    std::string contentHash) {
  std::string sql =
      "SELECT content_hash, total_pages, font_size, page_width, page_height, sanitizer_version, pagination_version, "
      "font_family, typography FROM sentence_meta WHERE content_hash = ?";
  auto op = host_->queryAll(std::move(sql), {std::move(contentHash)});
  auto rows = co_await std::move(op);
  if (!rows.ok()) co_return rows.takeError();
  // No meta row means nothing was committed for this hash, or it was deleted.
  if (rows->empty()) co_return std::optional<RealMeta>();
  const SqlRow& row = rows->front();
  RealMeta meta;
  meta.contentHash = row.text("content_hash");
  meta.totalPages = asInt(row.integer("total_pages"));
  meta.layoutKey = {row.real("font_size"), row.real("page_width"), row.real("page_height"), row.text("font_family"),
                    row.text("typography")};
  meta.sanitizerVersion = asInt(row.integer("sanitizer_version"));
  meta.paginationVersion = asInt(row.integer("pagination_version"));
  co_return std::optional<RealMeta>(std::move(meta));
}

// Reads decode their rows inside a (read) transaction so that the decoding runs on the
// database thread, not on the caller's loop.

asio::awaitable<Result<std::vector<SentenceStore::CachedSentence>>> SqliteSentenceStore::getRealAll(
    std::string contentHash) {
  auto op = host_->transaction(
      [contentHash = std::move(contentHash)](SqliteRunner& r) -> Result<std::vector<CachedSentence>> {
        // Returned in sentence_idx order, whatever order the sentences were committed in.
        ORLAVIN_TRY(auto rows, r.queryAll(selectSentences("content_hash = ?"), {contentHash}));
        return sentencesFromRows(rows);
      });
  co_return co_await std::move(op);
}

asio::awaitable<Result<std::vector<SentenceStore::CachedSentence>>> SqliteSentenceStore::getRealByPage(
    std::string contentHash, int pageNumber) {
  // Only the page's rows are read, through the page index. Left to itself the planner prefers
  // the primary key, which saves sorting a page but walks every sentence of the book.
  auto op = host_->transaction(
      [contentHash = std::move(contentHash), pageNumber](SqliteRunner& r) -> Result<std::vector<CachedSentence>> {
        // With pages 1: 0–3 and 2: 4–7, page 2 returns sentences 4 to 7. A page with no rows gives
        // an empty list, not an error.
        ORLAVIN_TRY(auto rows,
                    r.queryAll(selectSentences("content_hash = ? AND page_number = ?", "idx_sentences_real_byPage"),
                               {contentHash, std::int64_t{pageNumber}}));
        return sentencesFromRows(rows);
      });
  co_return co_await std::move(op);
}

asio::awaitable<Result<std::optional<SentenceStore::CachedSentence>>> SqliteSentenceStore::getRealSentence(
    std::string contentHash, int sentenceIdx) {
  auto op = host_->transaction(
      [contentHash = std::move(contentHash), sentenceIdx](SqliteRunner& r) -> Result<std::optional<CachedSentence>> {
        ORLAVIN_TRY(auto rows, r.queryAll(selectSentences("content_hash = ? AND sentence_idx = ?"),
                                          {contentHash, std::int64_t{sentenceIdx}}));
        // A missing index is an empty optional. Only the selected row is decoded, so a malformed
        // map in another sentence does not affect this read.
        if (rows.empty()) return std::optional<CachedSentence>();
        ORLAVIN_TRY(auto sentence, sentenceFromRow(rows.front()));
        return std::optional<CachedSentence>(std::move(sentence));
      });
  co_return co_await std::move(op);
}

asio::awaitable<Result<std::vector<SentenceStore::PageBoundary>>> SqliteSentenceStore::getPageBoundaries(
    std::string contentHash) {
  // Pages are contiguous runs of sentences, so the smallest index and the smallest raw offset
  // of a page both belong to its first sentence.
  std::string sql =
      "SELECT page_number, MIN(sentence_idx) AS first_sentence_idx, MIN(raw_start) AS raw_start "
      "FROM sentences_real WHERE content_hash = ? GROUP BY page_number ORDER BY page_number";
  auto op = host_->queryAll(std::move(sql), {std::move(contentHash)});
  auto rows = co_await std::move(op);
  if (!rows.ok()) co_return rows.takeError();
  std::vector<PageBoundary> boundaries;
  boundaries.reserve(rows->size());
  // One entry per page that has rows. For 10 sentences at 4 per page this gives (1, 0), (2, 4),
  // (3, 8) with each page's raw start. An unknown hash gives an empty list.
  for (const auto& row : *rows) {
    boundaries.push_back(
        {asInt(row.integer("page_number")), asInt(row.integer("first_sentence_idx")), asInt(row.integer("raw_start"))});
  }
  co_return boundaries;
}

asio::awaitable<Result<void>> SqliteSentenceStore::deleteAll(std::string contentHash) {
  // Sentences and meta go together, so getRealAll and getRealMeta agree afterwards.
  auto op = host_->transaction(
      [contentHash = std::move(contentHash)](SqliteRunner& r) { return deleteHash(r, contentHash); });
  co_return co_await std::move(op);
}

}  // namespace orlavin
