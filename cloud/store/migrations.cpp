/*
 * Creates and upgrades the cloud store's database schema, one numbered step at a time, on either
 * SQLite or PostgreSQL. Each step is SQL text with placeholders, which render turns into the
 * current backend's type names and byte-length calls. migrate first makes sure the
 * schema_migrations table exists. It then walks kMigrations in order, giving each step its own
 * write transaction. Inside that transaction it re-reads the highest applied version and skips
 * steps already recorded. A step's script and its schema_migrations row commit together, so a
 * version is either fully applied and listed, or neither.
 */
#include "cloud/store/migrations.h"

#include <array>
#include <string>

namespace orlavin::cloud {
namespace {

struct Migration {
  // Step number compared with MAX(version) in schema_migrations; the array must list steps in
  // ascending order, since latestSchemaVersion reads the last entry and migrate applies them in
  // array order.
  int version;
  const char* sql;  // {BLOB}, {REAL} and {OCTETS(}x{)OCTETS} are replaced per backend
};

// Times are ISO 8601 UTC text with milliseconds ("2026-01-02T03:04:05.678Z"), which sorts in
// time order as text on both backends; `created_us` (microseconds since 1970) breaks ties
// between rows made in the same millisecond, so lists keep the order of creation. Booleans are 0/1 integers. JSON values are text.
constexpr std::array kMigrations{
    Migration{1, R"SQL(
CREATE TABLE users (
  id TEXT PRIMARY KEY,
  username TEXT NOT NULL,
  username_key TEXT NOT NULL UNIQUE,
  email TEXT,
  email_key TEXT UNIQUE,
  nickname TEXT,
  password_hash TEXT,
  is_guest INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL
);
CREATE TABLE sessions (
  token_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at TEXT NOT NULL,
  expires_at TEXT NOT NULL
);
CREATE INDEX sessions_user ON sessions(user_id);
CREATE TABLE login_failures (
  identity_key TEXT PRIMARY KEY,
  failures INTEGER NOT NULL,
  last_failure_at TEXT NOT NULL
);
CREATE TABLE recovery_secrets (
  secret_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  expires_at TEXT NOT NULL,
  used_at TEXT
);
CREATE INDEX recovery_secrets_user ON recovery_secrets(user_id);
CREATE TABLE books (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  title TEXT NOT NULL,
  author TEXT,
  language TEXT NOT NULL,
  content_hash TEXT,
  isbn TEXT,
  isbn13 TEXT,
  isbn_source TEXT,
  publisher TEXT,
  published_year INTEGER,
  subjects TEXT,
  status TEXT NOT NULL,
  search_key TEXT NOT NULL,
  title_sort TEXT NOT NULL,
  progress_ratio {REAL} NOT NULL DEFAULT 0,
  raw_start INTEGER,
  anchor_text TEXT,
  last_read_at TEXT,
  has_cover INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  UNIQUE (user_id, isbn13)
);
CREATE INDEX books_user_created ON books(user_id, created_at);
-- The text lives apart from the shelf columns, so listing and sorting a shelf never reads
-- through a book's content.
CREATE TABLE book_texts (
  book_id TEXT PRIMARY KEY REFERENCES books(id) ON DELETE CASCADE,
  content TEXT NOT NULL,
  toc TEXT
);
CREATE TABLE book_covers (
  book_id TEXT PRIMARY KEY REFERENCES books(id) ON DELETE CASCADE,
  mime TEXT NOT NULL,
  bytes {BLOB} NOT NULL
);
CREATE TABLE bookmarks (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  book_id TEXT NOT NULL REFERENCES books(id) ON DELETE CASCADE,
  page INTEGER NOT NULL,
  label TEXT,
  anchor_text TEXT,
  raw_start INTEGER,
  created_at TEXT NOT NULL,
  created_us BIGINT NOT NULL DEFAULT 0
);
CREATE INDEX bookmarks_book ON bookmarks(book_id, created_at);
CREATE TABLE notes (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  book_id TEXT NOT NULL REFERENCES books(id) ON DELETE CASCADE,
  page INTEGER NOT NULL,
  highlighted_text TEXT NOT NULL,
  title TEXT NOT NULL,
  note TEXT NOT NULL,
  color TEXT NOT NULL,
  start_offset INTEGER,
  end_offset INTEGER,
  search_key TEXT NOT NULL,
  created_at TEXT NOT NULL,
  created_us BIGINT NOT NULL DEFAULT 0,
  updated_at TEXT NOT NULL
);
CREATE INDEX notes_user_created ON notes(user_id, created_at);
CREATE INDEX notes_book ON notes(book_id, created_at);
CREATE TABLE vocabulary (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  book_id TEXT REFERENCES books(id) ON DELETE SET NULL,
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
  search_key TEXT NOT NULL,
  created_at TEXT NOT NULL,
  created_us BIGINT NOT NULL DEFAULT 0,
  review_count INTEGER NOT NULL DEFAULT 0,
  repetitions INTEGER NOT NULL DEFAULT 0,
  ease_factor {REAL} NOT NULL DEFAULT 2.5,
  interval_days INTEGER NOT NULL DEFAULT 0,
  next_review_at TEXT NOT NULL,
  last_reviewed_at TEXT
);
CREATE INDEX vocabulary_user_due ON vocabulary(user_id, next_review_at);
CREATE INDEX vocabulary_user_book ON vocabulary(user_id, book_id, language, created_at);
CREATE TABLE reading_prefs (
  user_id TEXT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  prefs TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE TABLE book_settings (
  book_id TEXT PRIMARY KEY REFERENCES books(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  prefs TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE TABLE dictionary_entries (
  id TEXT PRIMARY KEY,
  language TEXT NOT NULL,
  target_lang TEXT NOT NULL,
  word_key TEXT NOT NULL,
  word TEXT NOT NULL,
  pos TEXT,
  pos_category TEXT,
  base_form TEXT,
  meaning TEXT,
  verb_table TEXT,
  noun_info TEXT,
  updated_at TEXT NOT NULL,
  UNIQUE (language, target_lang, word_key)
);
CREATE TABLE dictionary_forms (
  entry_id TEXT NOT NULL REFERENCES dictionary_entries(id) ON DELETE CASCADE,
  language TEXT NOT NULL,
  target_lang TEXT NOT NULL,
  form_key TEXT NOT NULL,
  PRIMARY KEY (language, target_lang, form_key, entry_id)
);
CREATE TABLE catalog_books (
  id TEXT PRIMARY KEY,
  title TEXT NOT NULL,
  author TEXT,
  source TEXT NOT NULL,
  source_id TEXT,
  text TEXT,
  search_key TEXT NOT NULL,
  added_at TEXT NOT NULL
);
)SQL"},
    Migration{2, R"SQL(
-- The reply of a create sent with an Idempotency-Key, kept a day: a retried create (its first
-- reply lost on the way) answers this reply instead of creating the record again.
CREATE TABLE idempotent_replies (
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  idem_key TEXT NOT NULL,
  request TEXT NOT NULL,
  status INTEGER NOT NULL,
  body TEXT NOT NULL,
  created_at TEXT NOT NULL,
  PRIMARY KEY (user_id, idem_key)
);
CREATE INDEX idempotent_replies_created ON idempotent_replies(created_at);
-- Fixed-window counters of the abuse limits; in the database so that every node counts alike.
CREATE TABLE rate_counters (
  bucket TEXT PRIMARY KEY,
  window_start TEXT NOT NULL,
  hits INTEGER NOT NULL
);
CREATE INDEX rate_counters_window ON rate_counters(window_start);
-- When a periodic clean-up last ran, so that one node runs it at a time and at most hourly.
CREATE TABLE maintenance_runs (
  task TEXT PRIMARY KEY,
  last_run_at TEXT NOT NULL
);
ALTER TABLE users ADD COLUMN last_seen_at TEXT;
CREATE INDEX users_guest_seen ON users(is_guest, last_seen_at);
-- Bytes of text and cover a book keeps, summed for the storage quota.
ALTER TABLE books ADD COLUMN stored_bytes BIGINT NOT NULL DEFAULT 0;
UPDATE books SET stored_bytes =
  COALESCE((SELECT {OCTETS(}t.content{)OCTETS} FROM book_texts t WHERE t.book_id = books.id), 0) +
  COALESCE((SELECT {OCTETS(}c.bytes{)OCTETS} FROM book_covers c WHERE c.book_id = books.id), 0);
-- Who wrote to the shared dictionary.
ALTER TABLE dictionary_entries ADD COLUMN created_by TEXT REFERENCES users(id) ON DELETE SET NULL;
ALTER TABLE dictionary_entries ADD COLUMN updated_by TEXT REFERENCES users(id) ON DELETE SET NULL;
ALTER TABLE dictionary_forms ADD COLUMN added_by TEXT REFERENCES users(id) ON DELETE SET NULL;
)SQL"},
    Migration{3, R"SQL(
-- FSRS memory state of an entry: stability (days until recall falls to 90 %), difficulty
-- (1 to 10) and the time of the review that left them. NULL until the entry's first grade;
-- entries reviewed before these columns existed start from their SM-2 state.
ALTER TABLE vocabulary ADD COLUMN fsrs_stability {REAL};
ALTER TABLE vocabulary ADD COLUMN fsrs_difficulty {REAL};
ALTER TABLE vocabulary ADD COLUMN fsrs_reviewed_at TEXT;
-- Every grade, written in the transaction that applies it, with what a later fit of the FSRS
-- parameters needs: when, the answer and its rating, the whole days since the previous review
-- (NULL for an entry's first) and the memory state before (NULL for a new entry) and after.
-- `scheduler` names the model that set the interval (fsrs or sm2).
CREATE TABLE review_log (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  entry_id TEXT NOT NULL REFERENCES vocabulary(id) ON DELETE CASCADE,
  reviewed_at TEXT NOT NULL,
  reviewed_us BIGINT NOT NULL,
  grade TEXT NOT NULL,
  rating INTEGER NOT NULL,
  elapsed_days INTEGER,
  stability_before {REAL},
  difficulty_before {REAL},
  stability_after {REAL} NOT NULL,
  difficulty_after {REAL} NOT NULL,
  scheduler TEXT NOT NULL,
  interval_days INTEGER NOT NULL,
  next_review_at TEXT NOT NULL
);
CREATE INDEX review_log_entry ON review_log(entry_id, reviewed_us);
CREATE INDEX review_log_user ON review_log(user_id, reviewed_us);
)SQL"},
};

// Swaps each placeholder for the backend's own SQL. For example, "progress_ratio {REAL}" becomes
// "progress_ratio DOUBLE PRECISION" on PostgreSQL and "progress_ratio REAL" on SQLite.
std::string render(const char* sql, Dialect dialect) {
  std::string text(sql);
  // Replaces every occurrence of `from` in `text`, in place, left to right.
  auto replaceAll = [&](const std::string& from, const std::string& to) {
    // The search resumes just past the inserted text, so a replacement is never scanned again; a
    // `to` that contains `from` therefore cannot loop forever.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
  };
  // Binary columns: PostgreSQL has no BLOB type and uses BYTEA.
  replaceAll("{BLOB}", dialect == Dialect::Postgres ? "BYTEA" : "BLOB");
  // PostgreSQL's REAL is single precision, so DOUBLE PRECISION keeps the same 8-byte float that
  // SQLite's REAL stores.
  replaceAll("{REAL}", dialect == Dialect::Postgres ? "DOUBLE PRECISION" : "REAL");
  // Byte length of a text or blob: SQLite's LENGTH() counts characters of text.
  replaceAll("{OCTETS(}", dialect == Dialect::Postgres ? "OCTET_LENGTH(" : "LENGTH(CAST(");
  // The open and close placeholders are replaced separately, so `{OCTETS(}t.content{)OCTETS}`
  // becomes `OCTET_LENGTH(t.content)` or `LENGTH(CAST(t.content AS BLOB))`. For a text "é", that
  // gives 2 bytes rather than 1 character.
  replaceAll("{)OCTETS}", dialect == Dialect::Postgres ? ")" : " AS BLOB))");
  return text;
}

// Reads the highest applied version, or 0 when none is recorded.
Result<int> currentVersion(SqlConnection& connection) {
  // The caller must have created schema_migrations first; without it this query fails.
  ORLAVIN_TRY(auto rows, connection.query("SELECT MAX(version) FROM schema_migrations", {}));
  // MAX over an empty table yields one row holding NULL, which maps to version 0 so every step
  // runs on a fresh database.
  if (rows.empty() || rows[0].isNull(0)) return 0;
  return static_cast<int>(rows[0].integer(0));
}

}  // namespace

// Version of the last step in kMigrations, 3 with the steps listed here.
int latestSchemaVersion() { return kMigrations.back().version; }

// Brings the database up to latestSchemaVersion. It stops at the first failing step and returns an
// error naming that step's version; steps committed before it stay applied.
Result<void> migrate(SqlConnection& connection) {
  // IF NOT EXISTS lets every start run this on an already migrated database without error.
  ORLAVIN_TRY_VOID(connection.executeScript(
      "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, applied_at TEXT NOT NULL)"));
  // Each step gets its own transaction, so a failure in step 3 leaves steps 1 and 2 committed and
  // recorded.
  for (const auto& migration : kMigrations) {
    // A write transaction takes SQLite's write lock up front (BEGIN IMMEDIATE), so two processes
    // on one file apply a step one after the other.
    ORLAVIN_TRY_VOID(connection.begin(TxMode::Write));
    // The lambda gives the TRY macros a place to return to, so any failure inside reaches the
    // rollback below instead of leaving migrate with the transaction still open.
    auto applied = [&]() -> Result<void> {
      if (connection.dialect() == Dialect::Postgres) {
        // Two nodes starting against one PostgreSQL database wait here for each other. A
        // transaction-scoped advisory lock is released by the commit or rollback that ends the
        // transaction, so nothing unlocks it explicitly.
        ORLAVIN_TRY(auto locked, connection.query("SELECT pg_advisory_xact_lock(7346021)", {}));
        (void)locked;
      }
      // The version is read only after the lock is held, so a node that waited sees the step the
      // other node just committed and skips it.
      ORLAVIN_TRY(int version, currentVersion(connection));
      // An already applied step is a success with nothing executed; the empty transaction is then
      // committed.
      if (version >= migration.version) return success();
      // The whole rendered step runs as one script inside the open transaction, so a failing
      // statement rolls back every earlier statement of that step.
      ORLAVIN_TRY_VOID(connection.executeScript(render(migration.sql, connection.dialect())));
      // Recording the version in the same transaction as the script is what makes a later
      // currentVersion skip exactly the committed steps.
      ORLAVIN_TRY(auto inserted,
                  connection.execute("INSERT INTO schema_migrations (version, applied_at) VALUES (?, ?)",
                                     {std::int64_t{migration.version}, std::string("migrated")}));
      (void)inserted;
      return success();
    }();
    // Any failure of the lock, the version read, the script or the insert ends here.
    if (!applied) {
      (void)connection.rollback();
      // The rollback's own result is dropped so that the reported error is the step's failure,
      // prefixed with its version.
      return Error::of("schema migration " + std::to_string(migration.version) + " failed: " + applied.error().message);
    }
    // Commit ends the transaction, which also releases the PostgreSQL advisory lock before the
    // next step takes it again.
    ORLAVIN_TRY_VOID(connection.commit());
  }
  return success();
}

}  // namespace orlavin::cloud
