/*
 * Implements the vocabulary repository over the hybrid_vocabulary table, the HTTP vocabulary API
 * and the outbox. A book list asks the cloud first and merges the answer into the table in one
 * transaction; when the call fails, it reads the stored rows instead. A create goes to the cloud
 * directly, and only when the cloud is unreachable does it store a temp_-id row plus an outbox
 * create in one transaction, then trigger a pass. Raw-offset patches are always queued, and
 * deletes go through the shared delete helper. The handlers registered here replay queued entries,
 * and a replayed create swaps the temp id for the cloud id and notifies the id listeners.
 */
#include "core/sync/vocabulary_repository.h"


#include "core/log/log_facility.h"
#include "core/sync/book_records.h"
#include "core/store/context_log.h"

namespace orlavin::sync {

namespace {

constexpr std::string_view kDomain = "vocabulary";
// Passed to every shared record helper used here. "entryId" is also the payload key that
// patchRawStart writes and the replay handlers read.
constexpr RecordTable kTable{"hybrid_vocabulary", kDomain, "entryId", false, "patchRawStart"};

// The table holds no scheduling columns, so these get starting values; nextReviewAt copies
// createdAt, which makes a stored entry due from its creation.
VocabularyRecord recordOf(const SqlRow& row) {
  VocabularyRecord e;
  e.id = row.text("id");
  e.userId = row.text("user_id");
  e.bookId = row.optionalText("book_id");
  e.word = row.text("word");
  e.baseForm = row.optionalText("base_form");
  e.language = row.text("language");
  e.page = static_cast<int>(row.integer("page"));
  e.rawStart = optInt(row, "raw_start");
  e.meaning = row.optionalText("meaning");
  e.pos = row.optionalText("pos");
  e.posCategory = row.optionalText("pos_category");
  e.verbTable = jsonCell(row, "verb_table");
  e.nounInfo = jsonCell(row, "noun_info");
  e.context = row.optionalText("context");
  e.contextTranslation = row.optionalText("context_translation");
  e.createdAt = row.text("created_at");
  e.reviewCount = 0;
  e.easeFactor = 2.5;
  e.intervalDays = 0;
  e.nextReviewAt = e.createdAt;
  e.lastReviewedAt = std::nullopt;
  return e;
}

// INSERT OR REPLACE rewrites the whole row, so every column is set each time, including deleted as
// 0 or 1. Absent optional fields are stored as SQL NULL through sqlText, sqlInt and sqlJson.
Result<void> upsert(SqliteRunner& r, const api::VocabularyEntry& e, bool deleted) {
  return r.run(
      "INSERT OR REPLACE INTO hybrid_vocabulary (id, user_id, book_id, word, base_form, language, page, raw_start, "
      "meaning, pos, pos_category, verb_table, noun_info, context, context_translation, created_at, deleted) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {e.id, e.userId, sqlText(e.bookId), e.word, sqlText(e.baseForm), e.language, std::int64_t{e.page},
       sqlInt(e.rawStart), sqlText(e.meaning), sqlText(e.pos), sqlText(e.posCategory), sqlJson(e.verbTable),
       sqlJson(e.nounInfo), sqlText(e.context), sqlText(e.contextTranslation), e.createdAt,
       std::int64_t{deleted ? 1 : 0}});
}

// Rebuilds the request from a queued payload body. Missing text fields become empty strings and a
// missing page becomes 0; optional fields stay absent, and verbTable and nounInfo are copied as
// raw JSON only when present.
api::NewVocabularyEntry newEntryOf(const nlohmann::json& b) {
  api::NewVocabularyEntry e;
  e.bookId = bodyText(b, "bookId").value_or("");
  e.word = bodyText(b, "word").value_or("");
  e.baseForm = bodyText(b, "baseForm").value_or("");
  e.language = bodyText(b, "language").value_or("");
  e.page = bodyInt(b, "page").value_or(0);
  e.meaning = bodyText(b, "meaning").value_or("");
  e.pos = bodyText(b, "pos");
  e.posCategory = bodyText(b, "posCategory");
  if (b.is_object() && b.contains("verbTable")) e.verbTable = b["verbTable"];
  if (b.is_object() && b.contains("nounInfo")) e.nounInfo = b["nounInfo"];
  e.context = bodyText(b, "context");
  e.contextTranslation = bodyText(b, "contextTranslation");
  e.rawStart = bodyInt(b, "rawStart");
  return e;
}

// What a raw-offset patch changes.
void keepEdits(VocabularyRecord& cloud, const VocabularyRecord& local) { cloud.rawStart = local.rawStart; }

// Bundles the row writer, the row reader and keepEdits for the shared merge and adopt helpers; the
// third slot is left empty.
const RecordCodec<VocabularyRecord> kCodec{upsert, recordOf, {}, keepEdits};

// Lets the offline create turn the request's empty-string fields into absent ones, so they are
// stored as NULL rather than as "".
std::optional<std::string> nonEmpty(const std::string& s) {
  if (s.empty()) return std::nullopt;
  return s;
}

}  // namespace

void to_json(nlohmann::json& j, const VocabularyList& list) { j = {{"entries", list.entries}, {"total", list.total}}; }

// A reply that lacks either key decodes as an empty list or a total of 0 rather than failing.
void from_json(const nlohmann::json& j, VocabularyList& list) {
  list.entries = j.value("entries", std::vector<VocabularyRecord>());
  list.total = j.value("total", 0);
}

asio::awaitable<Result<VocabularyList>> HybridVocabularyRepository::listByBook(std::string bookId,
                                                                              std::optional<int> page,
                                                                              std::optional<int> pageSize) {
  const auto user = ctx_.signedInUser();
  if (!user) co_return notSignedIn();
  // The edit state is read before the request goes out and handed to the merge afterwards, so the
  // merge judges the cloud list against the table as it was when the list was asked for.
  auto check = ctx_.db.transaction([](SqliteRunner& r) { return editedInTx(r, kTable); });
  auto editedBefore = co_await std::move(check);
  if (!editedBefore.ok()) co_return editedBefore.takeError();
  const std::string path = api::vocabulary::listByBookPath(bookId, page, pageSize);
  auto ask = ctx_.http.get(path);
  auto reply = co_await std::move(ask);
  // A failed call and a reply that cannot be decoded both lead to the local read below.
  Result<VocabularyList> cloud = reply.ok() ? api::decode<VocabularyList>(*reply, path) : Result<VocabularyList>(reply.takeError());
  if (cloud.ok()) {
    store::logWithContext(log::Level::Info, "[hybrid-vocab] listByBook HTTP",
                          {{"bookId", bookId}, {"count", cloud->entries.size()}, {"total", cloud->total}});
    auto& list = *cloud;
    // Raised before the merge transaction, so the revision moves even if the merge then fails.
    ++revision_;
    auto refresh = ctx_.db.transaction([&](SqliteRunner& r) -> Result<VocabularyList> {
      // A page of a longer list says nothing about the entries on other pages.
      const bool complete = static_cast<int>(list.entries.size()) >= list.total;
      // With 10 entries and a total of 25, complete is false; with 25 of 25, or no entries and a
      // total of 0, it is true.
      ORLAVIN_TRY(auto merged, mergeCloudListInTx(r, kTable, bookId, list.entries, complete, kCodec, *editedBefore));
      VocabularyList answer;
      // The cloud's total is corrected by the merge's counts: a total of 20 with 2 hidden and 1
      // waiting gives 19.
      answer.total = list.total - merged.hidden + merged.waiting;
      answer.entries = std::move(merged.records);
      return answer;
    });
    auto refreshed = co_await std::move(refresh);
    if (refreshed.ok()) {
      store::logWithContext(log::Level::Info, "[hybrid-vocab] listByBook returned",
                            {{"bookId", bookId}, {"count", refreshed->entries.size()}, {"total", refreshed->total}});
    }
    // A failed merge is returned as an error and does not fall back to the local rows.
    co_return refreshed;
  }
  store::logWithContext(log::Level::Warn, "[hybrid-vocab] listByBook HTTP failed, falling back to local",
                        {{"bookId", bookId}, {"error", cloud.error().message}});
  auto local = ctx_.db.queryAll(
      "SELECT * FROM hybrid_vocabulary WHERE book_id = ? AND deleted = 0 AND user_id IN (?, '') ORDER BY created_at",
      {bookId, *user});
  auto rows = co_await std::move(local);
  if (!rows.ok()) co_return rows.takeError();
  VocabularyList answer;
  for (const auto& row : *rows) answer.entries.push_back(recordOf(row));
  // Paging is ignored offline, so the total is simply the number of rows found.
  answer.total = static_cast<int>(answer.entries.size());
  co_return answer;
}

asio::awaitable<Result<std::vector<VocabularyRecord>>> HybridVocabularyRepository::listLanguage(std::string language) {
  const auto user = ctx_.signedInUser();
  // Without a session this returns an empty list rather than the notSignedIn error that the other
  // methods give.
  if (!user) co_return std::vector<VocabularyRecord>{};
  auto read = ctx_.db.queryAll(
      "SELECT v.*, b.title AS book_title FROM hybrid_vocabulary v LEFT JOIN hybrid_books b ON b.id = v.book_id "
      "WHERE v.language = ? AND v.deleted = 0 AND v.user_id IN (?, '') ORDER BY v.created_at",
      {language, *user});
  auto rows = co_await std::move(read);
  if (!rows.ok()) co_return rows.takeError();
  std::vector<VocabularyRecord> entries;
  entries.reserve(rows->size());
  for (const auto& row : *rows) {
    entries.push_back(recordOf(row));
    entries.back().bookTitle = row.optionalText("book_title");
  }
  co_return entries;
}

asio::awaitable<Result<nlohmann::json>> HybridVocabularyRepository::listAll() {
  // Cloud-only: a failure is returned unchanged, with no local fallback.
  auto ask = api::vocabulary::listAll(ctx_.http);
  co_return co_await std::move(ask);
}

asio::awaitable<Result<api::VocabSummaryPage>> HybridVocabularyRepository::summary(
    std::optional<api::VocabSummaryQuery> query) {
  // Cloud-only: the query is forwarded as given, and a failure is returned unchanged.
  auto ask = api::vocabulary::summary(ctx_.http, std::move(query));
  co_return co_await std::move(ask);
}

asio::awaitable<Result<api::VocabularyEntry>> HybridVocabularyRepository::create(api::NewVocabularyEntry body) {
  const auto user = ctx_.signedInUser();
  if (!user) co_return notSignedIn();
  // The same key goes with the direct request and, if that cannot reach the cloud, is stored with
  // the outbox entry, so the replay sends the key of the first attempt.
  const std::string requestKey = newUuid();
  auto ask = api::vocabulary::create(ctx_.http, body, requestKey);
  auto cloud = co_await std::move(ask);
  if (cloud.ok()) {
    const api::VocabularyEntry created = *cloud;
    ++revision_;
    // The cloud's entry, with its real id and user, is stored so that offline reads include it.
    auto store = ctx_.db.transaction([&](SqliteRunner& r) { return upsert(r, created, false); });
    auto stored = co_await std::move(store);
    if (!stored.ok()) co_return stored.takeError();
    co_return created;
  }
  // A refusal, such as a 400 or 401, goes back to the caller with nothing stored; only an
  // unreachable cloud leads to the offline path.
  if (!isUnreachable(cloud.error())) co_return cloud.takeError();

  // The offline copy holds everything that was marked, so that the entry shows at once with
  // its context, grammar and place in the book.
  api::VocabularyEntry local;
  local.id = newTempId();
  // An empty user id keeps the row visible to the local reads, whose filter also accepts ''.
  local.userId = "";
  local.bookId = nonEmpty(body.bookId);
  local.word = body.word;
  local.baseForm = nonEmpty(body.baseForm);
  local.language = body.language;
  local.page = body.page;
  local.meaning = nonEmpty(body.meaning);
  local.pos = body.pos;
  local.posCategory = body.posCategory;
  local.verbTable = body.verbTable;
  local.nounInfo = body.nounInfo;
  local.context = body.context;
  local.contextTranslation = body.contextTranslation;
  local.rawStart = body.rawStart;
  local.createdAt = nowIso();
  // tempId lets the replay find this row and give it the cloud's id; the body is encoded as the
  // direct call would send it.
  const nlohmann::json payload{{"tempId", local.id}, {"body", api::vocabulary::createBody(body)}};
  // The row and its queued create commit together, so neither can exist without the other.
  auto write = ctx_.db.transaction([&](SqliteRunner& r) -> Result<void> {
    ORLAVIN_TRY_VOID(upsert(r, local, false));
    ORLAVIN_TRY(auto id, Outbox::appendInTx(r, kDomain, "create", payload, *user, requestKey));
    (void)id;
    return success();
  });
  auto written = co_await std::move(write);
  if (!written.ok()) co_return written.takeError();
  // The trigger is called only after the commit, so a pass never runs before its entry exists.
  ctx_.trigger();
  co_return local;
}

asio::awaitable<Result<void>> HybridVocabularyRepository::patchRawStart(std::string givenId, int rawStart) {
  const auto user = ctx_.signedInUser();
  if (!user) co_return notSignedIn();
  // Always queued, even when the cloud is reachable; no direct call is made, and revision_ does
  // not move.
  auto write = ctx_.db.transaction([&](SqliteRunner& r) -> Result<void> {
    // The id is resolved inside the same transaction as the update, so the row that is updated and
    // the id that is queued agree.
    ORLAVIN_TRY(const std::string entryId, resolveIdInTx(r, givenId));
    ORLAVIN_TRY_VOID(r.run("UPDATE hybrid_vocabulary SET raw_start = ? WHERE id = ?", {std::int64_t{rawStart}, entryId}));
    ORLAVIN_TRY(auto id, Outbox::appendInTx(r, kDomain, "patchRawStart", {{"entryId", entryId}, {"rawStart", rawStart}}, *user));
    (void)id;
    return success();
  });
  auto written = co_await std::move(write);
  if (!written.ok()) co_return written.takeError();
  ctx_.trigger();
  co_return success();
}

asio::awaitable<Result<void>> HybridVocabularyRepository::deleteById(std::string entryId) {
  const auto user = ctx_.signedInUser();
  if (!user) co_return notSignedIn();
  bool queued = false;
  // Raised before the transaction, so it moves even when the delete fails.
  ++revision_;
  auto write = ctx_.db.transaction([&](SqliteRunner& r) -> Result<void> {
    // deleteRecordInTx reports whether it queued an outbox entry; a pass is triggered only in that
    // case.
    ORLAVIN_TRY(queued, deleteRecordInTx(r, kTable, entryId, *user));
    return success();
  });
  auto written = co_await std::move(write);
  if (!written.ok()) co_return written.takeError();
  if (queued) ctx_.trigger();
  co_return success();
}

asio::awaitable<Result<void>> HybridVocabularyRepository::replayCreate(OutboxEntry entry) {
  // A payload without tempId reads as an empty id.
  const std::string tempId = bodyText(entry.payload, "tempId").value_or("");
  // A missing body reads as an empty object, so newEntryOf fills in its defaults.
  auto ask = api::vocabulary::create(ctx_.http, newEntryOf(entry.payload.value("body", nlohmann::json::object())),
                                     entry.requestKey);
  auto cloud = co_await std::move(ask);
  // On failure the temp row and its id stay as they are, and the error is returned to the
  // processor.
  if (!cloud.ok()) co_return cloud.takeError();
  const CreatedRecord created{tempId, cloud->id, cloud->userId, cloud->createdAt};
  ++revision_;
  auto swap = ctx_.db.transaction([&](SqliteRunner& r) { return adoptCloudIdInTx(r, kTable, created, entry.userId); });
  Result<void> swapped = co_await std::move(swap);
  // When the swap fails, the listeners are not told.
  if (!swapped.ok()) co_return swapped;
  const VocabularyEntryIds adopted{cloud->id, cloud->userId, cloud->createdAt};
  // The map is copied so that a listener may add or remove listeners during the loop; the contains
  // check skips any listener removed in the meantime.
  const auto listeners = idListeners_;
  for (const auto& [id, listener] : listeners) {
    if (idListeners_.contains(id)) listener(tempId, adopted);
  }
  co_return success();
}

std::uint64_t HybridVocabularyRepository::addIdListener(IdListener listener) {
  // Ids start at 1 and only increase, so a removed id is never handed out again.
  const std::uint64_t id = nextListenerId_++;
  idListeners_.emplace(id, std::move(listener));
  return id;
}

void HybridVocabularyRepository::removeIdListener(std::uint64_t id) { idListeners_.erase(id); }

asio::awaitable<Result<void>> HybridVocabularyRepository::replayPatch(OutboxEntry entry) {
  const std::string id = bodyText(entry.payload, "entryId").value_or("");
  // A missing entryId is sent as an empty id, and a missing rawStart as 0; the cloud's result is
  // returned as is.
  auto ask = api::vocabulary::patchRawStart(ctx_.http, id, bodyInt(entry.payload, "rawStart").value_or(0));
  co_return co_await std::move(ask);
}

asio::awaitable<Result<void>> HybridVocabularyRepository::replayDelete(OutboxEntry entry) {
  const std::string id = bodyText(entry.payload, "entryId").value_or("");
  // A missing entryId is sent as an empty id.
  auto ask = api::vocabulary::deleteById(ctx_.http, id);
  auto cloud = co_await std::move(ask);
  // The row stays deleted here until a whole list from the cloud no longer holds it: a list the
  // cloud made before this delete reached it must not bring the record back.
  co_return cloud;
}

void HybridVocabularyRepository::registerSyncHandlers(OutboxProcessor& processor) {
  // The handlers capture this pointer, so the repository must outlive every call the processor
  // makes through them.
  processor.registerHandler(std::string(kDomain), "create", [this](const OutboxEntry& e) { return replayCreate(e); });
  processor.registerHandler(std::string(kDomain), "patchRawStart",
                            [this](const OutboxEntry& e) { return replayPatch(e); });
  processor.registerHandler(std::string(kDomain), "delete", [this](const OutboxEntry& e) { return replayDelete(e); });
}

}  // namespace orlavin::sync
