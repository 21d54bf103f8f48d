/*
 * Bookmarks served by the cloud's API, with table hybrid_bookmarks as both cache and offline
 * store. listByBook, create and deleteById run when the user acts. replayCreate and replayDelete
 * run later, when the outbox processor replays the entries those methods queued;
 * registerSyncHandlers connects them. An offline create stores its requestKey in the outbox entry,
 * and the replay sends that same key. When a replay brings a cloud id, adoptCloudIdInTx renames
 * the row and every id listener still registered is told.
 */
#include "core/sync/bookmarks_repository.h"


#include "core/log/log_facility.h"
#include "core/sync/book_records.h"

namespace orlavin::sync {

namespace {

constexpr std::string_view kDomain = "bookmarks";
// hasUpdatedAt stays true and editOp stays empty: bookmarks have no edit operation, so no queued
// edit is looked for.
constexpr RecordTable kTable{"hybrid_bookmarks", kDomain, "bookmarkId"};

// page is stored as a 64-bit integer and narrowed back to int here.
api::Bookmark bookmarkOf(const SqlRow& row) {
  return api::Bookmark{row.text("id"),
                       row.text("book_id"),
                       row.text("user_id"),
                       static_cast<int>(row.integer("page")),
                       row.optionalText("label"),
                       row.optionalText("anchor_text"),
                       optInt(row, "raw_start"),
                       row.text("created_at")};
}

// Every column is written, so any earlier values of the row are replaced, including deleted; each
// caller chooses updated_at.
Result<void> upsert(SqliteRunner& r, const api::Bookmark& b, const std::string& updatedAt, bool deleted) {
  return r.run(
      "INSERT OR REPLACE INTO hybrid_bookmarks (id, book_id, user_id, page, label, anchor_text, raw_start, "
      "created_at, updated_at, deleted) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {b.id, b.bookId, b.userId, std::int64_t{b.page}, sqlText(b.label), sqlText(b.anchorText), sqlInt(b.rawStart),
       b.createdAt, updatedAt, std::int64_t{deleted ? 1 : 0}});
}

nlohmann::json createBodyOf(const api::NewBookmark& body) { return api::bookmarks::createBody(body); }

// Rebuilds a create body from a stored payload. A missing page becomes 0, missing label and anchor
// text become empty strings, and a missing rawStart stays absent.
api::NewBookmark newBookmarkOf(const nlohmann::json& body) {
  api::NewBookmark b;
  b.page = bodyInt(body, "page").value_or(0);
  b.label = bodyText(body, "label").value_or("");
  b.anchorText = bodyText(body, "anchorText").value_or("");
  b.rawStart = bodyInt(body, "rawStart");
  return b;
}

// A list refresh stores cloud rows with updated_at set to their createdAt. With no signature,
// every waiting create is listed after the cloud's records; with no keepEdits, no local fields are
// kept over the cloud's.
const RecordCodec<api::Bookmark> kCodec{
    [](SqliteRunner& r, const api::Bookmark& b, bool deleted) { return upsert(r, b, b.createdAt, deleted); },
    bookmarkOf, {}};

}  // namespace

asio::awaitable<Result<std::vector<api::Bookmark>>> HybridBookmarksRepository::listByBook(std::string bookId) {
  // Each user-facing method needs a signed-in user; the replays use the user stored in the entry
  // instead.
  const auto user = ctx_.signedInUser();
  if (!user) co_return notSignedIn();
  auto ask = api::bookmarks::listByBook(ctx_.http, bookId);
  auto cloud = co_await std::move(ask);
  if (cloud.ok()) {
    auto& records = *cloud;
    auto refresh = ctx_.db.transaction([&](SqliteRunner& r) -> Result<std::vector<api::Bookmark>> {
      // complete is true: the list is the whole set, so non-temporary rows are dropped before the
      // cloud's records are stored again.
      ORLAVIN_TRY(auto merged, mergeCloudListInTx(r, kTable, bookId, records, true, kCodec));
      return std::move(merged.records);
    });
    co_return co_await std::move(refresh);
  }
  // Any cloud failure falls back to the table, not only an unreachable cloud.
  log::warn("[hybrid-bookmarks] listByBook HTTP failed, falling back to local: " + cloud.error().message);
  // An empty user_id matches offline creates, whose user stays empty until the cloud answers.
  // Tombstones stay hidden.
  auto local = ctx_.db.queryAll(
      "SELECT * FROM hybrid_bookmarks WHERE book_id = ? AND deleted = 0 AND user_id IN (?, '') ORDER BY created_at",
      {bookId, *user});
  auto rows = co_await std::move(local);
  if (!rows.ok()) co_return rows.takeError();
  std::vector<api::Bookmark> answer;
  for (const auto& row : *rows) answer.push_back(bookmarkOf(row));
  co_return answer;
}

asio::awaitable<Result<api::Bookmark>> HybridBookmarksRepository::create(std::string bookId, api::NewBookmark body) {
  const auto user = ctx_.signedInUser();
  if (!user) co_return notSignedIn();
  // The same key goes into the outbox entry, so the replay sends what this first attempt sent.
  const std::string requestKey = newUuid();
  auto ask = api::bookmarks::create(ctx_.http, bookId, body, requestKey);
  auto cloud = co_await std::move(ask);
  if (cloud.ok()) {
    const api::Bookmark created = *cloud;
    const std::string now = nowIso();
    // The cloud's copy is cached with updated_at set to now.
    auto store = ctx_.db.transaction([&](SqliteRunner& r) { return upsert(r, created, now, false); });
    auto stored = co_await std::move(store);
    // A failed cache write is returned as the create's failure.
    if (!stored.ok()) co_return stored.takeError();
    co_return created;
  }
  // A refusal (a limit, a missing book) is the answer; only an unreachable cloud is offline.
  if (!isUnreachable(cloud.error())) co_return cloud.takeError();

  api::Bookmark local;
  // The temp_ id marks the row as waiting. userId stays empty until adoptCloudIdInTx writes the
  // cloud's.
  local.id = newTempId();
  local.bookId = bookId;
  local.userId = "";
  local.page = body.page;
  // An empty label or anchor text is stored as absent, not as an empty string.
  if (!body.label.empty()) local.label = body.label;
  if (!body.anchorText.empty()) local.anchorText = body.anchorText;
  local.rawStart = body.rawStart;
  local.createdAt = nowIso();
  // The payload holds what replayCreate needs: the temporary id to rename, the book and the
  // request body.
  const nlohmann::json payload{{"tempId", local.id}, {"bookId", bookId}, {"body", createBodyOf(body)}};
  // The row and its create entry are written in one transaction, so neither is stored without the
  // other.
  auto write = ctx_.db.transaction([&](SqliteRunner& r) -> Result<void> {
    ORLAVIN_TRY_VOID(upsert(r, local, local.createdAt, false));
    ORLAVIN_TRY(auto id, Outbox::appendInTx(r, kDomain, "create", payload, *user, requestKey));
    (void)id;
    return success();
  });
  auto written = co_await std::move(write);
  if (!written.ok()) co_return written.takeError();
  // Reached only after the transaction succeeded.
  ctx_.trigger();
  co_return local;
}

asio::awaitable<Result<void>> HybridBookmarksRepository::deleteById(std::string bookmarkId) {
  const auto user = ctx_.signedInUser();
  if (!user) co_return notSignedIn();
  bool queued = false;
  auto write = ctx_.db.transaction([&](SqliteRunner& r) -> Result<void> {
    // queued is false when a create that was never sent was dropped; then there is nothing to sync
    // and no trigger.
    ORLAVIN_TRY(queued, deleteRecordInTx(r, kTable, bookmarkId, *user));
    return success();
  });
  auto written = co_await std::move(write);
  if (!written.ok()) co_return written.takeError();
  if (queued) ctx_.trigger();
  co_return success();
}

asio::awaitable<Result<void>> HybridBookmarksRepository::replayCreate(OutboxEntry entry) {
  // A payload missing tempId or bookId yields empty strings.
  const std::string tempId = bodyText(entry.payload, "tempId").value_or("");
  const std::string bookId = bodyText(entry.payload, "bookId").value_or("");
  auto ask = api::bookmarks::create(ctx_.http, bookId,
                                    newBookmarkOf(entry.payload.value("body", nlohmann::json::object())), entry.requestKey);
  auto cloud = co_await std::move(ask);
  // On failure the error goes back to the processor, and nothing is changed here.
  if (!cloud.ok()) co_return cloud.takeError();
  const CreatedRecord created{tempId, cloud->id, cloud->userId, cloud->createdAt};
  auto swap = ctx_.db.transaction([&](SqliteRunner& r) { return adoptCloudIdInTx(r, kTable, created, entry.userId); });
  Result<void> swapped = co_await std::move(swap);
  if (!swapped.ok()) co_return swapped;
  const BookmarkIds adopted{cloud->id, cloud->userId, cloud->createdAt};
  // The loop runs over a copy, so a listener may add or remove listeners while it runs. The
  // contains check skips any listener removed during the loop.
  const auto listeners = idListeners_;
  for (const auto& [id, listener] : listeners) {
    if (idListeners_.contains(id)) listener(tempId, adopted);
  }
  co_return success();
}

std::uint64_t HybridBookmarksRepository::addIdListener(IdListener listener) {
  // Ids start at 1 and only grow, so a removed id is never handed out again.
  const std::uint64_t id = nextListenerId_++;
  idListeners_.emplace(id, std::move(listener));
  return id;
}

void HybridBookmarksRepository::removeIdListener(std::uint64_t id) { idListeners_.erase(id); }

asio::awaitable<Result<void>> HybridBookmarksRepository::replayDelete(OutboxEntry entry) {
  const std::string id = bodyText(entry.payload, "bookmarkId").value_or("");
  auto ask = api::bookmarks::deleteById(ctx_.http, id);
  auto cloud = co_await std::move(ask);
  // The row stays deleted here until a whole list from the cloud no longer holds it: a list the
  // cloud made before this delete reached it must not bring the record back.
  co_return cloud;
}

// Only create and delete are registered, because bookmarks have no edit operation.
void HybridBookmarksRepository::registerSyncHandlers(OutboxProcessor& processor) {
  processor.registerHandler(std::string(kDomain), "create", [this](const OutboxEntry& e) { return replayCreate(e); });
  processor.registerHandler(std::string(kDomain), "delete", [this](const OutboxEntry& e) { return replayDelete(e); });
}

}  // namespace orlavin::sync
