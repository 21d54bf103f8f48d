/*
 * Offline-first notes: the cloud is asked first, and the local table hybrid_notes mirrors its
 * answers. When the cloud cannot be reached, create writes a row with a temporary id and an empty
 * user id plus a queued outbox entry, and listByBook falls back to the table. Updates and deletes
 * change the table and queue an entry in one transaction, then call ctx_.trigger(). The handlers
 * registered with the OutboxProcessor later send queued entries: replayCreate swaps the temporary
 * id for the cloud's one and then tells the id listeners. The shared book_records helpers are
 * driven by kTable and kCodec, which give them the table, the domain, the payload field "noteId",
 * and this file's row reader, writer, signature and edit merge.
 */
#include "core/sync/notes_repository.h"


#include "core/log/log_facility.h"
#include "core/sync/book_records.h"

namespace orlavin::sync {

namespace {

constexpr std::string_view kDomain = "notes";
constexpr RecordTable kTable{"hybrid_notes", kDomain, "noteId", true, "update"};

// Turns a hybrid_notes row back into a note; the offset columns go through optInt.
api::Note noteOf(const SqlRow& row) {
  api::Note n;
  n.id = row.text("id");
  n.userId = row.text("user_id");
  n.bookId = row.text("book_id");
  n.page = static_cast<int>(row.integer("page"));
  n.highlightedText = row.text("highlighted_text");
  n.title = row.text("title");
  n.note = row.text("note");
  n.color = row.text("color");
  n.startOffset = optInt(row, "start_offset");
  n.endOffset = optInt(row, "end_offset");
  n.createdAt = row.text("created_at");
  n.updatedAt = row.text("updated_at");
  return n;
}

// Writes every column at once, the deleted flag included, so one call serves cloud results,
// offline creates and local edits.
Result<void> upsert(SqliteRunner& r, const api::Note& n, bool deleted) {
  return r.run(
      "INSERT OR REPLACE INTO hybrid_notes (id, user_id, book_id, page, highlighted_text, title, note, color, "
      "start_offset, end_offset, created_at, updated_at, deleted) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {n.id, n.userId, n.bookId, std::int64_t{n.page}, n.highlightedText, n.title, n.note, n.color,
       sqlInt(n.startOffset), sqlInt(n.endOffset), n.createdAt, n.updatedAt, std::int64_t{deleted ? 1 : 0}});
}

// Absent offsets are written as JSON null, so the queued body always has the same keys.
nlohmann::json createBodyOf(const api::NewNote& n) {
  return {{"bookId", n.bookId},   {"page", n.page},   {"highlightedText", n.highlightedText},
          {"title", n.title},     {"note", n.note},   {"color", n.color},
          {"startOffset", n.startOffset ? nlohmann::json(*n.startOffset) : nlohmann::json()},
          {"endOffset", n.endOffset ? nlohmann::json(*n.endOffset) : nlohmann::json()}};
}

// Rebuilds a create body from a queued payload for replay: text fields that bodyText gives nothing
// for become empty, a missing page becomes 0, and missing offsets stay absent.
api::NewNote newNoteOf(const nlohmann::json& b) {
  api::NewNote n;
  n.bookId = bodyText(b, "bookId").value_or("");
  n.page = bodyInt(b, "page").value_or(0);
  n.highlightedText = bodyText(b, "highlightedText").value_or("");
  n.title = bodyText(b, "title").value_or("");
  n.note = bodyText(b, "note").value_or("");
  n.color = bodyText(b, "color").value_or("");
  n.startOffset = bodyInt(b, "startOffset");
  n.endOffset = bodyInt(b, "endOffset");
  return n;
}

api::NoteUpdate noteUpdateOf(const nlohmann::json& b) {
  // The note text is required and defaults to empty; colour and title stay optional, as in the
  // update body.
  return api::NoteUpdate{bodyText(b, "note").value_or(""), bodyText(b, "color"), bodyText(b, "title")};
}

// What a note update changes.
void keepEdits(api::Note& cloud, const api::Note& local) {
  // Copies the fields an update can change, plus updatedAt, from the local note onto the cloud
  // note; this is the edit merge passed in kCodec.
  cloud.title = local.title;
  cloud.note = local.note;
  cloud.color = local.color;
  cloud.updatedAt = local.updatedAt;
}

const RecordCodec<api::Note> kCodec{upsert, noteOf, noteSignature, keepEdits};

}  // namespace

// Fields are joined with a NUL character so that shifted boundaries cannot collide: title "ab"
// with note "c" and title "a" with note "bc" give different strings. Ids, timestamps and offsets
// are left out, so a local note and the cloud copy of it can compare equal before the swap.
std::string noteSignature(const api::Note& n) {
  std::string s;
  const char sep = '\0';
  s += n.bookId;
  s += sep;
  s += std::to_string(n.page);
  s += sep;
  s += n.highlightedText;
  s += sep;
  s += n.title;
  s += sep;
  s += n.note;
  s += sep;
  s += n.color;
  return s;
}

asio::awaitable<Result<std::vector<api::Note>>> HybridNotesRepository::listByBook(std::string bookId) {
  const auto user = ctx_.signedInUser();
  if (!user) co_return notSignedIn();
  // The edited state is read in its own transaction before the HTTP call and is handed to the
  // merge that runs after the answer arrives.
  auto check = ctx_.db.transaction([](SqliteRunner& r) { return editedInTx(r, kTable); });
  auto editedBefore = co_await std::move(check);
  if (!editedBefore.ok()) co_return editedBefore.takeError();
  auto ask = api::notes::listByBook(ctx_.http, bookId);
  auto cloud = co_await std::move(ask);
  if (cloud.ok()) {
    auto& records = *cloud;
    auto refresh = ctx_.db.transaction([&](SqliteRunner& r) -> Result<std::vector<api::Note>> {
      // Merges the cloud list into the table and returns the merged records in the same
      // transaction.
      ORLAVIN_TRY(auto merged, mergeCloudListInTx(r, kTable, bookId, records, true, kCodec, *editedBefore));
      return std::move(merged.records);
    });
    co_return co_await std::move(refresh);
  }
  // Any cloud failure, not only an unreachable cloud, falls back to the local rows.
  log::warn("[hybrid-notes] listByBook HTTP failed, falling back to local: " + cloud.error().message);
  auto local = ctx_.db.queryAll(
      "SELECT * FROM hybrid_notes WHERE book_id = ? AND deleted = 0 AND user_id IN (?, '') ORDER BY created_at",
      {bookId, *user});
  auto rows = co_await std::move(local);
  if (!rows.ok()) co_return rows.takeError();
  std::vector<api::Note> answer;
  for (const auto& row : *rows) answer.push_back(noteOf(row));
  co_return answer;
}

asio::awaitable<Result<std::optional<api::Note>>> HybridNotesRepository::findLocal(std::string noteId) {
  const auto user = ctx_.signedInUser();
  if (!user) co_return notSignedIn();
  auto read = ctx_.db.queryAll("SELECT * FROM hybrid_notes WHERE id = ? AND deleted = 0 AND user_id IN (?, '')",
                               {noteId, *user});
  auto rows = co_await std::move(read);
  if (!rows.ok()) co_return rows.takeError();
  if (rows->empty()) co_return std::optional<api::Note>();
  co_return std::optional<api::Note>(noteOf(rows->front()));
}

asio::awaitable<Result<api::NotesPage>> HybridNotesRepository::listAll(api::NotesQuery query) {
  // listAll and summary use the cloud alone; a failure is returned as it is.
  auto ask = api::notes::listAll(ctx_.http, std::move(query));
  co_return co_await std::move(ask);
}

asio::awaitable<Result<nlohmann::json>> HybridNotesRepository::summary() {
  auto ask = api::notes::summary(ctx_.http);
  co_return co_await std::move(ask);
}

asio::awaitable<Result<api::Note>> HybridNotesRepository::create(api::NewNote body) {
  const auto user = ctx_.signedInUser();
  if (!user) co_return notSignedIn();
  // Made before the online try and kept in the outbox entry, so if that request did reach the
  // cloud its replay is recognised as the same request.
  const std::string requestKey = newUuid();
  auto ask = api::notes::create(ctx_.http, body, requestKey);
  auto cloud = co_await std::move(ask);
  if (cloud.ok()) {
    const api::Note created = *cloud;
    auto store = ctx_.db.transaction([&](SqliteRunner& r) { return upsert(r, created, false); });
    auto stored = co_await std::move(store);
    if (!stored.ok()) co_return stored.takeError();
    co_return created;
  }
  // Only an unreachable cloud leads to an offline create; any other cloud error is returned and no
  // local row is written.
  if (!isUnreachable(cloud.error())) co_return cloud.takeError();

  api::Note local;
  local.id = newTempId();
  // Empty until the replay gives the cloud's user id; the local reads include '' rows for this
  // reason.
  local.userId = "";
  local.bookId = body.bookId;
  local.page = body.page;
  local.highlightedText = body.highlightedText;
  local.title = body.title;
  local.note = body.note;
  local.color = body.color;
  local.startOffset = body.startOffset;
  local.endOffset = body.endOffset;
  local.createdAt = nowIso();
  local.updatedAt = local.createdAt;
  // Follow-up entries name the note by this tempId until the swap renames them.
  const nlohmann::json payload{{"tempId", local.id}, {"body", createBodyOf(body)}};
  auto write = ctx_.db.transaction([&](SqliteRunner& r) -> Result<void> {
    ORLAVIN_TRY_VOID(upsert(r, local, false));
    ORLAVIN_TRY(auto id, Outbox::appendInTx(r, kDomain, "create", payload, *user, requestKey));
    (void)id;
    return success();
  });
  auto written = co_await std::move(write);
  if (!written.ok()) co_return written.takeError();
  // Called only after the row and the entry have been committed together.
  ctx_.trigger();
  co_return local;
}

asio::awaitable<Result<api::Note>> HybridNotesRepository::update(std::string givenId, api::NoteUpdate body) {
  const auto user = ctx_.signedInUser();
  if (!user) co_return notSignedIn();
  auto write = ctx_.db.transaction([&](SqliteRunner& r) -> Result<api::Note> {
    // The id is resolved inside the same transaction, so the lookup and the queued payload use the
    // same id.
    ORLAVIN_TRY(const std::string noteId, resolveIdInTx(r, givenId));
    const nlohmann::json payload{{"noteId", noteId}, {"body", api::notes::updateBody(body)}};
    ORLAVIN_TRY(auto rows, r.queryAll("SELECT * FROM hybrid_notes WHERE id = ?", {noteId}));
    if (rows.empty()) return Error::of(ErrorCode::NotFound, "hybrid notes: cannot update unknown id " + noteId);
    api::Note n = noteOf(rows.front());
    if (body.title) n.title = *body.title;
    // The note text is always replaced; title and colour change only when the update gives them.
    n.note = body.note;
    if (body.color) n.color = *body.color;
    n.updatedAt = nowIso();
    // Keeps the row's deleted flag, so editing a deleted note does not bring it back.
    ORLAVIN_TRY_VOID(upsert(r, n, rows.front().integer("deleted") != 0));
    ORLAVIN_TRY(auto id, Outbox::appendInTx(r, kDomain, "update", payload, *user));
    (void)id;
    return n;
  });
  auto written = co_await std::move(write);
  if (!written.ok()) co_return written.takeError();
  ctx_.trigger();
  co_return std::move(written).value();
}

asio::awaitable<Result<void>> HybridNotesRepository::deleteById(std::string noteId) {
  const auto user = ctx_.signedInUser();
  if (!user) co_return notSignedIn();
  bool queued = false;
  auto write = ctx_.db.transaction([&](SqliteRunner& r) -> Result<void> {
    // queued reports whether deleteRecordInTx added an entry; trigger is called only then.
    ORLAVIN_TRY(queued, deleteRecordInTx(r, kTable, noteId, *user));
    return success();
  });
  auto written = co_await std::move(write);
  if (!written.ok()) co_return written.takeError();
  if (queued) ctx_.trigger();
  co_return success();
}

asio::awaitable<Result<void>> HybridNotesRepository::replayCreate(OutboxEntry entry) {
  // A payload without tempId gives an empty string.
  const std::string tempId = bodyText(entry.payload, "tempId").value_or("");
  auto ask = api::notes::create(ctx_.http, newNoteOf(entry.payload.value("body", nlohmann::json::object())),
                                entry.requestKey);
  auto cloud = co_await std::move(ask);
  if (!cloud.ok()) co_return cloud.takeError();
  const CreatedRecord created{tempId, cloud->id, cloud->userId, cloud->createdAt};
  // Passes entry.userId, the user who made the change, not whoever is signed in now.
  auto swap = ctx_.db.transaction([&](SqliteRunner& r) { return adoptCloudIdInTx(r, kTable, created, entry.userId); });
  Result<void> swapped = co_await std::move(swap);
  // When the swap fails, no listener is told.
  if (!swapped.ok()) co_return swapped;
  const NoteIds adopted{cloud->id, cloud->userId, cloud->createdAt};
  // Iterates over a copy, so listeners may add or remove listeners; the contains check skips any
  // removed during the loop, and any added during it are not called this time.
  const auto listeners = idListeners_;
  for (const auto& [id, listener] : listeners) {
    if (idListeners_.contains(id)) listener(tempId, adopted);
  }
  co_return success();
}

std::uint64_t HybridNotesRepository::addIdListener(IdListener listener) {
  // Ids start at 1 and are never handed out twice in a repository's life.
  const std::uint64_t id = nextListenerId_++;
  idListeners_.emplace(id, std::move(listener));
  return id;
}

void HybridNotesRepository::removeIdListener(std::uint64_t id) { idListeners_.erase(id); }

asio::awaitable<Result<void>> HybridNotesRepository::replayUpdate(OutboxEntry entry) {
  const std::string id = bodyText(entry.payload, "noteId").value_or("");
  auto ask = api::notes::update(ctx_.http, id, noteUpdateOf(entry.payload.value("body", nlohmann::json::object())));
  auto cloud = co_await std::move(ask);
  if (!cloud.ok()) co_return cloud.takeError();
  // The note the cloud returns is not stored: the local row already holds the edit.
  co_return success();
}

asio::awaitable<Result<void>> HybridNotesRepository::replayDelete(OutboxEntry entry) {
  const std::string id = bodyText(entry.payload, "noteId").value_or("");
  auto ask = api::notes::deleteById(ctx_.http, id);
  auto cloud = co_await std::move(ask);
  // The row stays deleted here until a whole list from the cloud no longer holds it: a list the
  // cloud made before this delete reached it must not bring the record back.
  co_return cloud;
}

void HybridNotesRepository::registerSyncHandlers(OutboxProcessor& processor) {
  // Each handler calls through this, so the repository has to stay alive while the processor can
  // still call them.
  processor.registerHandler(std::string(kDomain), "create", [this](const OutboxEntry& e) { return replayCreate(e); });
  processor.registerHandler(std::string(kDomain), "update", [this](const OutboxEntry& e) { return replayUpdate(e); });
  processor.registerHandler(std::string(kDomain), "delete", [this](const OutboxEntry& e) { return replayDelete(e); });
}

}  // namespace orlavin::sync
