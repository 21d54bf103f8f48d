#include "core/store/client_migrations.h"

#include <string>

#include "core/store/context_log.h"

namespace orlavin {

namespace {

// Version 1: sentences keyed by content hash and index, indexed for lookups by page, plus one meta
// row per content hash with the layout parameters.
constexpr std::string_view kMigration1 = R"sql(
CREATE TABLE IF NOT EXISTS sentences_real (
  content_hash TEXT NOT NULL,
  sentence_idx INTEGER NOT NULL,
  paragraph_idx INTEGER NOT NULL,
  is_chapter_heading INTEGER NOT NULL DEFAULT 0,
  raw_start INTEGER NOT NULL,
  raw_text TEXT NOT NULL,
  display_start INTEGER NOT NULL,
  display_text TEXT NOT NULL,
  display_to_raw TEXT NOT NULL,
  page_number INTEGER NOT NULL,
  PRIMARY KEY (content_hash, sentence_idx)
);
CREATE INDEX IF NOT EXISTS idx_sentences_real_byPage ON sentences_real (content_hash, page_number);
CREATE TABLE IF NOT EXISTS sentence_meta (
  content_hash TEXT PRIMARY KEY,
  total_pages INTEGER NOT NULL,
  font_size REAL NOT NULL,
  page_width REAL NOT NULL,
  page_height REAL NOT NULL,
  sanitizer_version INTEGER NOT NULL,
  pagination_version INTEGER NOT NULL
);
)sql";

// Version 2: the index on accessed_at lets rows be ordered by last access without scanning the
// table.
constexpr std::string_view kMigration2 = R"sql(
CREATE TABLE IF NOT EXISTS dict_cache (
  cache_key TEXT PRIMARY KEY,
  data_json TEXT NOT NULL,
  accessed_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_dict_cache_lru ON dict_cache (accessed_at);
)sql";

// ALTER TABLE has no IF NOT EXISTS; this runs once because the version bump commits in the same
// transaction. Existing rows get the default ''.
constexpr std::string_view kMigration3 = R"sql(
ALTER TABLE sentence_meta ADD COLUMN font_family TEXT NOT NULL DEFAULT '';
)sql";

// Version 4: one row per section of a content hash's search index at a given version.
constexpr std::string_view kMigration4 = R"sql(
CREATE TABLE IF NOT EXISTS search_index_blobs (
  content_hash TEXT NOT NULL,
  version INTEGER NOT NULL,
  section_key TEXT NOT NULL,
  section_data TEXT NOT NULL,
  language TEXT NOT NULL,
  sentence_count INTEGER NOT NULL,
  created_at INTEGER NOT NULL,
  PRIMARY KEY (content_hash, version, section_key)
);
)sql";

// The shape of these tables changes by editing this text, never by a versioned migration:
// new tables appear on the next open; columns dropped here stay, ignored, in older files.
constexpr std::string_view kHybridSchema = R"sql(
CREATE TABLE IF NOT EXISTS hybrid_bookmarks (
  id TEXT NOT NULL PRIMARY KEY,
  book_id TEXT NOT NULL,
  user_id TEXT NOT NULL,
  page INTEGER NOT NULL,
  label TEXT,
  anchor_text TEXT,
  raw_start INTEGER,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  deleted INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_hybrid_bookmarks_book_id ON hybrid_bookmarks (book_id, deleted);

CREATE TABLE IF NOT EXISTS hybrid_notes (
  id TEXT NOT NULL PRIMARY KEY,
  user_id TEXT NOT NULL,
  book_id TEXT NOT NULL,
  page INTEGER NOT NULL,
  highlighted_text TEXT NOT NULL,
  title TEXT NOT NULL,
  note TEXT NOT NULL,
  color TEXT NOT NULL,
  start_offset INTEGER,
  end_offset INTEGER,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  deleted INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_hybrid_notes_book_id ON hybrid_notes (book_id, deleted);

CREATE TABLE IF NOT EXISTS hybrid_vocabulary (
  id TEXT NOT NULL PRIMARY KEY,
  user_id TEXT NOT NULL,
  book_id TEXT,
  word TEXT NOT NULL,
  base_form TEXT,
  language TEXT NOT NULL,
  page INTEGER NOT NULL,
  raw_start INTEGER,
  meaning TEXT,
  pos TEXT,
  pos_category TEXT,
  verb_table TEXT,
  noun_info TEXT,
  context TEXT,
  context_translation TEXT,
  created_at TEXT NOT NULL,
  deleted INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_hybrid_vocabulary_book_id ON hybrid_vocabulary (book_id, deleted);

CREATE TABLE IF NOT EXISTS hybrid_books (
  id TEXT NOT NULL PRIMARY KEY,
  user_id TEXT NOT NULL,
  server_id TEXT,
  title TEXT NOT NULL,
  author TEXT,
  language TEXT NOT NULL,
  content TEXT NOT NULL,
  created_at TEXT NOT NULL,
  cover_url TEXT,
  content_hash TEXT,
  status TEXT,
  isbn TEXT,
  isbn13 TEXT,
  isbn_source TEXT,
  publisher TEXT,
  published_year INTEGER,
  subjects_json TEXT,
  toc_json TEXT,
  progress_anchor_text TEXT,
  progress_raw_start INTEGER,
  deleted INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_hybrid_books_user ON hybrid_books (user_id, deleted);

CREATE TABLE IF NOT EXISTS hybrid_reading_prefs (
  user_id TEXT NOT NULL PRIMARY KEY,
  prefs_json TEXT NOT NULL,
  updated_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS hybrid_book_settings (
  user_id TEXT NOT NULL,
  book_id TEXT NOT NULL,
  prefs_json TEXT NOT NULL,
  book_title TEXT NOT NULL,
  book_language TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  deleted INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (user_id, book_id)
);

CREATE TABLE IF NOT EXISTS hybrid_review_due (
  query_key TEXT NOT NULL PRIMARY KEY,
  entries_json TEXT NOT NULL,
  total_count INTEGER NOT NULL,
  fetched_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS hybrid_review_stats (
  user_id TEXT NOT NULL PRIMARY KEY,
  total INTEGER NOT NULL,
  due INTEGER NOT NULL,
  mastered INTEGER NOT NULL,
  fetched_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS outbox (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  domain TEXT NOT NULL,
  op_type TEXT NOT NULL,
  payload TEXT NOT NULL,
  created_at TEXT NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0,
  last_error TEXT,
  user_id TEXT NOT NULL DEFAULT '',
  request_key TEXT NOT NULL DEFAULT ''
);
CREATE INDEX IF NOT EXISTS idx_outbox_pending ON outbox (created_at);

CREATE TABLE IF NOT EXISTS hybrid_owner (
  user_key TEXT NOT NULL PRIMARY KEY,
  user_id TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS hybrid_id_map (
  temp_id TEXT NOT NULL PRIMARY KEY,
  cloud_id TEXT NOT NULL,
  user_id TEXT NOT NULL
);
)sql";

// One column that applyAdditiveColumns adds when it is missing; definition is the full ALTER
// statement run for it.
struct AdditiveColumn {
  std::string_view table;
  std::string_view column;
  std::string_view definition;
};

// Columns added to hybrid tables after their first release.
constexpr AdditiveColumn kAdditiveColumns[] = {
    {"hybrid_books", "server_id", "ALTER TABLE hybrid_books ADD COLUMN server_id TEXT"},
    // Whose change an entry carries: only the signed-in user's entries are replayed.
    {"outbox", "user_id", "ALTER TABLE outbox ADD COLUMN user_id TEXT NOT NULL DEFAULT ''"},
    // The key the cloud recognises a repeated request by.
    {"outbox", "request_key", "ALTER TABLE outbox ADD COLUMN request_key TEXT NOT NULL DEFAULT ''"},
    // The page typography a stored layout was made for; older layouts have none and are laid out again.
    {"sentence_meta", "typography", "ALTER TABLE sentence_meta ADD COLUMN typography TEXT NOT NULL DEFAULT ''"},
};

// Reads user_version, 0 on a new file, and runs each listed migration above it in list order.
// Example: a file at version 2 runs migrations 3 and 4 and ends at 4.
Result<void> applyVersioned(SqliteRunner& runner) {
  ORLAVIN_TRY(auto rows, runner.queryAll("PRAGMA user_version"));
  // A query returning no row is treated as version 0.
  const int from = rows.empty() ? 0 : static_cast<int>(rows.front().integer("user_version"));
  int current = from;
  for (const auto& migration : versionedMigrations()) {
    // Skipping by version means a file already past a migration never runs it again.
    if (migration.version <= from) continue;
    ORLAVIN_TRY_VOID(runTransaction(runner, [&](SqliteRunner& r) -> Result<void> {
      ORLAVIN_TRY_VOID(r.exec(migration.sql));
      // A pragma takes no bound parameter; the version is our own constant.
      return r.exec("PRAGMA user_version = " + std::to_string(migration.version));
    }));
    // Tracks the last applied version, only for the summary log below.
    current = migration.version;
    store::logWithContext(log::Level::Info, "[clientMigrations] versioned step",
                          {{"version", migration.version}, {"description", migration.description}});
  }
  if (current != from) {
    store::logWithContext(log::Level::Info, "[clientMigrations] versioned applied", {{"from", from}, {"to", current}});
  } else {
    store::logWithContext(log::Level::Info, "[clientMigrations] versioned up to date", {{"version", current}});
  }
  return success();
}

Result<void> applyAdditiveColumns(SqliteRunner& runner) {
  for (const auto& added : kAdditiveColumns) {
    ORLAVIN_TRY(auto columns, runner.queryAll("SELECT name FROM pragma_table_info(?)", {std::string(added.table)}));
    bool present = false;
    // Any matching row marks the column present.
    for (const auto& column : columns) present = present || column.text("name") == added.column;
    if (present) continue;
    // Existing rows take the declared default, which is '' for both outbox columns.
    ORLAVIN_TRY_VOID(runner.exec(added.definition));
    store::logWithContext(log::Level::Info, "[clientMigrations] hybrid column added",
                          {{"table", added.table}, {"column", added.column}});
  }
  // Entries written before they carried a request key get one, each their own.
  return runner.exec(
      "UPDATE outbox SET request_key = lower(hex(randomblob(4)) || '-' || hex(randomblob(2)) || '-' || "
      "hex(randomblob(2)) || '-' || hex(randomblob(2)) || '-' || hex(randomblob(6))) WHERE request_key = ''");
}

}  // namespace

// Built on the first call; versions ascend and are distinct, which the skip by version in
// applyVersioned depends on.
const std::vector<VersionedMigration>& versionedMigrations() {
  static const std::vector<VersionedMigration> migrations = {
      {1, "sentence cache: temp/real two-store + meta", kMigration1},
      {2, "dict LRU cache", kMigration2},
      {3, "sentence_meta: add font_family to layout key", kMigration3},
      {4, "search index blob persistence", kMigration4},
  };
  return migrations;
}

// The view refers to a string literal, valid for the whole program.
std::string_view hybridSchema() { return kHybridSchema; }

// Order matters: the additive stage alters sentence_meta from migration 1 and outbox from the
// hybrid script, so both must exist first.
Result<void> applyClientMigrations(SqliteRunner& runner) {
  ORLAVIN_TRY_VOID(applyVersioned(runner));
  // One transaction for the whole script, so a failure partway leaves none of its new tables
  // behind.
  ORLAVIN_TRY_VOID(runTransaction(runner, [](SqliteRunner& r) { return r.exec(kHybridSchema); }));
  log::info("[clientMigrations] hybrid schema applied");
  return applyAdditiveColumns(runner);
}

}  // namespace orlavin
