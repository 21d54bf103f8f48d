#include "core/search/dual_search_engine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <unordered_set>

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include "core/base/json_text.h"
#include "core/log/log_facility.h"
#include "core/search/fts5_tokenizer.h"
#include "core/search/search_tokens.h"
#include "core/search/section_codec.h"
#include "core/text/text_chars.h"

namespace orlavin::search {

namespace {

constexpr std::string_view kForward = "forward";
constexpr std::string_view kTolerant = "tolerant";
// The tables FTS5 keeps for a contentless index; together they are the whole index.
constexpr std::array<std::string_view, 4> kShadowTables = {"config", "data", "docsize", "idx"};

Error sqliteError(sqlite3* db, std::string_view what) {
  return Error::of("[searchEngine] " + std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

Result<void> exec(sqlite3* db, const std::string& sql) {
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) return sqliteError(db, sql);
  return success();
}

struct Statement {
  sqlite3_stmt* stmt = nullptr;
  Statement() = default;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement() { sqlite3_finalize(stmt); }
};

Result<void> prepare(sqlite3* db, const std::string& sql, Statement& out) {
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &out.stmt, nullptr) != SQLITE_OK) return sqliteError(db, sql);
  return success();
}

// A query word as an FTS5 string, with "*" for a prefix query.
std::string phrase(const std::u16string& token, bool prefix) {
  std::string out = "\"";
  for (char c : text::toUtf8(token)) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  if (prefix) out += '*';
  return out;
}

std::string joinPhrases(const std::vector<std::u16string>& tokens, bool prefix, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (i > 0) out += separator;
    out += phrase(tokens[i], prefix);
  }
  return out;
}

// The ranking of the forward index: FTS5's own bm25 (k1 1.2, b 0.75, the same IDF per
// phrase and the same average length, computed in the same order), except that a sentence's
// length in tokens is read from `SentenceLengths` in memory rather than looked up in the
// index's docsize table for every matching row, which was most of the cost of ranking the
// thousands of sentences a common word matches. A length not known there is asked of FTS5.
constexpr const char* kRankFunction = "sentence_rank";
constexpr double kBm25K1 = 1.2;
constexpr double kBm25B = 0.75;

using SentenceLengths = std::vector<int>;  // by rowid; -1 when not known

struct RankQuery {
  std::vector<double> idf;
  double averageLength = 0;
};

int countRow(const Fts5ExtensionApi*, Fts5Context*, void* count) {
  ++*static_cast<sqlite3_int64*>(count);
  return SQLITE_OK;
}

int rankQuery(const Fts5ExtensionApi* api, Fts5Context* fts, RankQuery*& out) {
  out = static_cast<RankQuery*>(api->xGetAuxdata(fts, 0));
  if (out) return SQLITE_OK;
  auto query = std::make_unique<RankQuery>();
  sqlite3_int64 rows = 0;
  sqlite3_int64 tokens = 0;
  int rc = api->xRowCount(fts, &rows);
  if (rc == SQLITE_OK) rc = api->xColumnTotalSize(fts, -1, &tokens);
  if (rc == SQLITE_OK) query->averageLength = static_cast<double>(tokens) / static_cast<double>(rows);
  const int phrases = api->xPhraseCount(fts);
  for (int i = 0; rc == SQLITE_OK && i < phrases; ++i) {
    sqlite3_int64 hits = 0;
    rc = api->xQueryPhrase(fts, i, &hits, countRow);
    double idf = std::log((static_cast<double>(rows) - static_cast<double>(hits) + 0.5) /
                          (static_cast<double>(hits) + 0.5));
    if (idf <= 0.0) idf = 1e-6;
    query->idf.push_back(idf);
  }
  if (rc != SQLITE_OK) return rc;
  rc = api->xSetAuxdata(fts, query.get(), [](void* p) { delete static_cast<RankQuery*>(p); });
  if (rc != SQLITE_OK) return rc;  // xSetAuxdata has freed it
  out = query.release();
  return SQLITE_OK;
}

void sentenceRank(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* ctx, int, sqlite3_value**) {
  RankQuery* query = nullptr;
  int rc = rankQuery(api, fts, query);
  double length = 0;
  if (rc == SQLITE_OK) {
    const auto* lengths = static_cast<const SentenceLengths*>(api->xUserData(fts));
    const sqlite3_int64 rowid = api->xRowid(fts);
    if (lengths && rowid >= 0 && rowid < static_cast<sqlite3_int64>(lengths->size()) &&
        (*lengths)[static_cast<std::size_t>(rowid)] >= 0) {
      length = (*lengths)[static_cast<std::size_t>(rowid)];
    } else {
      int tokens = 0;
      rc = api->xColumnSize(fts, -1, &tokens);
      length = tokens;
    }
  }
  double score = 0.0;
  for (std::size_t i = 0; rc == SQLITE_OK && i < query->idf.size(); ++i) {
    Fts5PhraseIter it;
    int column = 0;
    int offset = 0;
    double frequency = 0;
    rc = api->xPhraseFirst(fts, static_cast<int>(i), &it, &column, &offset);
    for (; rc == SQLITE_OK && column >= 0; api->xPhraseNext(fts, &it, &column, &offset)) frequency += 1.0;
    score += query->idf[i] * ((frequency * (kBm25K1 + 1.0)) /
                              (frequency + kBm25K1 * (1 - kBm25B + kBm25B * length / query->averageLength)));
  }
  if (rc != SQLITE_OK) {
    sqlite3_result_error_code(ctx, rc);
    return;
  }
  sqlite3_result_double(ctx, -1.0 * score);
}

bool registerRank(sqlite3* db, SentenceLengths* lengths) {
  fts5_api* api = fts5ApiOf(db);
  return api && api->xCreateFunction(api, kRankFunction, lengths, &sentenceRank, nullptr) == SQLITE_OK;
}

// A docsize record holds one varint per column; the index has one column.
int firstVarint(const std::string& bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < bytes.size() && i < 9; ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (i == 8) return static_cast<int>((value << 8) | b);
    value = (value << 7) | (b & 0x7F);
    if (!(b & 0x80)) return value > 1'000'000 ? -1 : static_cast<int>(value);
  }
  return -1;
}

}  // namespace

struct DualSearchEngine::Index {
  std::string name;
  sqlite3* db = nullptr;
  sqlite3_stmt* insert = nullptr;
  bool inTransaction = false;
  SentenceLengths lengths;  // what the rank function reads; kept by finishBuild and import

  ~Index() {
    sqlite3_finalize(insert);
    sqlite3_close_v2(db);
  }

  // A new in-memory connection with the tokenizer registered.
  static Result<std::unique_ptr<Index>> open(std::string_view name, const std::string& language) {
    auto index = std::make_unique<Index>();
    index->name = std::string(name);
    if (sqlite3_open_v2(":memory:", &index->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
      return sqliteError(index->db, "open");
    }
    if (!registerSearchTokenizer(index->db, language) || !registerRank(index->db, &index->lengths)) {
      return Error::of("[searchEngine] FTS5 is not available");
    }
    return index;
  }

  void setLength(sqlite3_int64 rowid, int length) {
    if (rowid < 0 || rowid > 100'000'000) return;
    const auto at = static_cast<std::size_t>(rowid);
    if (at >= lengths.size()) lengths.resize(at + 1, -1);
    lengths[at] = length;
  }

  // Every sentence's length as the docsize table holds it.
  Result<void> readLengths() {
    lengths.clear();
    Statement select;
    ORLAVIN_TRY_VOID(prepare(db, "SELECT id, sz FROM " + name + "_docsize", select));
    int rc;
    while ((rc = sqlite3_step(select.stmt)) == SQLITE_ROW) {
      const auto* blob = static_cast<const char*>(sqlite3_column_blob(select.stmt, 1));
      setLength(sqlite3_column_int64(select.stmt, 0),
                firstVarint(std::string(blob ? blob : "", static_cast<std::size_t>(sqlite3_column_bytes(select.stmt, 1)))));
    }
    if (rc != SQLITE_DONE) return sqliteError(db, "read sentence lengths");
    return success();
  }

  Result<void> createTable() {
    // Both indexes keep no copy of the text (content=''): results are built from the kept
    // sentences. Short prefix queries are served by prefix indexes of 2 and 3 characters.
    // The tolerant index is asked only for single words, never for phrases or nearness, so
    // it keeps no token positions (detail=none), which makes it several times smaller.
    std::string sql = "CREATE VIRTUAL TABLE " + name + " USING fts5(body, content='', tokenize='orlavin " + name + "'";
    sql += name == kForward ? ", prefix='2 3'" : ", detail=none";
    sql += ")";
    return exec(db, sql);
  }

  // Shadow tables are writable only for the import; searching connections are defensive.
  Result<void> lockDown() {
    if (sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr) != SQLITE_OK) {
      return sqliteError(db, "defensive mode");
    }
    return success();
  }

  Result<void> prepareInsert() {
    const std::string sql = "INSERT INTO " + name + "(rowid, body) VALUES (?1, ?2)";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &insert, nullptr) != SQLITE_OK) return sqliteError(db, sql);
    return success();
  }

  Result<void> add(long long rowid, const std::string& body) {
    if (rowid >= 0 && static_cast<std::size_t>(rowid) < lengths.size()) lengths[static_cast<std::size_t>(rowid)] = -1;
    if (!inTransaction) {
      ORLAVIN_TRY_VOID(exec(db, "BEGIN"));
      inTransaction = true;
    }
    sqlite3_bind_int64(insert, 1, rowid);
    sqlite3_bind_text64(insert, 2, body.data(), body.size(), SQLITE_STATIC, SQLITE_UTF8);
    const int rc = sqlite3_step(insert);
    sqlite3_reset(insert);
    sqlite3_clear_bindings(insert);
    if (rc != SQLITE_DONE) return sqliteError(db, "index a sentence");
    return success();
  }

  Result<void> commit() {
    if (!inTransaction) return success();
    inTransaction = false;
    return exec(db, "COMMIT");
  }
};

std::vector<long long> mergeUniqByOrder(const std::vector<long long>& primary, const std::vector<long long>& fallback,
                                        int limit) {
  std::vector<long long> out;
  std::unordered_set<long long> seen;
  for (const auto* list : {&primary, &fallback}) {
    for (long long id : *list) {
      if (static_cast<int>(out.size()) >= limit) return out;
      if (seen.insert(id).second) out.push_back(id);
    }
  }
  return out;
}

DualSearchEngine::DualSearchEngine(std::string language) : language_(std::move(language)), queryWords_(language_) {}
DualSearchEngine::~DualSearchEngine() = default;

Result<std::unique_ptr<DualSearchEngine>> DualSearchEngine::create(std::string language) {
  std::unique_ptr<DualSearchEngine> engine(new DualSearchEngine(std::move(language)));
  for (auto [name, slot] : {std::pair{kForward, &engine->forward_}, std::pair{kTolerant, &engine->tolerant_}}) {
    ORLAVIN_TRY(auto index, Index::open(name, engine->language_));
    ORLAVIN_TRY_VOID(index->createTable());
    ORLAVIN_TRY_VOID(index->lockDown());
    ORLAVIN_TRY_VOID(index->prepareInsert());
    *slot = std::move(index);
  }
  return engine;
}

Result<void> DualSearchEngine::add(const text::CachedSentence& s) {
  const std::string body = text::toUtf8(s.displayText);
  ORLAVIN_TRY_VOID(forward_->add(s.sentenceIdx, body));
  ORLAVIN_TRY_VOID(tolerant_->add(s.sentenceIdx, body));
  hydrateSentence(s);
  return success();
}

void DualSearchEngine::hydrateSentence(const text::CachedSentence& s) {
  sentences_[s.sentenceIdx] = Kept{s.rawStart, s.pageNumber, s.displayText};
}

Result<void> DualSearchEngine::flush() {
  ORLAVIN_TRY_VOID(forward_->commit());
  return tolerant_->commit();
}

Result<void> DualSearchEngine::finishBuild() {
  ORLAVIN_TRY_VOID(flush());
  for (Index* index : {forward_.get(), tolerant_.get()}) {
    ORLAVIN_TRY_VOID(exec(index->db, "INSERT INTO " + index->name + "(" + index->name + ") VALUES ('optimize')"));
  }
  return forward_->readLengths();
}

Result<SearchSections> DualSearchEngine::exportSections() {
  ORLAVIN_TRY_VOID(flush());
  SearchSections sections;
  for (Index* index : {forward_.get(), tolerant_.get()}) {
    for (std::string_view table : kShadowTables) {
      Statement select;
      ORLAVIN_TRY_VOID(prepare(index->db, "SELECT * FROM " + index->name + "_" + std::string(table), select));
      std::string text;
      int rc;
      while ((rc = sqlite3_step(select.stmt)) == SQLITE_ROW) appendRow(text, select.stmt);
      if (rc != SQLITE_DONE) return sqliteError(index->db, "export");
      sections.emplace(index->name + ":" + std::string(table), std::move(text));
    }
  }
  return sections;
}

Result<void> DualSearchEngine::importSections(const SearchSections& sections) {
  for (const auto& [key, value] : sections) {
    (void)value;
    for (std::string_view prefix : {kForward, kTolerant}) {
      if (key.size() > prefix.size() && key.starts_with(prefix) && key[prefix.size()] == ':') {
        const std::string_view table = std::string_view(key).substr(prefix.size() + 1);
        if (std::find(kShadowTables.begin(), kShadowTables.end(), table) == kShadowTables.end()) {
          return Error::of("[searchEngine] unknown index section \"" + key + "\"");
        }
      }
    }
  }
  ORLAVIN_TRY(auto forward, importIndex(kForward, language_, sections));
  ORLAVIN_TRY(auto tolerant, importIndex(kTolerant, language_, sections));
  forward_ = std::move(forward);
  tolerant_ = std::move(tolerant);
  return success();
}

// The rows of one index are written into a new index's tables on a scratch connection, then
// moved as a database image into a fresh connection: FTS5 caches an index's structure per
// connection, so the index must first be read by a connection that never saw it empty.
Result<std::unique_ptr<DualSearchEngine::Index>> DualSearchEngine::importIndex(std::string_view name,
                                                                               const std::string& language,
                                                                               const SearchSections& sections) {
  ORLAVIN_TRY(auto scratch, Index::open(name, language));
  ORLAVIN_TRY_VOID(scratch->createTable());
  ORLAVIN_TRY_VOID(exec(scratch->db, "BEGIN"));
  std::vector<std::pair<std::int64_t, int>> lengths;  // of the forward index's sentences
  for (std::string_view table : kShadowTables) {
    const std::string key = std::string(name) + ":" + std::string(table);
    auto found = sections.find(key);
    if (found == sections.end()) return Error::of("[searchEngine] missing index section \"" + key + "\"");
    auto rows = decodeRows(found->second);
    if (!rows) return Error::of("[searchEngine] section \"" + key + "\": " + rows.error().message);
    const std::string tableName = std::string(name) + "_" + std::string(table);
    ORLAVIN_TRY_VOID(exec(scratch->db, "DELETE FROM " + tableName));
    Statement columns;
    ORLAVIN_TRY_VOID(prepare(scratch->db, "SELECT * FROM " + tableName, columns));
    const int columnCount = sqlite3_column_count(columns.stmt);
    std::string sql = "INSERT INTO " + tableName + " VALUES (";
    for (int c = 0; c < columnCount; ++c) sql += c == 0 ? "?" : ", ?";
    sql += ")";
    Statement insert;
    ORLAVIN_TRY_VOID(prepare(scratch->db, sql, insert));
    const bool docsize = name == kForward && table == "docsize";
    int line = 0;
    for (const SqlRow& row : *rows) {
      ++line;
      if (static_cast<int>(row.size()) != columnCount) {
        return Error::of("[searchEngine] section \"" + key + "\": line " + std::to_string(line) + " has " +
                         std::to_string(row.size()) + " fields, expected " + std::to_string(columnCount));
      }
      if (docsize && columnCount == 2) {
        const auto* id = std::get_if<std::int64_t>(&row[0]);
        const auto* sizes = std::get_if<Blob>(&row[1]);
        if (id && sizes) lengths.emplace_back(*id, firstVarint(sizes->bytes));
      }
      bindRow(insert.stmt, row);
      const int rc = sqlite3_step(insert.stmt);
      sqlite3_reset(insert.stmt);
      if (rc != SQLITE_DONE) return sqliteError(scratch->db, "section \"" + key + "\"");
    }
  }
  ORLAVIN_TRY_VOID(exec(scratch->db, "COMMIT"));

  sqlite3_int64 size = 0;
  unsigned char* image = sqlite3_serialize(scratch->db, "main", &size, 0);
  if (!image) return sqliteError(scratch->db, "serialise");
  ORLAVIN_TRY(auto index, Index::open(name, language));
  if (sqlite3_deserialize(index->db, "main", image, size, size,
                          SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE) != SQLITE_OK) {
    return sqliteError(index->db, "deserialise");
  }
  ORLAVIN_TRY_VOID(index->lockDown());
  // FTS5 checks its own structures; a damaged section fails here instead of at every search.
  if (auto checked = exec(index->db, "INSERT INTO " + index->name + "(" + index->name + ") VALUES ('integrity-check')");
      !checked) {
    return Error::of("[searchEngine] index \"" + index->name + "\" failed its integrity check: " +
                     checked.error().message);
  }
  ORLAVIN_TRY_VOID(index->prepareInsert());
  for (const auto& [rowid, length] : lengths) index->setLength(rowid, length);
  return index;
}

Result<std::vector<long long>> DualSearchEngine::ranked(Index& index, const std::string& match, int limit) {
  // The tolerant index keeps no positions and no text, so FTS5 counts no occurrences in it and
  // bm25 scores every row 0: its ranking order is the book order. Asking for that order
  // directly lets FTS5 stop after `limit` rows instead of scoring and sorting every match.
  const bool tolerant = index.name == kTolerant;
  Statement select;
  ORLAVIN_TRY_VOID(prepare(index.db,
                           "SELECT rowid FROM " + index.name + " WHERE " + index.name + " MATCH ?1" +
                               (tolerant ? std::string(" ORDER BY rowid")
                                         : " AND rank MATCH '" + std::string(kRankFunction) + "()' ORDER BY rank, rowid") +
                               " LIMIT ?2",
                           select));
  sqlite3_bind_text64(select.stmt, 1, match.data(), match.size(), SQLITE_STATIC, SQLITE_UTF8);
  sqlite3_bind_int(select.stmt, 2, limit);
  std::vector<long long> ids;
  int rc;
  while ((rc = sqlite3_step(select.stmt)) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(select.stmt, 0));
  if (rc != SQLITE_DONE) return sqliteError(index.db, "search " + index.name);
  return ids;
}

Result<std::vector<SearchMatch>> DualSearchEngine::search(std::u16string_view query, int maxHits, SearchStats* stats) {
  ORLAVIN_TRY_VOID(flush());
  SearchStats s;
  s.queryLen = static_cast<int>(query.size());
  std::vector<std::u16string> tokens;
  for (auto& token : queryWords_.tokens(query)) tokens.push_back(std::move(token.text));
  s.tokenCount = static_cast<int>(tokens.size());
  std::vector<SearchMatch> out;
  if (tokens.empty() || maxHits <= 0) {
    if (stats) *stats = s;
    return out;
  }

  // Each step fills what the steps before it left of maxHits; a step that could add nothing
  // is not asked at all (the hits of a full list would all be dropped by the merge).
  const auto full = [maxHits](const std::vector<long long>& hits) {
    return static_cast<int>(hits.size()) >= maxHits;
  };
  // 1. Strict: every word, the words near each other first.
  std::vector<long long> strict;
  if (tokens.size() >= 2) {
    const std::string near = "NEAR(" + joinPhrases(tokens, true, " ") + ", " + std::to_string(kProximityWindow) + ")";
    ORLAVIN_TRY(auto close, ranked(*forward_, near, maxHits));
    std::vector<long long> all;
    if (!full(close)) {
      ORLAVIN_TRY(all, ranked(*forward_, joinPhrases(tokens, true, " AND "), maxHits));
    }
    strict = mergeUniqByOrder(close, all, maxHits);
  }
  // 2. Lenient: any word, as a prefix, then near forms.
  std::vector<long long> prefixHits, tolerantHits;
  if (!full(strict)) {
    ORLAVIN_TRY(prefixHits, ranked(*forward_, joinPhrases(tokens, true, " OR "), maxHits));
    if (!full(prefixHits)) {
      ORLAVIN_TRY(tolerantHits, ranked(*tolerant_, joinPhrases(tokens, false, " OR "), maxHits));
    }
  }
  const std::vector<long long> lenient = mergeUniqByOrder(prefixHits, tolerantHits, maxHits);
  // 3. Merge and score.
  const std::vector<long long> merged = mergeUniqByOrder(strict, lenient, maxHits);
  const std::unordered_set<long long> strictSet(strict.begin(), strict.end());
  for (std::size_t r = 0; r < merged.size(); ++r) {
    auto kept = sentences_.find(merged[r]);
    if (kept == sentences_.end()) continue;  // indexed but never kept: nothing to show
    SearchMatch m;
    m.sentenceIdx = static_cast<int>(merged[r]);
    m.rawStart = kept->second.rawStart;
    m.length = 0;
    m.page = kept->second.page;
    m.displayText = kept->second.displayText;
    m.score = (strictSet.count(merged[r]) ? 0 : kLenientScoreBase) + static_cast<long long>(r);
    out.push_back(std::move(m));
  }
  s.strictHits = static_cast<int>(strict.size());
  s.lenientHits = static_cast<int>(lenient.size());
  s.mergedHits = static_cast<int>(merged.size());
  nlohmann::json first = nlohmann::json::array();
  for (std::size_t i = 0; i < out.size() && i < 5; ++i) first.push_back(out[i].sentenceIdx);
  log::info("[searchEngine] search " + dumpJson(nlohmann::json{{"queryLen", s.queryLen},
                                                       {"tokenCount", s.tokenCount},
                                                       {"strictHits", s.strictHits},
                                                       {"lenientHits", s.lenientHits},
                                                       {"mergedHits", s.mergedHits},
                                                       {"first", first}}));
  if (stats) *stats = s;
  return out;
}

}  // namespace orlavin::search
