// The user's library: books with their whole text, covers, reading progress, shelf queries.

#include <sodium.h>

#include <algorithm>
#include <regex>

#include <httplib.h>

#include "cloud/service/http.h"
#include "core/base/isbn.h"

namespace orlavin::cloud {
namespace {

// Upper bound in bytes on the uploaded book text (100 MiB); the text's size also counts toward the
// stored bytes checked against the storage quota.
constexpr std::size_t kMaxTextBytes = 100u * 1024u * 1024u;
// Limit on the decoded cover, not its base64 form; createBook derives the encoded field limit from
// it: 20971520 / 3 * 4 + 1024 = 27963048 characters.
constexpr std::size_t kMaxCoverBytes = 20u * 1024u * 1024u;
// Shelf page size used when the request gives no pageSize; kMaxPageSize is the largest pageSize
// that queryInteger accepts.
constexpr std::int64_t kDefaultShelfPageSize = 20;
constexpr std::int64_t kMaxPageSize = 200;

// Column order here is the contract for summaryJson's positional reads (0 to 10); shelf appends a
// settings subquery after these, which lands at index 11.
const char* const kSummaryColumns =
    "id, user_id, title, author, language, created_at, has_cover, progress_ratio, raw_start, last_read_at, status";

// Strips spaces, tabs, CR and LF from both ends; a string made only of these returns empty.
// Example: "  Dune\n" gives "Dune".
std::string trim(std::string_view text) {
  auto begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string_view::npos) return {};
  auto end = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(begin, end - begin + 1));
}


// Builds the same path that addBookRoutes registers for the cover route, so a returned coverUrl
// can be fetched directly.
std::string coverUrl(const std::string& bookId) { return "/api/v1/books/" + bookId + "/cover"; }

// Reads the row by position, so it must stay in step with kSummaryColumns; coverUrl is null unless
// has_cover is nonzero.
Json summaryJson(const SqlRow& r) {
  return Json{{"id", r.text(0)},
              {"userId", r.text(1)},
              {"title", r.text(2)},
              {"author", optJson(r.optText(3))},
              {"language", r.text(4)},
              {"createdAt", r.text(5)},
              {"coverUrl", r.integer(6) ? Json(coverUrl(r.text(0))) : Json(nullptr)},
              {"progressRatio", r.real(7)},
              {"rawStart", optJson(r.optInteger(8))},
              {"lastReadAt", optJson(r.optText(9))},
              {"status", r.text(10)}};
}

// Indices 0 to 14 are read by bookJson; bookDetail appends content, toc, anchor_text and
// raw_start, which become indices 15 to 18.
const char* const kBookColumns =
    "id, user_id, title, author, language, created_at, has_cover, content_hash, status, isbn, isbn13, isbn_source, "
    "publisher, published_year, subjects";

// subjects is stored as JSON text and parsed back with storedJson before it goes into the reply.
Json bookJson(const SqlRow& r) {
  Json subjects = storedJson(r.optText(14));
  return Json{{"id", r.text(0)},
              {"userId", r.text(1)},
              {"title", r.text(2)},
              {"author", optJson(r.optText(3))},
              {"language", r.text(4)},
              {"createdAt", r.text(5)},
              {"coverUrl", r.integer(6) ? Json(coverUrl(r.text(0))) : Json(nullptr)},
              {"contentHash", optJson(r.optText(7))},
              {"status", r.text(8)},
              {"isbn", optJson(r.optText(9))},
              {"isbn13", optJson(r.optText(10))},
              {"isbnSource", optJson(r.optText(11))},
              {"publisher", optJson(r.optText(12))},
              {"publishedYear", optJson(r.optInteger(13))},
              {"subjects", subjects}};
}

// Accepts two or three lowercase letters with an optional hyphen and one to eight letters or
// digits: "en" and "pt-BR" pass, "EN" and "english" fail. The regex is static, so it is compiled
// once.
bool validLanguage(const std::string& code) {
  static const std::regex pattern("^[a-z]{2,3}(-[A-Za-z0-9]{1,8})?$");
  return std::regex_match(code, pattern);
}

// Title and author are joined with a newline and lowered; shelf's q filter matches against this
// column, so every change to title or author must recompute it, as renameBook and updateMetadata
// do.
std::string searchKey(const std::string& title, const std::optional<std::string>& author) {
  return lowerKey(title + "\n" + author.value_or(std::string()));
}

// A data URL prefix such as "data:image/png;base64," is dropped first, but only when the text
// starts with "data:" and has a comma.
Result<std::string> decodeBase64(std::string text) {
  if (auto comma = text.find(','); text.rfind("data:", 0) == 0 && comma != std::string::npos) text.erase(0, comma + 1);
  // Room for every full 4-character group plus slack: 8 characters give 6 + 3 = 9 bytes; the
  // string is shrunk to the decoded length afterwards.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), " \r\n\t",
                        &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    return apiError(400, "cover must be standard base64");
  out.resize(length);
  return out;
}

// One 409 reply serves both the explicit ISBN check and a conflict reported by the database on
// insert or update.
Result<Reply> duplicateIsbn() { return apiError(409, "This book is already in your library (same ISBN)"); }

// Looks for another of this user's books with the same normalised ISBN-13; updateMetadata passes
// the edited book's id, so a book keeping its own ISBN is not a conflict.
Result<bool> isbnTaken(SqlConnection& db, const std::string& userId, const std::string& isbn13,
                       const std::string& exceptBookId) {
  ORLAVIN_TRY(auto rows, sql(db, "SELECT id FROM books WHERE user_id = ? AND isbn13 = ? AND id <> ?",
                             {userId, isbn13, exceptBookId}));
  return !rows.empty();
}

// Creates a book in steps: read and bound every field, validate, decode the cover, enforce the
// guest and storage limits, check the ISBN, then write books, book_texts and book_covers, and read
// the new row back.
Result<Reply> createBook(Request& request, const Json& body) {
  BodyReader in(body);
  // A missing or blank title becomes "Untitled" below rather than an error.
  std::string title = trim(in.optString("title", 4000).value_or(std::string()));
  std::optional<std::string> author = in.optString("author", 4000);
  std::string language = in.optString("language", 20).value_or("en");
  std::string text = in.string("text", kMaxTextBytes);
  std::optional<std::string> contentHash = in.optString("contentHash", 200);
  std::optional<std::string> toc = in.optJsonText("toc", 8u * 1024u * 1024u);
  std::optional<std::string> isbn = in.optString("isbn", 100);
  // The cover arrives as base64, so the field limit is 4/3 of the decoded limit plus 1024
  // characters of room for a data URL prefix and whitespace.
  std::optional<std::string> cover = in.optString("cover", kMaxCoverBytes / 3 * 4 + 1024);
  std::optional<std::string> coverMime = in.optString("coverMime", 100);
  ORLAVIN_TRY_VOID(in.finish());
  // Text made only of whitespace is rejected, but accepted text is stored as sent, not trimmed.
  if (trim(text).empty()) return apiError(400, "The book has no text");
  if (title.empty()) title = "Untitled";
  if (author) {
    *author = trim(*author);
    if (author->empty()) author.reset();
  }
  // An explicit empty language falls back to "en" like a missing one.
  if (language.empty()) language = "en";
  if (!validLanguage(language)) return apiError(400, "language must be a language code such as \"en\"");
  // The toc is kept as JSON text but must be a list in the request body.
  if (toc && !body["toc"].is_array()) return apiError(400, "toc must be a list");

  static const std::vector<std::string> kCoverTypes = {"image/jpeg", "image/png", "image/gif", "image/webp",
                                                       "image/svg+xml"};
  std::optional<std::string> coverBytes;
  // coverMime defaults to image/jpeg and is only checked when a non-empty cover is sent.
  std::string mime = coverMime.value_or("image/jpeg");
  if (cover && !cover->empty()) {
    if (std::find(kCoverTypes.begin(), kCoverTypes.end(), mime) == kCoverTypes.end())
      return apiError(400, "coverMime must be one of image/jpeg, image/png, image/gif, image/webp, image/svg+xml");
    ORLAVIN_TRY(std::string bytes, decodeBase64(*cover));
    if (bytes.size() > kMaxCoverBytes) return apiError(413, "The cover image is too large");
    // A cover that decodes to nothing is dropped, leaving has_cover 0 and no book_covers row.
    if (!bytes.empty()) coverBytes = std::move(bytes);
  }

  auto& db = request.db();
  const User& me = request.me();
  // Guests are counted by their existing books, so the limit applies before anything is written.
  if (me.isGuest) {
    ORLAVIN_TRY(auto count, sql(db, "SELECT COUNT(*) FROM books WHERE user_id = ?", {me.id}));
    if (count[0].integer(0) >= kGuestBookLimit)
      return apiError(403, "Guest accounts can keep 1 book. Register to keep more books.");
  }
  // The text bytes plus the decoded cover bytes, saved in stored_bytes so later quota sums see
  // them; the toc is not counted.
  const std::int64_t storedBytes =
      static_cast<std::int64_t>(text.size()) + static_cast<std::int64_t>(coverBytes ? coverBytes->size() : 0);
  const std::int64_t quota = request.config().limits.storageQuotaBytes;
  // A quota of zero or less turns the check off. Example: quota 100 MiB, 98 MiB used, new book 3
  // MiB gives 101 > 100 and a 413.
  if (quota > 0) {
    ORLAVIN_TRY(auto used, sql(db, "SELECT COALESCE(SUM(stored_bytes), 0) FROM books WHERE user_id = ?", {me.id}));
    if (used[0].integer(0) + storedBytes > quota)
      return apiError(413, "Your library is full: the storage limit of " + sizeText(quota) +
                               " is reached. Delete books to make room.");
  }

  // isbnSource is "upload" for any non-empty ISBN, while isbn13 is set only when the ISBN parses.
  std::optional<std::string> isbn13;
  std::optional<std::string> isbnSource;
  if (isbn) {
    *isbn = trim(*isbn);
    if (isbn->empty()) {
      isbn.reset();
    } else {
      isbnSource = "upload";
      // An unreadable ISBN from a file's metadata is kept as written; only a valid one is
      // normalised and counts for the one-copy-per-ISBN rule.
      if (auto parsed = isbn::parse(*isbn)) isbn13 = parsed->isbn13;
    }
  }
  // The check runs before the insert; a conflict the database still reports there is mapped to the
  // same 409 below.
  if (isbn13) {
    ORLAVIN_TRY(bool taken, isbnTaken(db, me.id, *isbn13, ""));
    if (taken) return duplicateIsbn();
  }

  const std::string id = newId();
  const std::string now = nowIso();
  // New books start as 'ready' with progress 0; has_cover is 1 only when cover bytes survived
  // decoding.
  auto inserted = exec(db,
                       "INSERT INTO books (id, user_id, title, author, language, content_hash, isbn, "
                       "isbn13, isbn_source, status, search_key, title_sort, progress_ratio, has_cover, created_at, "
                       "stored_bytes) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 'ready', ?, ?, 0, ?, ?, ?)",
                       {id, me.id, title, sqlText(author), language, sqlText(contentHash),
                        sqlText(isbn), sqlText(isbn13), sqlText(isbnSource), searchKey(title, author), collationKey(title),
                        std::int64_t{coverBytes ? 1 : 0}, now, storedBytes});
  // Only a conflict becomes the duplicate-ISBN reply; every other failure is passed on unchanged.
  if (!inserted) {
    if (inserted.error().status == kConflictStatus) return duplicateIsbn();
    return inserted.takeError();
  }
  // The text and toc live in book_texts keyed by the book id, apart from the books row that shelf
  // queries read.
  ORLAVIN_TRY(auto textStored, exec(db, "INSERT INTO book_texts (book_id, content, toc) VALUES (?, ?, ?)",
                                    {id, std::move(text), sqlText(toc)}));
  (void)textStored;
  if (coverBytes) {
    ORLAVIN_TRY(auto stored, exec(db, "INSERT INTO book_covers (book_id, mime, bytes) VALUES (?, ?, ?)",
                                  {id, mime, Blob{std::move(*coverBytes)}}));
    (void)stored;
  }
  // The row is read back so the reply shows the stored values, including columns this insert left
  // unset, such as publisher and subjects.
  ORLAVIN_TRY(auto rows, sql(db, std::string("SELECT ") + kBookColumns + " FROM books WHERE id = ?", {id}));
  return Reply::json(Json{{"book", bookJson(rows.at(0))}}, 201);
}

// A missing progress keeps the stored ratio through COALESCE, but raw_start and anchor_text are
// always overwritten, becoming null when absent; last_read_at is set to now on every call.
Result<Reply> saveProgress(Request& request, const Json& body) {
  BodyReader in(body);
  std::string bookId = in.string("bookId", 200);
  std::optional<double> progress = in.optNumber("progress");
  std::optional<std::int64_t> rawStart = in.optInteger("rawStart", 0);
  std::optional<std::string> anchorText = in.optString("anchorText", 4000);
  ORLAVIN_TRY_VOID(in.finish());
  // Both ends are allowed: 0 and 1 are valid, -0.1 and 1.01 are not.
  if (progress && (*progress < 0.0 || *progress > 1.0)) return apiError(400, "progress must be between 0 and 1");
  ORLAVIN_TRY(auto changed,
              exec(request.db(),
                   "UPDATE books SET progress_ratio = COALESCE(?, progress_ratio), raw_start = ?, anchor_text = ?, "
                   "last_read_at = ? WHERE id = ? AND user_id = ?",
                   {progress ? SqlValue(*progress) : sqlNull(), sqlInt(rawStart), sqlText(anchorText), nowIso(), bookId,
                    request.me().id}));
  // Zero updated rows means the book is missing or belongs to another user; both give the same
  // 404.
  if (changed == 0) return apiError(404, "Book not found");
  return Reply::ok();
}

// Reads the stored author because search_key combines title and author; that SELECT also checks
// ownership, which is why the UPDATE filters by id alone.
Result<Reply> renameBook(Request& request, const Json& body) {
  BodyReader in(body);
  std::string bookId = in.string("bookId", 200);
  std::string title = trim(in.string("title", 4000));
  ORLAVIN_TRY_VOID(in.finish());
  if (title.empty()) return apiError(400, "The title must not be empty");
  auto& db = request.db();
  ORLAVIN_TRY(auto rows, sql(db, "SELECT author FROM books WHERE id = ? AND user_id = ?", {bookId, request.me().id}));
  if (rows.empty()) return apiError(404, "Book not found");
  ORLAVIN_TRY(auto changed, exec(db, "UPDATE books SET title = ?, search_key = ?, title_sort = ? WHERE id = ?",
                                 {title, searchKey(title, rows[0].optText(0)), collationKey(title), bookId}));
  (void)changed;
  return Reply::ok();
}

// Starts from the stored values and replaces only the fields the body names; the UPDATE rewrites
// every column and recomputes search_key and title_sort.
Result<Reply> updateMetadata(Request& request, const Json& body) {
  BodyReader in(body);
  std::string bookId = in.string("bookId", 200);
  std::optional<std::string> title = in.optString("title", 4000);
  std::optional<std::string> author = in.optString("author", 4000);
  std::optional<std::string> language = in.optString("language", 20);
  std::optional<std::string> isbn = in.optString("isbn", 100);
  ORLAVIN_TRY_VOID(in.finish());

  auto& db = request.db();
  const std::string& userId = request.me().id;
  ORLAVIN_TRY(auto rows, sql(db, "SELECT title, author, language, isbn, isbn13, isbn_source FROM books WHERE id = ? AND user_id = ?",
                             {bookId, userId}));
  if (rows.empty()) return apiError(404, "Book not found");
  std::string newTitle = rows[0].text(0);
  std::optional<std::string> newAuthor = rows[0].optText(1);
  std::string newLanguage = rows[0].text(2);
  std::optional<std::string> newIsbn = rows[0].optText(3);
  std::optional<std::string> newIsbn13 = rows[0].optText(4);
  std::optional<std::string> newSource = rows[0].optText(5);
  if (title) {
    newTitle = trim(*title);
    if (newTitle.empty()) return apiError(400, "The title must not be empty");
  }
  // Checks the key itself, so "author": null or a blank author clears it, while a missing key
  // keeps the stored one.
  if (body.contains("author")) {
    newAuthor = author ? std::optional<std::string>(trim(*author)) : std::nullopt;
    if (newAuthor && newAuthor->empty()) newAuthor.reset();
  }
  if (language) {
    if (!validLanguage(*language)) return apiError(400, "language must be a language code such as \"en\"");
    newLanguage = *language;
  }
  // An empty ISBN clears isbn, isbn13 and the source together; unlike createBook, an unreadable
  // ISBN is rejected here instead of being kept.
  if (body.contains("isbn")) {
    std::string typed = trim(isbn.value_or(std::string()));
    if (typed.empty()) {
      newIsbn.reset();
      newIsbn13.reset();
      newSource.reset();
    } else {
      auto parsed = isbn::parse(typed);
      if (!parsed) return apiError(400, "Invalid ISBN");
      // The edited book is excluded so re-saving its current ISBN does not count as a duplicate.
      ORLAVIN_TRY(bool taken, isbnTaken(db, userId, parsed->isbn13, bookId));
      if (taken) return duplicateIsbn();
      newIsbn = typed;
      newIsbn13 = parsed->isbn13;
      newSource = "manual";
    }
  }
  // Filters by id alone because the SELECT above already matched both id and user.
  auto changed = exec(db,
                      "UPDATE books SET title = ?, author = ?, language = ?, isbn = ?, isbn13 = ?, isbn_source = ?, "
                      "search_key = ?, title_sort = ? WHERE id = ?",
                      {newTitle, sqlText(newAuthor), newLanguage, sqlText(newIsbn), sqlText(newIsbn13),
                       sqlText(newSource), searchKey(newTitle, newAuthor), collationKey(newTitle), bookId});
  if (!changed) {
    if (changed.error().status == kConflictStatus) return duplicateIsbn();
    return changed.takeError();
  }
  return Reply::ok();
}

// With touch=1 the book's last_read_at is stamped before reading, which moves it up in the shelf's
// "recent" order; the GET route's extra predicate tests the same parameter.
Result<Reply> bookDetail(Request& request) {
  auto& db = request.db();
  const std::string id = request.query("id");
  const std::string& userId = request.me().id;
  if (request.query("touch") == "1") {
    ORLAVIN_TRY(auto touched, exec(db, "UPDATE books SET last_read_at = ? WHERE id = ? AND user_id = ?", {nowIso(), id, userId}));
    (void)touched;
  }
  // The inner join means a book without a book_texts row is reported as not found.
  ORLAVIN_TRY(auto rows, sql(db,
                             std::string("SELECT ") + kBookColumns +
                                 ", t.content, t.toc, anchor_text, raw_start FROM books JOIN book_texts t ON "
                                 "t.book_id = books.id WHERE id = ? AND user_id = ?",
                             {id, userId}));
  if (rows.empty()) return apiError(404, "Book not found");
  const auto& r = rows[0];
  Json book = bookJson(r);
  book["content"] = r.text(15);
  Json toc = storedJson(r.optText(16));
  // A stored toc that is missing or not a list is sent as an empty list.
  if (!toc.is_array()) toc = Json::array();
  Json progress = nullptr;
  // progress is null only when both anchor_text and raw_start are null; the ratio is not part of
  // it.
  if (!r.isNull(17) || !r.isNull(18)) progress = Json{{"anchorText", optJson(r.optText(17))}, {"rawStart", optJson(r.optInteger(18))}};
  return Reply::json(Json{{"book", std::move(book)}, {"toc", std::move(toc)}, {"progress", std::move(progress)}});
}

// page runs from 1 to 1,000,000 and pageSize from 1 to 200. Example: page 3 with pageSize 20 gives
// OFFSET 40.
Result<Reply> shelf(Request& request) {
  ORLAVIN_TRY(auto page, queryInteger(request.query("page"), "page", 1, 1'000'000));
  ORLAVIN_TRY(auto pageSize, queryInteger(request.query("pageSize"), "pageSize", 1, kMaxPageSize));
  const std::int64_t size = pageSize.value_or(kDefaultShelfPageSize);
  const std::int64_t offset = (page.value_or(1) - 1) * size;
  std::string sort = request.query("sort");
  std::string order;
  // Each order ends with id so that equal sort values keep a fixed order and pages do not overlap
  // or skip books.
  if (sort.empty() || sort == "recent") order = "COALESCE(last_read_at, created_at) DESC, created_at DESC, id";
  else if (sort == "title") order = "title_sort, id";
  else if (sort == "progress") order = "progress_ratio DESC, COALESCE(last_read_at, created_at) DESC, id";
  else return apiError(400, "sort must be \"recent\", \"title\" or \"progress\"");

  // Filters: q over title and author, then the language. The language counts take q into
  // account but not the language, so the filter menu keeps offering every language.
  std::string where = "user_id = ?";
  // Parameters are appended in the order their placeholders appear in the WHERE text, then LIMIT
  // and OFFSET.
  SqlParams params{request.me().id};
  std::string q = trim(request.query("q"));
  if (!q.empty()) {
    where += " AND search_key LIKE ? ESCAPE '\\'";
    // The query is lowered with lowerKey, the same function that built search_key, so matching
    // ignores case.
    params.emplace_back(containsPattern(lowerKey(q)));
  }
  SqlParams countParams = params;
  std::string countWhere = where;
  std::string lang = request.query("lang");
  // An empty lang or "all" means no language filter.
  if (!lang.empty() && lang != "all") {
    where += " AND language = ?";
    params.emplace_back(lang);
  }
  auto& db = request.db();
  // The total uses the full filter, language included, but no paging, so it gives the number of
  // matching books across all pages.
  ORLAVIN_TRY(auto total, sql(db, "SELECT COUNT(*) FROM books WHERE " + where, params));
  SqlParams pageParams = params;
  pageParams.emplace_back(size);
  pageParams.emplace_back(offset);
  // Each card also carries the book's own appearance settings (background, texture, font).
  ORLAVIN_TRY(auto rows, sql(db, std::string("SELECT ") + kSummaryColumns +
                                     ", (SELECT s.prefs FROM book_settings s WHERE s.book_id = books.id) FROM books WHERE " +
                                     where + " ORDER BY " + order + " LIMIT ? OFFSET ?",
                             pageParams));
  ORLAVIN_TRY(auto languages, sql(db, "SELECT language, COUNT(*) FROM books WHERE " + countWhere +
                                          " GROUP BY language ORDER BY COUNT(*) DESC, language",
                                  countParams));
  Json books = Json::array();
  for (const auto& r : rows) {
    Json book = summaryJson(r);
    // Index 11 is the book_settings subquery that follows the eleven summary columns.
    Json prefs = storedJson(r.optText(11));
    if (prefs.is_object()) {
      Json appearance = Json::object();
      // Only these four keys are copied; prefs is left out when the settings are not an object or
      // contain none of them.
      for (const char* key : {"readerTexture", "readerBgColorLight", "readerBgColorDark", "fontPerLanguage"})
        if (prefs.contains(key)) appearance[key] = prefs[key];
      if (!appearance.empty()) book["prefs"] = std::move(appearance);
    }
    books.push_back(std::move(book));
  }
  Json counts = Json::array();
  for (const auto& r : languages) counts.push_back(Json{{"language", r.text(0)}, {"count", r.integer(1)}});
  return Reply::json(Json{{"books", std::move(books)}, {"total", total[0].integer(0)}, {"languageCounts", std::move(counts)}});
}

// The presence of an id in the query chooses the single-book reply over the paged shelf.
Result<Reply> getBooks(Request& request) {
  if (request.hasQuery("id")) return bookDetail(request);
  return shelf(request);
}

Result<Reply> postBooks(Request& request) {
  ORLAVIN_TRY(Json body, request.jsonBody());
  BodyReader in(body);
  // A body without action is treated as a create.
  std::string action = in.optString("action", 100).value_or("create");
  ORLAVIN_TRY_VOID(in.finish());
  if (action == "create") return createBook(request, body);
  // The unload-time progress beacon can only POST.
  if (action == "saveProgress") return saveProgress(request, body);
  return apiError(400, "Unknown action");
}

Result<Reply> putBooks(Request& request) {
  ORLAVIN_TRY(Json body, request.jsonBody());
  BodyReader in(body);
  // Unlike POST, PUT requires an explicit action.
  std::string action = in.string("action", 100);
  ORLAVIN_TRY_VOID(in.finish());
  if (action == "saveProgress") return saveProgress(request, body);
  if (action == "rename") return renameBook(request, body);
  if (action == "metadata") return updateMetadata(request, body);
  return apiError(400, "Unknown action");
}

Result<Reply> deleteBook(Request& request) {
  // The id comes from the query string; an empty one is rejected before any delete runs.
  const std::string id = request.query("id");
  if (id.empty()) return apiError(400, "id is required");
  // Bookmarks, notes, settings and the cover go with the book; vocabulary entries stay,
  // without a book, in the summary's deleted-book group.
  ORLAVIN_TRY(auto removed, exec(request.db(), "DELETE FROM books WHERE id = ? AND user_id = ?", {id, request.me().id}));
  // A missing book and another user's book both give 404; success has no body.
  if (removed == 0) return apiError(404, "Book not found");
  return Reply::noContent();
}

// The book id is the segment captured by the cover route's pattern; joining books restricts covers
// to the caller's own books.
Result<Reply> cover(Request& request) {
  ORLAVIN_TRY(auto rows, sql(request.db(),
                             "SELECT c.mime, c.bytes FROM book_covers c JOIN books b ON b.id = c.book_id "
                             "WHERE c.book_id = ? AND b.user_id = ?",
                             {request.pathPart(1), request.me().id}));
  if (rows.empty()) return apiError(404, "No cover");
  Reply reply = Reply::bytes(rows[0].text(1), rows[0].text(0));
  // The cover may be cached by the browser only, for 86400 seconds (one day).
  reply.headers.emplace_back("Cache-Control", "private, max-age=86400");
  reply.headers.emplace_back("X-Content-Type-Options", "nosniff");
  // An SVG cover must not run script when opened directly.
  reply.headers.emplace_back("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; sandbox");
  return reply;
}

}  // namespace

// Looks up a book the user owns and returns its id, title and language, or a 404 when there is no
// such book.
Result<SqlRow> requireBook(SqlConnection& db, const std::string& userId, const std::string& bookId) {
  ORLAVIN_TRY(auto rows, sql(db, "SELECT id, title, language FROM books WHERE id = ? AND user_id = ?", {bookId, userId}));
  if (rows.empty()) return apiError(404, "Book not found");
  return rows[0];
}

// POST gets the Book body limit because its body carries the whole text and the base64 cover.
void addBookRoutes(RouteList& routes) {
  routes.push_back({"GET", "/api/v1/users/me/books", Access::User, TxMode::Read, getBooks,
                    [](const httplib::Request& req) { return req.get_param_value("touch") == "1"; }});
  routes.push_back({"POST", "/api/v1/users/me/books", Access::User, TxMode::Write, postBooks, nullptr, BodyLimit::Book});
  routes.push_back({"PUT", "/api/v1/users/me/books", Access::User, TxMode::Write, putBooks});
  routes.push_back({"DELETE", "/api/v1/users/me/books", Access::User, TxMode::Write, deleteBook});
  routes.push_back({"GET", "/api/v1/books/([^/]+)/cover", Access::User, TxMode::Read, cover});
}

}  // namespace orlavin::cloud
