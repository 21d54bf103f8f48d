/*
 * Books keep two kinds of rows in hybrid_books: cloud books cached with server_id set to their
 * cloud id, and device-only books whose server_id is NULL and which are never sent. The shelf
 * appends the device-only rows to the cloud's page. Detail reads serve a device-only book from the
 * table; otherwise they ask the cloud, write its answer back as cache, and fall back to that cache
 * on failure. Rename, metadata edits and removal go to the cloud for cloud books and to the table
 * for device-only ones. Only reading positions are queued in the outbox, and replaySaveProgress
 * sends them.
 */
#include "core/sync/books_repository.h"

#include <algorithm>

#include "core/log/log_facility.h"
#include "core/store/context_log.h"

namespace orlavin::sync {

namespace {

constexpr std::string_view kDomain = "books";
constexpr std::string_view kSaveProgress = "saveProgress";

// Length in UTF-16 code units of UTF-8 text: every offset of a book counts those.
std::size_t utf16Length(std::string_view text) {
  // Example: "a", "é" and an emoji are 1 + 2 + 4 bytes. The lead bytes count 1, 1 and 2 (0xF0 and
  // above), and continuation bytes count 0, giving 4, the same as their UTF-16 length.
  std::size_t units = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) == 0x80) continue;  // continuation byte
    units += c >= 0xF0 ? 2 : 1;        // a four-byte sequence is a surrogate pair
  }
  return units;
}

api::BookSummary shelfItemOf(const SqlRow& row) {
  api::BookSummary b;
  b.id = row.text("id");
  b.userId = row.text("user_id");
  b.title = row.text("title");
  b.author = row.optionalText("author");
  b.language = row.text("language");
  b.createdAt = row.text("created_at");
  b.coverUrl = row.optionalText("cover_url");
  b.rawStart = optInt(row, "progress_raw_start");
  // The whole text is scanned for every shelf row to turn the saved offset into a ratio.
  const std::size_t length = utf16Length(row.text("content"));
  double ratio = 0;
  // Example: rawStart 500 in a 2000-unit text gives 0.25. An offset past the end is capped at 1.0,
  // and no offset or an empty text gives 0.
  if (b.rawStart && length > 0) ratio = std::min(1.0, static_cast<double>(*b.rawStart) / static_cast<double>(length));
  b.progressRatio = ratio;
  b.lastReadAt = std::nullopt;
  // A row without a status reads as "ready".
  b.status = row.optionalText("status").value_or("ready");
  // Every item built here is device-only; the shelf marks the cloud's items "cloud".
  b.library = "local";
  return b;
}

api::BookDetail detailOf(const SqlRow& row) {
  api::BookDetail d;
  api::Book& b = d.book;
  b.id = row.text("id");
  b.userId = row.text("user_id");
  b.title = row.text("title");
  b.author = row.optionalText("author");
  b.language = row.text("language");
  b.content = row.text("content");
  b.createdAt = row.text("created_at");
  b.coverUrl = row.optionalText("cover_url");
  b.contentHash = row.optionalText("content_hash");
  b.status = row.optionalText("status").value_or("ready");
  b.isbn = row.optionalText("isbn");
  b.isbn13 = row.optionalText("isbn13");
  b.isbnSource = row.optionalText("isbn_source");
  b.publisher = row.optionalText("publisher");
  b.publishedYear = optInt(row, "published_year");
  // subjects stays absent unless the cell holds an array; entries that are not strings are
  // skipped.
  auto subjects = jsonCell(row, "subjects_json");
  if (subjects.is_array()) {
    std::vector<std::string> list;
    for (const auto& s : subjects)
      if (s.is_string()) list.push_back(s.get<std::string>());
    b.subjects = std::move(list);
  }
  auto toc = jsonCell(row, "toc_json");
  // toc is always an array for callers, empty when the cell holds none.
  d.toc = toc.is_array() ? toc : nlohmann::json::array();
  auto anchor = row.optionalText("progress_anchor_text");
  auto raw = optInt(row, "progress_raw_start");
  // progress is set when either part is stored.
  if (anchor || raw) d.progress = api::BookProgress{anchor, raw};
  return d;
}

Result<void> writeCloudRow(SqliteRunner& r, const api::BookDetail& d) {
  const api::Book& b = d.book;
  // Absent subjects and an empty or non-array toc are stored as a JSON null.
  nlohmann::json subjects = b.subjects ? nlohmann::json(*b.subjects) : nlohmann::json();
  nlohmann::json toc = d.toc.is_array() && !d.toc.empty() ? d.toc : nlohmann::json();
  std::optional<std::string> anchor;
  std::optional<int> raw;
  if (d.progress) {
    anchor = d.progress->anchorText;
    raw = d.progress->rawStart;
  }
  // server_id gets the cloud id, which marks a cloud book, and deleted is reset to 0. INSERT OR
  // REPLACE rewrites the whole row, so a local position survives only if the caller put it into
  // d.progress.
  return r.run(
      "INSERT OR REPLACE INTO hybrid_books (id, user_id, server_id, title, author, language, content, created_at, "
      "cover_url, content_hash, status, isbn, isbn13, isbn_source, publisher, published_year, subjects_json, "
      "toc_json, progress_anchor_text, progress_raw_start, deleted) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)",
      {b.id, b.userId, b.id, b.title, sqlText(b.author), b.language, b.content, b.createdAt, sqlText(b.coverUrl),
       sqlText(b.contentHash), b.status, sqlText(b.isbn), sqlText(b.isbn13), sqlText(b.isbnSource),
       sqlText(b.publisher), sqlInt(b.publishedYear), sqlJson(subjects), sqlJson(toc), sqlText(anchor), sqlInt(raw)});
}

void addCounts(std::vector<api::LanguageCount>& counts, const std::vector<api::BookSummary>& books) {
  for (const auto& b : books) {
    // The list is searched linearly; a language seen for the first time gets a count of 1.
    auto it = std::find_if(counts.begin(), counts.end(), [&](const api::LanguageCount& c) { return c.language == b.language; });
    if (it == counts.end()) counts.push_back({b.language, 1});
    else ++it->count;
  }
}

}  // namespace

asio::awaitable<Result<api::ShelfPage>> HybridBooksRepository::loadShelf(api::ShelfQuery query) {
  const auto user = ctx_.signedInUser();
  if (!user) co_return notSignedIn();
  // Only device-only rows are read; cloud books come from the cloud's page, not from the cache.
  auto read = ctx_.db.queryAll(
      "SELECT * FROM hybrid_books WHERE server_id IS NULL AND deleted = 0 AND user_id = ? ORDER BY created_at DESC",
      {*user});
  auto rows = co_await std::move(read);
  if (!rows.ok()) co_return rows.takeError();
  std::vector<api::BookSummary> local;
  nlohmann::json ids = nlohmann::json::array();
  for (const auto& row : *rows) {
    local.push_back(shelfItemOf(row));
    ids.push_back(local.back().id);
  }
  store::logWithContext(log::Level::Info, "[hybrid-books] readLocalOnlyShelf", {{"count", local.size()}, {"ids", ids}});

  // The query goes to the cloud only. Device-only books are not filtered or paged by it and are
  // added to whatever page comes back.
  auto ask = api::books::loadShelf(ctx_.http, std::move(query));
  auto cloud = co_await std::move(ask);
  if (cloud.ok()) {
    api::ShelfPage page = std::move(cloud).value();
    for (auto& b : page.books) b.library = "cloud";
    addCounts(page.languageCounts, local);
    // Example: a cloud page with total 40 plus 3 device-only books reports 43.
    page.total += static_cast<int>(local.size());
    page.books.insert(page.books.end(), local.begin(), local.end());
    co_return page;
  }
  // On any cloud failure only device-only books are shown; cached cloud rows are not used on the
  // shelf.
  store::logWithContext(log::Level::Warn, "[hybrid-books] loadShelf HTTP failed, serving local-only",
                        {{"error", cloud.error().message}});
  api::ShelfPage page;
  page.total = static_cast<int>(local.size());
  addCounts(page.languageCounts, local);
  page.books = std::move(local);
  co_return page;
}

asio::awaitable<Result<api::BookDetail>> HybridBooksRepository::loadDetail(std::string bookId, api::Touch touch,
                                                                          api::HttpRequestOptions options) {
  const auto user = ctx_.signedInUser();
  if (!user) co_return notSignedIn();
  auto read = ctx_.db.queryAll("SELECT * FROM hybrid_books WHERE id = ? AND deleted = 0 AND user_id = ?", {bookId, *user});
  auto rows = co_await std::move(read);
  if (!rows.ok()) co_return rows.takeError();
  // A device-only book is answered from the table and never asks the cloud.
  if (!rows->empty() && rows->front().isNull("server_id")) co_return detailOf(rows->front());

  // A position saved here and not yet acknowledged by the cloud when the request goes out is
  // newer than the cloud's answer can be: the cached row keeps it and the caller gets it, so a
  // book reopened before the replay does not jump back to an older page. A position the cloud
  // refused until it was set aside is not such a change: the cloud's answer wins over it.
  std::optional<api::BookProgress> unsentProgress;
  if (!rows->empty()) {
    auto local = detailOf(rows->front()).progress;
    if (local) {
      // Checks for a queued saveProgress entry of this book, matched on the payload's body.bookId.
      auto check = ctx_.db.transaction([&](SqliteRunner& r) {
        return Outbox::hasLiveEntryInTx(r, kDomain, {kSaveProgress}, "body.bookId", bookId);
      });
      auto queued = co_await std::move(check);
      // A failed check counts as no queued position, so the cloud's position wins.
      if (queued.ok() && *queued) unsentProgress = std::move(local);
    }
  }

  auto ask = api::books::loadDetail(ctx_.http, bookId, touch, std::move(options));
  auto cloud = co_await std::move(ask);
  if (cloud.ok()) {
    api::BookDetail& detail = *cloud;
    // The unsent position replaces the cloud's, both in the answer and, through writeCloudRow, in
    // the cached row.
    if (unsentProgress) detail.progress = std::move(unsentProgress);
    auto write = ctx_.db.transaction([&](SqliteRunner& r) { return writeCloudRow(r, detail); });
    auto written = co_await std::move(write);
    // A failed cache write is only logged; the cloud's answer is still returned.
    if (!written.ok()) log::warn("[hybrid-books] loadDetail cache write failed: " + written.error().message);
    store::logWithContext(log::Level::Info, "[hybrid-books] loadDetail HTTP",
                          {{"bookId", bookId}, {"textLength", utf16Length(detail.book.content)}, {"tocCount", detail.toc.size()}});
    // detail refers into cloud, so the replaced progress is what the caller receives.
    co_return std::move(cloud).value();
  }
  // Without a cached row there is nothing to fall back to, so the cloud's error is returned.
  if (rows->empty()) co_return cloud.takeError();
  store::logWithContext(log::Level::Warn, "[hybrid-books] loadDetail HTTP failed, serving local",
                        {{"bookId", bookId}, {"error", cloud.error().message}});
  co_return detailOf(rows->front());
}

asio::awaitable<Result<bool>> HybridBooksRepository::isLocalOnly(std::string bookId, std::string userId) {
  // An id not in the device-only form answers false without a query.
  if (!isLocalBookId(bookId)) co_return false;
  // The row must still have server_id NULL and belong to userId.
  auto read = ctx_.db.queryAll("SELECT 1 AS found FROM hybrid_books WHERE id = ? AND server_id IS NULL AND user_id = ?",
                               {bookId, userId});
  auto rows = co_await std::move(read);
  if (!rows.ok()) co_return rows.takeError();
  co_return !rows->empty();
}

asio::awaitable<Result<void>> HybridBooksRepository::saveProgress(api::ProgressUpdate update) {
  const auto user = ctx_.signedInUser();
  if (!user) co_return notSignedIn();
  // A device-only book never goes to the cloud, which would refuse its position every time.
  const bool queue = !isLocalBookId(update.bookId);
  const nlohmann::json payload{{"body", api::books::progressBody(update)}};
  auto write = ctx_.db.transaction([&](SqliteRunner& r) -> Result<void> {
    // The row's position changes before the cloud hears of it; loadDetail keeps it while the entry
    // waits. An id with no row changes nothing here.
    ORLAVIN_TRY_VOID(r.run("UPDATE hybrid_books SET progress_anchor_text = ?, progress_raw_start = ? WHERE id = ?",
                           {update.anchorText, sqlInt(update.rawStart), update.bookId}));
    if (!queue) return success();
    ORLAVIN_TRY(auto id, Outbox::appendInTx(r, kDomain, kSaveProgress, payload, *user));
    (void)id;
    return success();
  });
  auto written = co_await std::move(write);
  if (!written.ok()) co_return written.takeError();
  if (queue) ctx_.trigger();
  co_return success();
}

bool HybridBooksRepository::saveProgressBeacon(const api::ProgressUpdate& update) {
  // A device-only book counts as saved without any request.
  if (isLocalBookId(update.bookId)) return true;
  return api::books::saveProgressBeacon(ctx_.http, update);
}

asio::awaitable<Result<void>> HybridBooksRepository::rename(std::string bookId, std::string title) {
  const auto user = ctx_.signedInUser();
  if (!user) co_return notSignedIn();
  auto check = isLocalOnly(bookId, *user);
  auto local = co_await std::move(check);
  if (!local.ok()) co_return local.takeError();
  // A device-only book is renamed in the table only. A cloud book is renamed in the cloud, and its
  // cached title is refreshed by the next loadDetail.
  if (*local) {
    auto write = ctx_.db.run("UPDATE hybrid_books SET title = ? WHERE id = ?", {title, bookId});
    co_return co_await std::move(write);
  }
  auto ask = api::books::rename(ctx_.http, bookId, title);
  co_return co_await std::move(ask);
}

asio::awaitable<Result<void>> HybridBooksRepository::updateMetadata(api::MetadataUpdate update) {
  const auto user = ctx_.signedInUser();
  if (!user) co_return notSignedIn();
  auto check = isLocalOnly(update.bookId, *user);
  auto local = co_await std::move(check);
  if (!local.ok()) co_return local.takeError();
  if (*local) {
    // Only the fields given change.
    auto write = ctx_.db.run(
        "UPDATE hybrid_books SET title = coalesce(?, title), author = coalesce(?, author), "
        "language = coalesce(?, language), isbn = coalesce(?, isbn) WHERE id = ?",
        {sqlText(update.title), sqlText(update.author), sqlText(update.language), sqlText(update.isbn), update.bookId});
    co_return co_await std::move(write);
  }
  auto ask = api::books::updateMetadata(ctx_.http, std::move(update));
  co_return co_await std::move(ask);
}

asio::awaitable<Result<api::CreatedBook>> HybridBooksRepository::createFromUpload(api::CreateBookRequest request) {
  // Uploads go straight to the cloud; nothing is cached here.
  auto ask = api::books::createFromUpload(ctx_.http, std::move(request));
  co_return co_await std::move(ask);
}

asio::awaitable<Result<void>> HybridBooksRepository::forgetBook(std::string bookId) {
  auto write = ctx_.db.transaction([&](SqliteRunner& r) -> Result<void> {
    // The content hash is read before the row is deleted, because the cache cleanup below needs
    // it.
    ORLAVIN_TRY(auto rows, r.queryAll("SELECT content_hash FROM hybrid_books WHERE id = ?", {bookId}));
    ORLAVIN_TRY_VOID(r.run("DELETE FROM hybrid_books WHERE id = ?", {bookId}));
    ORLAVIN_TRY_VOID(r.run("DELETE FROM hybrid_book_settings WHERE book_id = ?", {bookId}));
    // Its position and settings still queued could only be refused now, and would then be
    // shown to the user as changes the cloud would not take.
    ORLAVIN_TRY(int positions, Outbox::dropForIdInTx(r, kDomain, "body.bookId", bookId));
    // Settings entries live in the preferences domain and name the book as bookId, not
    // body.bookId.
    ORLAVIN_TRY(int settings, Outbox::dropForIdInTx(r, "preferences", "bookId", bookId));
    (void)positions;
    (void)settings;
    if (!rows.empty() && !rows.front().isNull("content_hash")) {
      const std::string hash = rows.front().text("content_hash");
      // The sentence and search caches are keyed by text: another book with the same text keeps them.
      ORLAVIN_TRY(auto sharing, r.queryAll("SELECT 1 AS found FROM hybrid_books WHERE content_hash = ? LIMIT 1", {hash}));
      if (sharing.empty()) {
        ORLAVIN_TRY_VOID(r.run("DELETE FROM sentences_real WHERE content_hash = ?", {hash}));
        ORLAVIN_TRY_VOID(r.run("DELETE FROM sentence_meta WHERE content_hash = ?", {hash}));
        ORLAVIN_TRY_VOID(r.run("DELETE FROM search_index_blobs WHERE content_hash = ?", {hash}));
      }
    }
    return success();
  });
  co_return co_await std::move(write);
}

asio::awaitable<Result<void>> HybridBooksRepository::remove(std::string bookId) {
  const auto user = ctx_.signedInUser();
  if (!user) co_return notSignedIn();
  auto check = isLocalOnly(bookId, *user);
  auto local = co_await std::move(check);
  if (!local.ok()) co_return local.takeError();
  // A cloud book is removed in the cloud first; if that fails, nothing local is touched. A
  // device-only book skips the request.
  if (!*local) {
    auto ask = api::books::remove(ctx_.http, bookId);
    auto removed = co_await std::move(ask);
    if (!removed.ok()) co_return removed.takeError();
  }
  // Local data goes only after the cloud removal succeeded, or at once for a device-only book.
  auto forget = forgetBook(bookId);
  co_return co_await std::move(forget);
}

asio::awaitable<Result<std::string>> HybridBooksRepository::createLocalOnlyBook(LocalOnlyBookInput input,
                                                                                std::string userId) {
  const std::string id = newLocalBookId();
  // An empty or non-array toc is stored as a JSON null.
  nlohmann::json toc = input.toc.is_array() && !input.toc.empty() ? input.toc : nlohmann::json();
  // A plain INSERT with server_id NULL, which makes the book device-only; no outbox entry is
  // written.
  auto write = ctx_.db.run(
      "INSERT INTO hybrid_books (id, user_id, server_id, title, author, language, content, created_at, content_hash, "
      "status, isbn, toc_json, deleted) VALUES (?, ?, NULL, ?, ?, ?, ?, ?, ?, 'ready', ?, ?, 0)",
      {id, userId, input.title, sqlText(input.author), input.language, std::move(input.content), nowIso(),
       input.contentHash, sqlText(input.isbn), sqlJson(toc)});
  auto written = co_await std::move(write);
  if (!written.ok()) co_return written.takeError();
  store::logWithContext(log::Level::Info, "[hybrid-books] createLocalOnly inserted",
                        {{"bookId", id}, {"userId", userId}, {"title", input.title}});
  co_return id;
}

asio::awaitable<Result<void>> HybridBooksRepository::replaySaveProgress(OutboxEntry entry) {
  // Missing fields take defaults: empty strings, progress 0.0 and no rawStart.
  const nlohmann::json body = entry.payload.value("body", nlohmann::json::object());
  api::ProgressUpdate update;
  update.bookId = bodyText(body, "bookId").value_or("");
  update.anchorText = bodyText(body, "anchorText").value_or("");
  // progress is read only when the body holds it as a number.
  update.progress = body.is_object() && body.contains("progress") && body["progress"].is_number()
                        ? body["progress"].get<double>()
                        : 0.0;
  update.rawStart = bodyInt(body, "rawStart");
  auto ask = api::books::saveProgress(ctx_.http, std::move(update));
  co_return co_await std::move(ask);
}

void HybridBooksRepository::registerSyncHandlers(OutboxProcessor& processor) {
  // Only saveProgress is replayed; every other change to a book goes to the cloud directly.
  processor.registerHandler(std::string(kDomain), "saveProgress",
                            [this](const OutboxEntry& e) { return replaySaveProgress(e); },
                            Carries::WholeRecord);
}

}  // namespace orlavin::sync
