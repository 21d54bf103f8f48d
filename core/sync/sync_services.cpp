/*
 * Builds one process's offline-first layer over a single database: an outbox, its processor, a
 * local owner, a profile lock and six repositories. The repositories share a context whose trigger
 * wakes the processor. Before each pass the processor runs a hook that adopts legacy entries
 * without a user, for each user until adoption succeeds once. The other methods let the user list,
 * retry and discard changes the outbox set aside. Each works only on the signed-in user's entries;
 * with no user they return an empty list or false.
 */
#include "core/sync/sync_services.h"

#include "core/api/wire.h"
#include "core/log/log_facility.h"

namespace orlavin::sync {

namespace {

// The local table and the payload field that name a record made by a create, by domain.
struct CreatedRecord {
  std::string_view domain;
  std::string_view table;
  std::string_view idField;
};
// discard uses this table to remove a discarded create's local record and the later queued changes
// that name its temporary id.
constexpr CreatedRecord kCreatedRecords[] = {
    {"bookmarks", "hybrid_bookmarks", "bookmarkId"},
    {"notes", "hybrid_notes", "noteId"},
    {"vocabulary", "hybrid_vocabulary", "entryId"},
};

// Example: a 100-byte text is cut to 80 bytes plus "…". If byte 80 is a continuation byte, the cut
// moves back to the character's lead byte, so that character is dropped whole. Text of 80 bytes or
// fewer is returned unchanged.
std::string shortened(std::string text) {
  constexpr std::size_t kMaxChars = 80;
  // Cut at a character boundary: continuation bytes are 10xxxxxx.
  if (text.size() <= kMaxChars) return text;
  std::size_t cut = kMaxChars;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut) + "…";
}

std::string summaryOf(const OutboxEntry& entry) {
  // A book's change (its reading position) is named by the book's title, looked up by the caller.
  if (entry.domain == "books") return {};
  // The fields are looked up inside the payload's "body" object. A payload that is not an object
  // is searched as null.
  const nlohmann::json body = entry.payload.is_object() ? entry.payload.value("body", nlohmann::json::object()) : nlohmann::json();
  // The first non-empty field in this order wins, so "word" comes before "note".
  for (const char* field : {"word", "note", "highlightedText", "label", "anchorText"}) {
    if (auto text = bodyText(body, field); text && !text->empty()) return shortened(*text);
  }
  return {};
}

}  // namespace

// Members start in declaration order, so signedInUser_ and outbox_ already exist when processor_
// is built from them.
SyncServices::SyncServices(asio::any_io_executor loop, SqliteHost& db, net::HttpClient& http,
                           SignedInUser signedInUser)
    : db_(db),
      http_(http),
      signedInUser_(std::move(signedInUser)),
      outbox_(db),
      processor_(std::move(loop), outbox_, signedInUser_),
      owner_(db),
      lock_(profileLockFile(db.file())) {
  processor_.setProfileLock(&lock_);
  processor_.setBeforePass([this](std::string userId) -> asio::awaitable<void> {
    // legacyCheckedFor_ is set only after a successful adoption, so a failure is tried again on
    // the next pass.
    if (legacyCheckedFor_ == userId) co_return;
    auto adopt = owner_.adoptLegacyEntries(userId);
    auto adopted = co_await std::move(adopt);
    if (!adopted.ok()) {
      log::warn("[sync] entries without a user could not be looked at: " + adopted.error().message);
      co_return;
    }
    legacyCheckedFor_ = userId;
  });
  // Repositories are built after processor_, so the trigger in each context calls a processor that
  // already exists. Preferences and review also share owner_.
  bookmarks_ = std::make_shared<HybridBookmarksRepository>(context());
  notes_ = std::make_shared<HybridNotesRepository>(context());
  vocabulary_ = std::make_shared<HybridVocabularyRepository>(context());
  books_ = std::make_shared<HybridBooksRepository>(context());
  preferences_ = std::make_shared<HybridPreferencesRepository>(context(), owner_);
  review_ = std::make_shared<HybridReviewRepository>(context(), owner_);
}

SyncContext SyncServices::context() {
  // The trigger captures this. Copying SyncServices is deleted, so this address stays the one the
  // repositories call.
  return SyncContext{db_, http_, signedInUser_, [this] { processor_.trigger(); }};
}

void SyncServices::registerSyncHandlers() {
  bookmarks_->registerSyncHandlers(processor_);
  notes_->registerSyncHandlers(processor_);
  vocabulary_->registerSyncHandlers(processor_);
  books_->registerSyncHandlers(processor_);
  preferences_->registerSyncHandlers(processor_);
  review_->registerSyncHandlers(processor_);
}

void SyncServices::registerRepositories(ServiceRegistry& registry) {
  // Each call passes a Repositories value with exactly one slot set, in the order the header
  // states.
  Repositories one;
  one.bookmarks = bookmarks_;
  registry.setRepositories(one);
  one = {};
  one.notes = notes_;
  registry.setRepositories(one);
  one = {};
  one.vocabulary = vocabulary_;
  registry.setRepositories(one);
  one = {};
  one.books = books_;
  registry.setRepositories(one);
  one = {};
  one.preferences = preferences_;
  registry.setRepositories(one);
  one = {};
  one.review = review_;
  registry.setRepositories(one);
}

asio::awaitable<Result<std::vector<SetAsideChange>>> SyncServices::setAside() {
  const auto user = signedInUser_();
  if (!user) co_return std::vector<SetAsideChange>{};
  auto listing = outbox_.setAsideFor(*user);
  auto entries = co_await std::move(listing);
  if (!entries.ok()) co_return entries.takeError();
  std::vector<SetAsideChange> changes;
  for (const auto& entry : *entries) {
    SetAsideChange change{entry.id, entry.domain, entry.op, summaryOf(entry), entry.lastError.value_or(""), entry.createdAt};
    // Books, and entries with none of the text fields, get no summary from summaryOf, so their
    // book's title is tried next.
    if (change.summary.empty()) {
      // A book's change: its title says more than its id.
      std::string bookId = bodyText(entry.payload, "bookId").value_or("");
      // bookId is looked for at the payload's top level first, then inside "body".
      if (bookId.empty() && entry.payload.is_object() && entry.payload.contains("body"))
        bookId = bodyText(entry.payload["body"], "bookId").value_or("");
      if (!bookId.empty()) {
        // The payload may name either the local id or the cloud's id, so both columns are matched.
        auto lookup = db_.queryAll("SELECT title FROM hybrid_books WHERE id = ? OR server_id = ? LIMIT 1", {bookId, bookId});
        auto rows = co_await std::move(lookup);
        // A failed or empty lookup is not an error; the summary simply stays empty.
        if (rows.ok() && !rows->empty()) change.summary = shortened(rows->front().text("title"));
      }
    }
    changes.push_back(std::move(change));
  }
  co_return changes;
}

asio::awaitable<Result<bool>> SyncServices::retry(std::int64_t id) {
  const auto user = signedInUser_();
  if (!user) co_return false;
  auto again = outbox_.retry(id, *user);
  auto retried = co_await std::move(again);
  if (!retried.ok()) co_return retried.takeError();
  // Wakes the processor only when the outbox actually reset an entry.
  if (*retried) processor_.trigger();
  co_return *retried;
}

asio::awaitable<Result<bool>> SyncServices::discard(std::int64_t id) {
  const auto user = signedInUser_();
  if (!user) co_return false;
  const std::string userId = *user;
  auto write = db_.transaction([&](SqliteRunner& r) -> Result<bool> {
    // attempts >= kMaxAttempts limits this to set-aside entries of this user, so a change still
    // pending is never discarded here.
    ORLAVIN_TRY(auto rows, r.queryAll("SELECT domain, op_type, json_extract(payload, '$.tempId') AS temp_id FROM outbox "
                                      "WHERE id = ? AND user_id = ? AND attempts >= ?",
                                      {id, userId, std::int64_t{kMaxAttempts}}));
    if (rows.empty()) return false;
    const std::string domain = rows.front().text("domain");
    const std::string op = rows.front().text("op_type");
    const auto tempId = rows.front().optionalText("temp_id");
    ORLAVIN_TRY_VOID(r.run("DELETE FROM outbox WHERE id = ?", {id}));
    // Only a create holding a temporary id made a record that exists just on this device. For any
    // other change, only the outbox row is removed.
    if (op == "create" && tempId && isTempId(*tempId)) {
      for (const auto& created : kCreatedRecords) {
        if (created.domain != domain) continue;
        // Drops the queued changes whose idField names the same temporary id, before the record
        // itself is deleted.
        ORLAVIN_TRY(auto dropped, Outbox::dropForIdInTx(r, domain, created.idField, *tempId));
        (void)dropped;
        // The table name is one of our own constants above.
        ORLAVIN_TRY_VOID(r.run("DELETE FROM " + std::string(created.table) + " WHERE id = ?", {*tempId}));
      }
    }
    log::info("[sync] a set-aside change was discarded by the user: " + domain + ":" + op);
    return true;
  });
  // The outbox deletes and the record delete commit or fail together in one transaction.
  co_return co_await std::move(write);
}

}  // namespace orlavin::sync
