/*
 * Checks the database schema and how opening brings older files up to it. The cases are a fresh
 * file, a reopened one, a file stopped at version 2, a step that fails, and hybrid tables from an
 * earlier release that lack server_id or request_key. Older files are built with rawExec straight
 * through SQLite, so no migration runs while they are prepared. The host under test then opens
 * them, and the test reads back columns, indexes, keys, user_version and the captured
 * clientMigrations log lines.
 */
#include "core/store/client_migrations.h"

#include <gtest/gtest.h>

#include <map>

#include "core/store/store_test_support.h"

namespace orlavin {
namespace {

using testing::await;
using testing::LogCapture;

// Prepares a file the way an older release left it, without going through the host.
void rawExec(const std::filesystem::path& file, std::string_view sql) {
  // Opens or creates the file directly, so the SQL runs with none of the host's migrations;
  // sqlite3_exec accepts several semicolon-separated statements in one call.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  char* message = nullptr;
  const int rc = sqlite3_exec(db, std::string(sql).c_str(), nullptr, nullptr, &message);
  // The message is copied before sqlite3_free, and the database is closed before the assertion,
  // because a failing ASSERT returns from the function at once.
  const std::string error = message != nullptr ? message : "";
  sqlite3_free(message);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << error;
}

// The tests call this on a host that was never opened explicitly and still expect the migrated
// value, so migrations have run by the time the query answers.
std::int64_t userVersion(SqliteHost& host) {
  return await(host.queryAll("PRAGMA user_version")).at(0).integer("user_version");
}

std::vector<std::string> columnsOf(SqliteHost& host, const std::string& table) {
  std::vector<std::string> names;
  for (const auto& row : await(host.queryAll("SELECT name FROM pragma_table_info(?)", {table}))) {
    names.push_back(row.text("name"));
  }
  return names;
}

TEST(ClientMigrations, NewDatabaseHasEveryTableIndexAndColumnAtVersion4) {
  LogCapture logs;
  TestDir dir;
  SqliteHost host(dir.path() / "orlavin.db");
  EXPECT_EQ(userVersion(host), 4);

  const std::map<std::string, std::vector<std::string>> tables = {
      {"sentences_real",
       {"content_hash", "sentence_idx", "paragraph_idx", "is_chapter_heading", "raw_start", "raw_text", "display_start",
        "display_text", "display_to_raw", "page_number"}},
      {"sentence_meta",
       {"content_hash", "total_pages", "font_size", "page_width", "page_height", "sanitizer_version",
        "pagination_version", "font_family", "typography"}},
      {"dict_cache", {"cache_key", "data_json", "accessed_at"}},
      {"search_index_blobs",
       {"content_hash", "version", "section_key", "section_data", "language", "sentence_count", "created_at"}},
      {"hybrid_bookmarks",
       {"id", "book_id", "user_id", "page", "label", "anchor_text", "raw_start", "created_at", "updated_at",
        "deleted"}},
      {"hybrid_notes",
       {"id", "user_id", "book_id", "page", "highlighted_text", "title", "note", "color", "start_offset", "end_offset",
        "created_at", "updated_at", "deleted"}},
      {"hybrid_vocabulary",
       {"id", "user_id", "book_id", "word", "base_form", "language", "page", "raw_start", "meaning", "pos",
        "pos_category", "verb_table", "noun_info", "context", "context_translation", "created_at", "deleted"}},
      {"hybrid_books",
       {"id",
        "user_id",
        "server_id",
        "title",
        "author",
        "language",
        "content",
        "created_at",
        "cover_url",
        "content_hash",
        "status",
        "isbn",
        "isbn13",
        "isbn_source",
        "publisher",
        "published_year",
        "subjects_json",
        "toc_json",
        "progress_anchor_text",
        "progress_raw_start",
        "deleted"}},
      {"hybrid_reading_prefs", {"user_id", "prefs_json", "updated_at"}},
      {"hybrid_book_settings",
       {"user_id", "book_id", "prefs_json", "book_title", "book_language", "updated_at", "deleted"}},
      {"hybrid_review_due", {"query_key", "entries_json", "total_count", "fetched_at"}},
      {"hybrid_review_stats", {"user_id", "total", "due", "mastered", "fetched_at"}},
      {"outbox", {"id", "domain", "op_type", "payload", "created_at", "attempts", "last_error", "user_id", "request_key"}},
      {"hybrid_owner", {"user_key", "user_id"}},
      {"hybrid_id_map", {"temp_id", "cloud_id", "user_id"}},
  };
  // Column order counts here: typography is last in sentence_meta because the additive pass
  // appends it after the versioned steps have created the table.
  for (const auto& [table, columns] : tables) EXPECT_EQ(columnsOf(host, table), columns) << table;

  const std::map<std::string, std::string> indexes = {
      {"idx_sentences_real_byPage", "sentences_real(content_hash,page_number)"},
      {"idx_dict_cache_lru", "dict_cache(accessed_at)"},
      {"idx_hybrid_bookmarks_book_id", "hybrid_bookmarks(book_id,deleted)"},
      {"idx_hybrid_notes_book_id", "hybrid_notes(book_id,deleted)"},
      {"idx_hybrid_vocabulary_book_id", "hybrid_vocabulary(book_id,deleted)"},
      {"idx_hybrid_books_user", "hybrid_books(user_id,deleted)"},
      {"idx_outbox_pending", "outbox(created_at)"},
  };
  for (const auto& [index, shape] : indexes) {
    auto rows = await(
        host.queryAll("SELECT m.tbl_name || '(' || group_concat(i.name, ',') || ')' AS shape FROM sqlite_master m, "
                      "pragma_index_info(m.name) i WHERE m.type = 'index' AND m.name = ? GROUP BY m.name",
                      {index}));
    ASSERT_EQ(rows.size(), 1u) << index;
    EXPECT_EQ(rows[0].text("shape"), shape);
  }

  // Keys: composite primary keys and the outbox's own counter.
  auto pk = [&](const std::string& table) {
    std::vector<std::string> key;
    for (const auto& row :
         await(host.queryAll("SELECT name FROM pragma_table_info(?) WHERE pk > 0 ORDER BY pk", {table}))) {
      key.push_back(row.text("name"));
    }
    return key;
  };
  EXPECT_EQ(pk("sentences_real"), (std::vector<std::string>{"content_hash", "sentence_idx"}));
  EXPECT_EQ(pk("search_index_blobs"), (std::vector<std::string>{"content_hash", "version", "section_key"}));
  EXPECT_EQ(pk("hybrid_book_settings"), (std::vector<std::string>{"user_id", "book_id"}));
  // One row goes into each table, so the cross join below yields exactly one row, carrying the
  // outbox counter's first id and the two columns left at their defaults.
  await(host.exec(
      "INSERT INTO outbox (domain, op_type, payload, created_at) VALUES ('notes', 'create', '{}', 't');"
      "INSERT INTO hybrid_notes (id, user_id, book_id, page, highlighted_text, title, note, color, created_at, "
      "updated_at) VALUES ('n', 'u', 'b', 1, 'h', 't', 'n', 'c', 't', 't')"));
  auto defaults = await(host.queryAll("SELECT o.id, o.attempts, n.deleted FROM outbox o, hybrid_notes n"));
  EXPECT_EQ(defaults.at(0).integer("id"), 1);
  EXPECT_EQ(defaults.at(0).integer("attempts"), 0);
  EXPECT_EQ(defaults.at(0).integer("deleted"), 0);

  // Even a fresh file gets typography from the additive pass, because the versioned steps that
  // create sentence_meta leave it out. The expected order also puts every versioned step and their
  // summary before the hybrid schema.
  EXPECT_EQ(
      logs.matching("[clientMigrations]"),
      (std::vector<std::string>{
          R"([clientMigrations] versioned step | [{"description":"sentence cache: temp/real two-store + meta","version":1}])",
          R"([clientMigrations] versioned step | [{"description":"dict LRU cache","version":2}])",
          R"([clientMigrations] versioned step | [{"description":"sentence_meta: add font_family to layout key","version":3}])",
          R"([clientMigrations] versioned step | [{"description":"search index blob persistence","version":4}])",
          R"([clientMigrations] versioned applied | [{"from":0,"to":4}])",
          "[clientMigrations] hybrid schema applied",
          R"([clientMigrations] hybrid column added | [{"column":"typography","table":"sentence_meta"}])",
      }));
}

// A second open of a file already at version 4 runs no versioned step and adds no column, but the
// hybrid schema text is still applied.
TEST(ClientMigrations, ReopenedDatabaseIsUpToDate) {
  TestDir dir;
  {
    SqliteHost first(dir.path() / "orlavin.db");
    await(first.open());
  }
  LogCapture logs;
  SqliteHost again(dir.path() / "orlavin.db");
  await(again.open());
  EXPECT_EQ(logs.matching("[clientMigrations]"),
            (std::vector<std::string>{R"([clientMigrations] versioned up to date | [{"version":4}])",
                                      "[clientMigrations] hybrid schema applied"}));
}

TEST(ClientMigrations, DatabaseAtVersion2ReceivesOnly3And4) {
  TestDir dir;
  const auto file = dir.path() / "orlavin.db";
  // Builds the file as version 2 left it: the first two migrations, one row in each of their
  // tables, and user_version set to 2 by hand.
  rawExec(file, versionedMigrations()[0].sql);
  rawExec(file, versionedMigrations()[1].sql);
  // The sentence_meta insert names no columns, so its seven values must match the seven columns
  // the table has at version 2.
  rawExec(file,
          "INSERT INTO sentence_meta VALUES ('hash', 3, 18, 500, 700, 2, 7);"
          "INSERT INTO dict_cache VALUES ('de:haus:en', '{}', 5);"
          "PRAGMA user_version = 2;");

  LogCapture logs;
  SqliteHost host(file);
  EXPECT_EQ(userVersion(host), 4);
  EXPECT_EQ(
      logs.matching("[clientMigrations] versioned"),
      (std::vector<std::string>{
          R"([clientMigrations] versioned step | [{"description":"sentence_meta: add font_family to layout key","version":3}])",
          R"([clientMigrations] versioned step | [{"description":"search index blob persistence","version":4}])",
          R"([clientMigrations] versioned applied | [{"from":2,"to":4}])",
      }));
  // Step 3 keeps existing rows: total_pages survives, and the new font_family reads as empty text
  // rather than NULL.
  auto meta = await(host.queryAll("SELECT total_pages, font_family FROM sentence_meta"));
  ASSERT_EQ(meta.size(), 1u);
  EXPECT_EQ(meta[0].integer("total_pages"), 3);
  EXPECT_EQ(meta[0].at("font_family"), SqlValue(std::string()));
  EXPECT_EQ(await(host.queryAll("SELECT count(*) AS n FROM dict_cache")).at(0).integer("n"), 1);
}

// A column added ahead of step 3 makes that step's ALTER TABLE fail, so opening must fail with
// SQLite's message and leave user_version at 2.
TEST(ClientMigrations, FailingStepKeepsTheLastVersionAndOpeningFails) {
  TestDir dir;
  const auto file = dir.path() / "orlavin.db";
  rawExec(file, versionedMigrations()[0].sql);
  rawExec(file, versionedMigrations()[1].sql);
  // Step 3 adds a column this file already has, so it fails.
  rawExec(file, "ALTER TABLE sentence_meta ADD COLUMN font_family TEXT; PRAGMA user_version = 2;");

  {
    SqliteHost host(file);
    // runBlocking hands back the whole Result, whereas await yields only the value, so the failure
    // can be inspected.
    auto opened = runBlocking(host.open());
    ASSERT_FALSE(opened.ok());
    EXPECT_NE(opened.error().message.find("font_family"), std::string::npos);
    EXPECT_FALSE(host.isOpen());
  }
  // user_version is read straight through SQLite, because opening through a host would run the
  // migrations again.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &stmt, nullptr);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(stmt, 0), 2);
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}

// This outdated hybrid_books lacks many of today's columns, yet the additive pass logs only
// server_id, which it adds as NULL for the existing row. A later open finds the column present and
// logs nothing.
TEST(ClientMigrations, OldHybridBooksGainsServerIdOnce) {
  TestDir dir;
  const auto file = dir.path() / "orlavin.db";
  {
    SqliteHost current(file);
    await(current.open());
  }
  // An earlier release's table, without server_id, with one book in it.
  rawExec(file,
          "DROP TABLE hybrid_books;"
          "CREATE TABLE hybrid_books (id TEXT NOT NULL PRIMARY KEY, user_id TEXT NOT NULL, title TEXT NOT NULL,"
          " language TEXT NOT NULL, content TEXT NOT NULL, created_at TEXT NOT NULL,"
          " deleted INTEGER NOT NULL DEFAULT 0);"
          "INSERT INTO hybrid_books (id, user_id, title, language, content, created_at)"
          " VALUES ('b1', 'u', 'Old', 'de', 'Text', '2024-01-01T00:00:00Z');");
  {
    LogCapture logs;
    SqliteHost host(file);
    auto rows = await(host.queryAll("SELECT id, server_id FROM hybrid_books"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].isNull("server_id"));
    EXPECT_EQ(logs.matching("[clientMigrations] hybrid column added"),
              std::vector<std::string>{
                  R"([clientMigrations] hybrid column added | [{"column":"server_id","table":"hybrid_books"}])"});
  }
  LogCapture logs;
  SqliteHost again(file);
  await(again.open());
  EXPECT_TRUE(logs.matching("[clientMigrations] hybrid column added").empty());
}

// Each pending outbox entry from before request_key existed gets its own 36-character key once,
// and reopening must not regenerate it.
TEST(ClientMigrations, OldOutboxEntriesEachGainTheirOwnRequestKey) {
  TestDir dir;
  const auto file = dir.path() / "orlavin.db";
  {
    SqliteHost current(file);
    await(current.open());
  }
  // An earlier release's outbox, with two entries waiting to be sent.
  rawExec(file,
          "DROP TABLE outbox;"
          "CREATE TABLE outbox (id INTEGER PRIMARY KEY AUTOINCREMENT, domain TEXT NOT NULL, op_type TEXT NOT NULL,"
          " payload TEXT NOT NULL, created_at TEXT NOT NULL, attempts INTEGER NOT NULL DEFAULT 0, last_error TEXT,"
          " user_id TEXT NOT NULL DEFAULT '');"
          "INSERT INTO outbox (domain, op_type, payload, created_at) VALUES ('notes', 'create', '{}', 't1');"
          "INSERT INTO outbox (domain, op_type, payload, created_at) VALUES ('notes', 'create', '{}', 't2');");
  SqliteHost host(file);
  auto first = await(host.queryAll("SELECT request_key FROM outbox ORDER BY id"));
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].text("request_key").size(), 36u);
  EXPECT_NE(first[0].text("request_key"), first[1].text("request_key"));
  // Reopening keeps the keys: a repeat of the request must carry the same one.
  SqliteHost again(file);
  EXPECT_EQ(await(again.queryAll("SELECT request_key FROM outbox ORDER BY id"))[0].text("request_key"),
            first[0].text("request_key"));
}

}  // namespace
}  // namespace orlavin
