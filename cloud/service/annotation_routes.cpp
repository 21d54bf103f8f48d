// Bookmarks, notes, reading preferences and per-book settings. Each record belongs to one user;
// every query carries the user's id, so another user's identifier is simply not found (404).

#include "cloud/service/http.h"

namespace orlavin::cloud {
namespace {

// Used by listAllNotes when pageSize is absent; kMaxPageSize is the largest pageSize it accepts.
constexpr std::int64_t kDefaultNotesPageSize = 20;
constexpr std::int64_t kMaxPageSize = 200;
// Compared with the length of the re-serialized body in prefsObject; anything longer answers 413.
constexpr std::size_t kMaxPrefsBytes = 64u * 1024u;

// ---- bookmarks ----

const char* const kBookmarkColumns = "id, book_id, user_id, page, label, anchor_text, raw_start, created_at";

// Positions follow the order of kBookmarkColumns, so a change to one must be made to the other;
// label, anchorText and rawStart may be null and become JSON null through optJson.
Json bookmarkJson(const SqlRow& r) {
  return Json{{"id", r.text(0)},         {"bookId", r.text(1)},
              {"userId", r.text(2)},     {"page", r.integer(3)},
              {"label", optJson(r.optText(4))}, {"anchorText", optJson(r.optText(5))},
              {"rawStart", optJson(r.optInteger(6))}, {"createdAt", r.text(7)}};
}

// requireBook checks the path's book against the signed-in user and any error it gives is returned
// as is; the bookmark query filters by user_id too. created_us and then id break ties in
// created_at, so the list order is stable.
Result<Reply> listBookmarks(Request& request) {
  auto& db = request.db();
  ORLAVIN_TRY(auto book, requireBook(db, request.me().id, request.pathPart(1)));
  ORLAVIN_TRY(auto rows, sql(db, std::string("SELECT ") + kBookmarkColumns +
                                     " FROM bookmarks WHERE book_id = ? AND user_id = ? ORDER BY created_at, created_us, id",
                             {book.text(0), request.me().id}));
  Json list = Json::array();
  for (const auto& r : rows) list.push_back(bookmarkJson(r));
  return Reply::json(Json{{"bookmarks", std::move(list)}});
}

// The whole body is read and checked before any query, so a malformed body costs no database work.
// page must lie in 0 to 10,000,000 and rawStart, when sent, must be at least 0; field errors come
// out of in.finish().
Result<Reply> createBookmark(Request& request) {
  ORLAVIN_TRY(Json body, request.jsonBody());
  BodyReader in(body);
  std::int64_t page = in.integer("page", 0, 10'000'000);
  std::optional<std::string> label = in.optString("label", 2000);
  std::optional<std::string> anchorText = in.optString("anchorText", 4000);
  std::optional<std::int64_t> rawStart = in.optInteger("rawStart", 0);
  ORLAVIN_TRY_VOID(in.finish());
  auto& db = request.db();
  ORLAVIN_TRY(auto book, requireBook(db, request.me().id, request.pathPart(1)));
  // created_us is stored next to created_at because the list queries order by both; the row is
  // read back after the insert so the reply shows exactly what was stored.
  const std::string id = newId();
  ORLAVIN_TRY(auto inserted, exec(db,
                                  "INSERT INTO bookmarks (id, book_id, user_id, page, label, anchor_text, raw_start, "
                                  "created_at, created_us) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                                  {id, book.text(0), request.me().id, page, sqlText(label), sqlText(anchorText),
                                   sqlInt(rawStart), nowIso(), nowMicros()}));
  (void)inserted;
  ORLAVIN_TRY(auto rows, sql(db, std::string("SELECT ") + kBookmarkColumns + " FROM bookmarks WHERE id = ?", {id}));
  return Reply::json(Json{{"bookmark", bookmarkJson(rows.at(0))}}, 201);
}

// The user_id condition makes another user's bookmark indistinguishable from a missing one: no row
// removed gives 404.
Result<Reply> deleteBookmark(Request& request) {
  ORLAVIN_TRY(auto removed, exec(request.db(), "DELETE FROM bookmarks WHERE id = ? AND user_id = ?",
                                 {request.pathPart(1), request.me().id}));
  if (removed == 0) return apiError(404, "Bookmark not found");
  return Reply::noContent();
}

// ---- notes ----

const char* const kNoteColumns =
    "n.id, n.user_id, n.book_id, n.page, n.highlighted_text, n.title, n.note, n.color, n.start_offset, n.end_offset, "
    "n.created_at, n.updated_at, b.title, b.language";

// Positions 0 to 11 follow kNoteColumns; 12 and 13 are the joined book's title and language, added
// only when withBook is set, as listAllNotes does for its list spanning many books.
Json noteJson(const SqlRow& r, bool withBook) {
  Json note{{"id", r.text(0)},
            {"userId", r.text(1)},
            {"bookId", r.text(2)},
            {"page", r.integer(3)},
            {"highlightedText", r.text(4)},
            {"title", r.text(5)},
            {"note", r.text(6)},
            {"color", r.text(7)},
            {"startOffset", optJson(r.optInteger(8))},
            {"endOffset", optJson(r.optInteger(9))},
            {"createdAt", r.text(10)},
            {"updatedAt", r.text(11)}};
  if (withBook) {
    note["bookTitle"] = r.text(12);
    note["bookLanguage"] = r.text(13);
  }
  return note;
}

// The three fields joined by newlines and passed through lowerKey; this is the search_key that
// listAllNotes matches q against, so every write that changes one of these fields must store it
// again.
std::string noteKey(const std::string& highlighted, const std::string& title, const std::string& note) {
  return lowerKey(highlighted + "\n" + title + "\n" + note);
}

// Looks up by id alone with no user_id condition; callers pass an id they have just inserted or
// already checked for this user. No row gives 404.
Result<SqlRow> loadNote(SqlConnection& db, const std::string& id) {
  ORLAVIN_TRY(auto rows, sql(db, std::string("SELECT ") + kNoteColumns +
                                     " FROM notes n JOIN books b ON b.id = n.book_id WHERE n.id = ?",
                             {id}));
  if (rows.empty()) return apiError(404, "Note not found");
  return rows[0];
}

// Same ownership rule as listBookmarks: the book must pass requireBook and each note must carry
// this user's id; the ordering by created_at, created_us and id keeps equal timestamps stable.
Result<Reply> listBookNotes(Request& request) {
  auto& db = request.db();
  ORLAVIN_TRY(auto book, requireBook(db, request.me().id, request.pathPart(1)));
  ORLAVIN_TRY(auto rows, sql(db, std::string("SELECT ") + kNoteColumns +
                                     " FROM notes n JOIN books b ON b.id = n.book_id WHERE n.book_id = ? AND "
                                     "n.user_id = ? ORDER BY n.created_at, n.created_us, n.id",
                             {book.text(0), request.me().id}));
  Json list = Json::array();
  for (const auto& r : rows) list.push_back(noteJson(r, false));
  return Reply::json(Json{{"notes", std::move(list)}});
}

}  // namespace

// Start of a "time" window ("week", "month", "quarter", "year"); nothing for "all" or empty.
Result<std::optional<std::string>> timeWindowStart(const std::string& window) {
  // An empty value or "all" means no time filter. Other words map to approximate day counts (a
  // month is 30 days, a quarter 91) and the start is that many days before now; anything else
  // answers 400.
  if (window.empty() || window == "all") return std::optional<std::string>();
  double days = 0;
  if (window == "week") days = 7;
  else if (window == "month") days = 30;
  else if (window == "quarter") days = 91;
  else if (window == "year") days = 365;
  else return apiError(400, "time must be \"all\", \"week\", \"month\", \"quarter\" or \"year\"");
  return std::optional<std::string>(isoDaysFromNow(-days));
}

namespace {

// Both page and pageSize are optional and checked against their ranges before any query. Replies
// with one page of notes, total for all filters, totalAll for every note of the user with no
// filter, and per-language counts.
Result<Reply> listAllNotes(Request& request) {
  ORLAVIN_TRY(auto page, queryInteger(request.query("page"), "page", 1, 1'000'000));
  ORLAVIN_TRY(auto pageSize, queryInteger(request.query("pageSize"), "pageSize", 1, kMaxPageSize));
  ORLAVIN_TRY(auto since, timeWindowStart(request.query("time")));
  const std::int64_t size = pageSize.value_or(kDefaultNotesPageSize);
  // Pages start at 1: page 3 with pageSize 50 gives offset 100, and with no page and no pageSize
  // the offset is 0 and the size 20.
  const std::int64_t offset = (page.value_or(1) - 1) * size;
  const std::string& userId = request.me().id;

  // Filters in order: time window, q (passage, title, note text or the book's title), language.
  // The language counts follow the time window and q but not the language itself.
  std::string where = "n.user_id = ?";
  SqlParams params{userId};
  if (since) {
    where += " AND n.created_at >= ?";
    params.emplace_back(*since);
  }
  std::string q = trimmed(request.query("q"));
  if (!q.empty()) {
    where += " AND (n.search_key LIKE ? ESCAPE '\\' OR b.search_key LIKE ? ESCAPE '\\')";
    // One LIKE pattern from the lowered q, bound twice: a note matches when its own search_key or
    // its book's search_key contains the text.
    std::string pattern = containsPattern(lowerKey(q));
    params.emplace_back(pattern);
    params.emplace_back(pattern);
  }
  // Copies taken before the language clause is added; the languages query further down uses these,
  // so each language keeps its count while another one is selected.
  const std::string countWhere = where;
  const SqlParams countParams = params;
  std::string lang = request.query("lang");
  // An empty lang or "all" adds no language condition.
  if (!lang.empty() && lang != "all") {
    where += " AND b.language = ?";
    params.emplace_back(lang);
  }
  auto& db = request.db();
  const std::string from = " FROM notes n JOIN books b ON b.id = n.book_id WHERE ";
  // total applies every filter including language; totalAll below applies none, so a client can
  // tell "no matches" from "no notes at all".
  ORLAVIN_TRY(auto total, sql(db, "SELECT COUNT(*)" + from + where, params));
  ORLAVIN_TRY(auto totalAll, sql(db, "SELECT COUNT(*) FROM notes WHERE user_id = ?", {userId}));
  SqlParams pageParams = params;
  // LIMIT and OFFSET are appended after the filter values because their ? marks come last in the
  // page query.
  pageParams.emplace_back(size);
  pageParams.emplace_back(offset);
  ORLAVIN_TRY(auto rows, sql(db, std::string("SELECT ") + kNoteColumns + from + where +
                                     " ORDER BY n.created_at DESC, n.created_us DESC, n.id LIMIT ? OFFSET ?",
                             pageParams));
  ORLAVIN_TRY(auto languages, sql(db, "SELECT b.language, COUNT(*)" + from + countWhere +
                                          " GROUP BY b.language ORDER BY COUNT(*) DESC, b.language",
                                  countParams));
  Json notes = Json::array();
  for (const auto& r : rows) notes.push_back(noteJson(r, true));
  Json counts = Json::array();
  for (const auto& r : languages) counts.push_back(Json{{"language", r.text(0)}, {"count", r.integer(1)}});
  // COUNT(*) without GROUP BY yields one row even when nothing matches, so total[0] and
  // totalAll[0] are always present.
  return Reply::json(Json{{"notes", std::move(notes)},
                          {"total", total[0].integer(0)},
                          {"totalAll", totalAll[0].integer(0)},
                          {"languageCounts", std::move(counts)}});
}

// One row per book holding notes of this user, the book with the newest note first; total is the
// sum of these per-book counts.
Result<Reply> notesSummary(Request& request) {
  ORLAVIN_TRY(auto rows, sql(request.db(),
                             "SELECT n.book_id, b.title, b.language, COUNT(*), MAX(n.created_at) FROM notes n "
                             "JOIN books b ON b.id = n.book_id WHERE n.user_id = ? "
                             "GROUP BY n.book_id, b.title, b.language ORDER BY MAX(n.created_at) DESC",
                             {request.me().id}));
  Json books = Json::array();
  std::int64_t total = 0;
  for (const auto& r : rows) {
    total += r.integer(3);
    books.push_back(Json{{"bookId", r.text(0)},
                         {"bookTitle", r.text(1)},
                         {"language", r.text(2)},
                         {"count", r.integer(3)},
                         {"lastNoteAt", r.text(4)}});
  }
  return Reply::json(Json{{"books", std::move(books)}, {"total", total}});
}

// bookId is required; page defaults to 0, the three texts to empty and color to yellow. Offsets
// are optional, and only when both are sent is their order checked.
Result<Reply> createNote(Request& request) {
  ORLAVIN_TRY(Json body, request.jsonBody());
  BodyReader in(body);
  std::string bookId = in.string("bookId", 200);
  std::int64_t page = in.optInteger("page", 0, 10'000'000).value_or(0);
  std::string highlighted = in.optString("highlightedText", 200'000).value_or(std::string());
  std::string title = in.optString("title", 2000).value_or(std::string());
  std::string text = in.optString("note", 200'000).value_or(std::string());
  std::string color = in.optString("color", 100).value_or("yellow");
  std::optional<std::int64_t> start = in.optInteger("startOffset", 0);
  std::optional<std::int64_t> end = in.optInteger("endOffset", 0);
  ORLAVIN_TRY_VOID(in.finish());
  if (start && end && *end < *start) return apiError(400, "endOffset must not be before startOffset");
  // An explicitly empty color also becomes yellow, so a stored note never has an empty color from
  // this path.
  if (color.empty()) color = "yellow";
  auto& db = request.db();
  // The book is checked after the body, and book.text(0) from the row is stored rather than the
  // client's string.
  ORLAVIN_TRY(auto book, requireBook(db, request.me().id, bookId));
  const std::string id = newId();
  const std::string now = nowIso();
  ORLAVIN_TRY(auto inserted, exec(db,
                                  "INSERT INTO notes (id, user_id, book_id, page, highlighted_text, title, note, color, "
                                  "start_offset, end_offset, search_key, created_at, created_us, updated_at) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                                  {id, request.me().id, book.text(0), page, highlighted, title, text, color,
                                   sqlInt(start), sqlInt(end), noteKey(highlighted, title, text), now, nowMicros(), now}));
  (void)inserted;
  ORLAVIN_TRY(auto row, loadNote(db, id));
  return Reply::json(Json{{"note", noteJson(row, false)}}, 201);
}

Result<Reply> updateNote(Request& request) {
  ORLAVIN_TRY(Json body, request.jsonBody());
  BodyReader in(body);
  std::optional<std::string> text = in.optString("note", 200'000);
  std::optional<std::string> color = in.optString("color", 100);
  std::optional<std::string> title = in.optString("title", 2000);
  ORLAVIN_TRY_VOID(in.finish());
  auto& db = request.db();
  // The user_id condition turns another user's note into 404; the UPDATE below then matches on id
  // alone because this read has already settled ownership.
  ORLAVIN_TRY(auto rows, sql(db, "SELECT highlighted_text, title, note, color FROM notes WHERE id = ? AND user_id = ?",
                             {request.pathPart(1), request.me().id}));
  if (rows.empty()) return apiError(404, "Note not found");
  // Only title, note and color can change; each one left out of the body keeps its stored value,
  // and an empty color also keeps the stored one.
  std::string newTitle = title.value_or(rows[0].text(1));
  std::string newText = text.value_or(rows[0].text(2));
  std::string newColor = color && !color->empty() ? *color : rows[0].text(3);
  // highlighted_text never changes here but is still part of the search key, so it is taken from
  // the stored row when the key is rebuilt.
  ORLAVIN_TRY(auto changed, exec(db, "UPDATE notes SET title = ?, note = ?, color = ?, search_key = ?, updated_at = ? WHERE id = ?",
                                 {newTitle, newText, newColor, noteKey(rows[0].text(0), newTitle, newText), nowIso(),
                                  request.pathPart(1)}));
  (void)changed;
  ORLAVIN_TRY(auto row, loadNote(db, request.pathPart(1)));
  return Reply::json(Json{{"note", noteJson(row, false)}});
}

Result<Reply> deleteNote(Request& request) {
  ORLAVIN_TRY(auto removed, exec(request.db(), "DELETE FROM notes WHERE id = ? AND user_id = ?",
                                 {request.pathPart(1), request.me().id}));
  // Zero rows removed covers both a missing note and another user's note, and both answer 404.
  if (removed == 0) return apiError(404, "Note not found");
  return Reply::noContent();
}

// ---- preferences ----

Result<std::string> prefsObject(const Request& request) {
  // Any JSON body passes here, object or not; the size checked is that of the re-serialized text,
  // not of the raw request.
  ORLAVIN_TRY(Json body, request.jsonBody());
  std::string text = body.dump();
  if (text.size() > kMaxPrefsBytes) return apiError(413, "Preferences are too large");
  return text;
}

Result<Reply> getReadingPrefs(Request& request) {
  ORLAVIN_TRY(auto rows, sql(request.db(), "SELECT prefs FROM reading_prefs WHERE user_id = ?", {request.me().id}));
  // A missing row and a stored value that is not an object both become an empty object, so the
  // reply always holds an object.
  Json prefs = rows.empty() ? Json::object() : storedJson(rows[0].optText(0));
  if (!prefs.is_object()) prefs = Json::object();
  return Reply::json(Json{{"prefs", std::move(prefs)}});
}

Result<Reply> putReadingPrefs(Request& request) {
  ORLAVIN_TRY(std::string text, prefsObject(request));
  // Upsert keyed by user_id: the first PUT inserts, each later one replaces the whole stored
  // value, with no merge into earlier preferences.
  ORLAVIN_TRY(auto stored, exec(request.db(),
                                "INSERT INTO reading_prefs (user_id, prefs, updated_at) VALUES (?, ?, ?) "
                                "ON CONFLICT (user_id) DO UPDATE SET prefs = excluded.prefs, updated_at = excluded.updated_at",
                                {request.me().id, text, nowIso()}));
  (void)stored;
  // Parses the stored text again, so the reply echoes exactly what was saved.
  return Reply::json(Json{{"prefs", Json::parse(text)}});
}

// Besides its settings, the reply carries the book's id, title and language, taken from columns 0
// to 2 of the row requireBook returns.
Result<Reply> getBookSettings(Request& request) {
  auto& db = request.db();
  ORLAVIN_TRY(auto book, requireBook(db, request.me().id, request.pathPart(1)));
  // book_settings is looked up by book id alone; requireBook above is what ties the book to this
  // user.
  ORLAVIN_TRY(auto rows, sql(db, "SELECT prefs FROM book_settings WHERE book_id = ?", {book.text(0)}));
  Json prefs = rows.empty() ? Json::object() : storedJson(rows[0].optText(0));
  if (!prefs.is_object()) prefs = Json::object();
  return Reply::json(Json{{"prefs", std::move(prefs)},
                          {"book", Json{{"id", book.text(0)}, {"title", book.text(1)}, {"language", book.text(2)}}}});
}

Result<Reply> putBookSettings(Request& request) {
  ORLAVIN_TRY(std::string text, prefsObject(request));
  auto& db = request.db();
  ORLAVIN_TRY(auto book, requireBook(db, request.me().id, request.pathPart(1)));
  // A conflict on book_id replaces only prefs and updated_at; user_id keeps the value written by
  // the first insert.
  ORLAVIN_TRY(auto stored, exec(db,
                                "INSERT INTO book_settings (book_id, user_id, prefs, updated_at) VALUES (?, ?, ?, ?) "
                                "ON CONFLICT (book_id) DO UPDATE SET prefs = excluded.prefs, updated_at = excluded.updated_at",
                                {book.text(0), request.me().id, text, nowIso()}));
  (void)stored;
  return Reply::json(Json{{"prefs", Json::parse(text)}});
}

Result<Reply> deleteBookSettings(Request& request) {
  auto& db = request.db();
  ORLAVIN_TRY(auto book, requireBook(db, request.me().id, request.pathPart(1)));
  // Deleting settings that were never stored still answers 204, so repeating this request gives
  // the same answer.
  ORLAVIN_TRY(auto removed, exec(db, "DELETE FROM book_settings WHERE book_id = ?", {book.text(0)}));
  (void)removed;
  return Reply::noContent();
}

}  // namespace

// Every route needs a signed-in user; the ones that only read run with TxMode::Read and the ones
// that change rows with TxMode::Write. The handlers read the id in each ([^/]+) segment through
// pathPart(1).
void addAnnotationRoutes(RouteList& routes) {
  routes.push_back({"GET", "/api/v1/books/([^/]+)/bookmarks", Access::User, TxMode::Read, listBookmarks});
  routes.push_back({"POST", "/api/v1/books/([^/]+)/bookmarks", Access::User, TxMode::Write, createBookmark});
  routes.push_back({"DELETE", "/api/v1/bookmarks/([^/]+)", Access::User, TxMode::Write, deleteBookmark});
  routes.push_back({"GET", "/api/v1/books/([^/]+)/notes", Access::User, TxMode::Read, listBookNotes});
  routes.push_back({"GET", "/api/v1/notes", Access::User, TxMode::Read, listAllNotes});
  routes.push_back({"GET", "/api/v1/notes/summary", Access::User, TxMode::Read, notesSummary});
  routes.push_back({"POST", "/api/v1/notes", Access::User, TxMode::Write, createNote});
  routes.push_back({"PUT", "/api/v1/notes/([^/]+)", Access::User, TxMode::Write, updateNote});
  routes.push_back({"DELETE", "/api/v1/notes/([^/]+)", Access::User, TxMode::Write, deleteNote});
  routes.push_back({"GET", "/api/v1/preferences/reading", Access::User, TxMode::Read, getReadingPrefs});
  routes.push_back({"PUT", "/api/v1/preferences/reading", Access::User, TxMode::Write, putReadingPrefs});
  routes.push_back({"GET", "/api/v1/books/([^/]+)/settings", Access::User, TxMode::Read, getBookSettings});
  routes.push_back({"PUT", "/api/v1/books/([^/]+)/settings", Access::User, TxMode::Write, putBookSettings});
  routes.push_back({"DELETE", "/api/v1/books/([^/]+)/settings", Access::User, TxMode::Write, deleteBookSettings});
}

}  // namespace orlavin::cloud
