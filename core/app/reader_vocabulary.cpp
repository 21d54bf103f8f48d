/*
 * Keeps the open book's vocabulary entries for the reader: the list, the ids of the entries found
 * on the page shown, and each entry's chapter once the book's sentences are read. create()
 * subscribes to reader changes and to id adoptions through weak pointers, and emitChanged() sends
 * record() only after the load and before close(). load() fetches the list once and seeds the
 * lookup cache in the background. It then reads the sentences, which may start a single backfill
 * of missing raw offsets. mark() lets concurrent marks of the same folded word share one stored
 * entry through pendingMarks_.
 */
#include "core/app/reader_vocabulary.h"

#include <algorithm>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include "core/analytics/analytics_events.h"
#include "core/app/load_once.h"
#include "core/base/json_text.h"
#include "core/log/log_facility.h"
#include "core/study/mark_args.h"
#include "core/text/text_chars.h"

namespace orlavin {


// Shared by the marks of one folded word: the first caller fills result and releases done, and
// later callers wait on done and answer the same result.
struct ReaderVocabularyState::PendingMark {
  explicit PendingMark(asio::any_io_executor executor) : done(std::move(executor)) {}
  AsyncGate done;
  std::optional<Result<bridge::VocabularyEntry>> result;
};

namespace {

// Folds case through UTF-16, so that "Haus" and "haus" share one pending mark.
std::string foldedWord(const std::string& word) { return text::toUtf8(text::toLower(text::fromUtf8(word))); }

// A missing base form or meaning becomes an empty string; the verb table and the noun info are
// copied only when present.
api::NewVocabularyEntry newEntryOf(const study::MarkWordArgs& args, const std::string& bookId, int page) {
  api::NewVocabularyEntry body;
  body.bookId = bookId;
  body.word = args.word;
  body.baseForm = args.baseForm.value_or("");
  body.language = args.language;
  body.page = page;
  body.meaning = args.meaning.value_or("");
  body.pos = args.pos;
  body.posCategory = args.posCategory;
  if (args.verbTable) body.verbTable = *args.verbTable;
  if (args.nounInfo) body.nounInfo = *args.nounInfo;
  body.context = args.context;
  body.contextTranslation = args.contextTranslation;
  body.rawStart = args.rawStart;
  return body;
}

}  // namespace

// Split from the constructor because start() needs shared_from_this(), which works only once a
// shared owner exists.
std::shared_ptr<ReaderVocabularyState> ReaderVocabularyState::create(ReaderVocabularyDeps deps) {
  std::shared_ptr<ReaderVocabularyState> self(new ReaderVocabularyState(std::move(deps)));
  self->start();
  return self;
}

ReaderVocabularyState::ReaderVocabularyState(ReaderVocabularyDeps deps)
    : deps_(std::move(deps)), load_(deps_.executor) {}

ReaderVocabularyState::~ReaderVocabularyState() { close(); }

void ReaderVocabularyState::start() {
  std::weak_ptr<ReaderVocabularyState> weak = shared_from_this();
  readerChanges_ = deps_.controller->onChange([weak](const layout::ReaderState& state, layout::ReaderFields changed) {
    if (auto self = weak.lock()) self->onReaderChanged(state, changed);
  });
  idListener_ = deps_.repository->addIdListener([weak](const std::string& tempId, const sync::VocabularyEntryIds& ids) {
    if (auto self = weak.lock()) self->onIdAdopted(tempId, ids);
  });
  // Only page_ is seeded; the page's entry ids are computed from the list once it has loaded.
  if (deps_.controller->state().currentPage) page_ = deps_.controller->state().currentPage;
}

void ReaderVocabularyState::close() {
  if (closed_) return;
  closed_ = true;
  readerChanges_.reset();
  deps_.repository->removeIdListener(idListener_);
  // Waiters of a load or a mark still under way are released by their own coroutine.
}

// The task is detached and its outcome is not observed, so each spawned body holds its own shared
// pointer to the object and handles its own failure.
void ReaderVocabularyState::spawn(asio::awaitable<void> task) {
  asio::co_spawn(deps_.executor, std::move(task), asio::detached);
}

asio::awaitable<bridge::ReaderVocabulary> ReaderVocabularyState::load(std::string targetLang) {
  auto self = shared_from_this();
  if (load_.notStarted()) {
    load_.begin();
    auto fetching = study::fetchVocabulary(*deps_.repository, deps_.bookId);
    Result<std::vector<study::VocabularyEntry>> fetched = co_await std::move(fetching);
    if (fetched.ok()) {
      // Marks finished during the load are in the cloud's list already, or (offline) in the
      // local one: the fetched list replaces them.
      entries_ = std::move(fetched).value();
      // The cache is seeded in the background from the fetched entries; the load does not wait for
      // it.
      spawn(study::seedLookupCache(deps_.dictCache, entries_, std::move(targetLang)));
    }
    // finish() must come first because emitChanged(), fetchSentences() and maybeBackfill() all
    // return early until loaded; the page ids are recomputed before the first emit so that it
    // carries them.
    load_.finish();
    recomputePageEntries();
    emitChanged();
    fetchSentences();
    maybeBackfill();
  } else {
    auto waiting = load_.wait();
    co_await std::move(waiting);
  }
  co_return record();
}

// loading is true while any mark is in flight, and each chapter stays empty until the sentences
// are read.
bridge::ReaderVocabulary ReaderVocabularyState::record() const {
  bridge::ReaderVocabulary out;
  out.bookId = deps_.bookId;
  out.entries.reserve(entries_.size());
  for (const auto& entry : entries_) out.entries.push_back({study::toBridgeEntry(entry), chapterOf(entry)});
  out.pageEntryIds = pageEntryIds_;
  out.loading = marking_ > 0;
  return out;
}

std::optional<std::string> ReaderVocabularyState::chapterOf(const study::VocabularyEntry& entry) const {
  if (!sentences_) return std::nullopt;
  return study::resolveVocabChapter(entry, *sentences_, deps_.controller->state().toc);
}

// One row per entry in list order, with the chapter following the same rule as record().
std::vector<study::VocabularyCsvRow> ReaderVocabularyState::csvRows() const {
  std::vector<study::VocabularyCsvRow> rows;
  rows.reserve(entries_.size());
  for (const auto& entry : entries_) rows.push_back({entry.word, entry.baseForm, entry.meaning, chapterOf(entry)});
  return rows;
}

void ReaderVocabularyState::emitChanged() {
  if (closed_ || !load_.loaded()) return;
  emitEvent<bridge::evt::VocabularyReaderChanged>(deps_.events, {record()});
}

// Answers whether the ids changed, so that callers emit only on a real change; with no page shown
// the ids become empty.
bool ReaderVocabularyState::recomputePageEntries() {
  std::vector<std::string> ids;
  if (page_) {
    for (const auto& entry : study::filterPageEntries(entries_, page_->displayText)) ids.push_back(entry.id);
  }
  if (ids == pageEntryIds_) return false;
  pageEntryIds_ = std::move(ids);
  return true;
}

void ReaderVocabularyState::onReaderChanged(const layout::ReaderState& state, layout::ReaderFields changed) {
  bool emit = false;
  // During a re-layout no page is shown; the entries of the page last shown stay until the
  // next one arrives.
  if ((changed & layout::field::kCurrentPage) && state.currentPage) {
    page_ = state.currentPage;
    emit = recomputePageEntries();
  }
  // A new table of contents changes the chapters only once the sentences are known.
  if (changed & layout::field::kToc) emit = emit || sentences_ != nullptr;
  // The read is retried each time pagination becomes Ready; fetchSentences() returns early when
  // the sentences are held or already being read.
  if ((changed & layout::field::kPaginationState) && state.paginationState == layout::PaginationState::Ready) {
    fetchSentences();
  }
  if (emit) emitChanged();
}

void ReaderVocabularyState::fetchSentences() {
  // Allows one read at a time, and none after close, before the load, or before both the layout
  // and the sentence cache are ready.
  if (closed_ || sentences_ || fetchingSentences_ || !load_.loaded()) return;
  if (deps_.controller->state().paginationState != layout::PaginationState::Ready) return;
  auto reader = deps_.controller->sentenceReader();
  if (!reader || reader->state() != layout::CacheState::Ready) return;
  fetchingSentences_ = true;
  // self and reader are parameters, not captures, so the coroutine frame owns them for its whole
  // run.
  spawn([](std::shared_ptr<ReaderVocabularyState> self,
           std::shared_ptr<layout::SentenceCacheReader> reader) -> asio::awaitable<void> {
    auto reading = reader->getAllSentences();
    Result<std::vector<text::CachedSentence>> all = co_await std::move(reading);
    // Cleared before the result is checked, so a failed read can be retried at the next ready
    // layout.
    self->fetchingSentences_ = false;
    if (!all.ok()) {
      // Tried again when the layout is next ready; meanwhile no chapters and no repair.
      log::warn("[vocabularyOps] backfill: getAllSentences failed " +
                dumpJson({{"bookId", self->deps_.bookId}, {"error", all.error().message}}));
      co_return;
    }
    // After close the sentences are dropped unused and nothing is emitted.
    if (self->closed_) co_return;
    self->sentences_ = std::make_shared<const std::vector<text::CachedSentence>>(std::move(all).value());
    if (!self->entries_.empty()) self->emitChanged();
    self->maybeBackfill();
  }(shared_from_this(), std::move(reader)));
}

void ReaderVocabularyState::maybeBackfill() {
  if (closed_ || !load_.loaded()) return;
  const study::BackfillState state{backfillRan_,
                                   deps_.controller->state().paginationState == layout::PaginationState::Ready,
                                   sentences_ != nullptr};
  // The decision rests on whether the backfill already ran, on layout readiness and sentence
  // availability, and on the entries.
  if (!study::shouldBackfillVocab(state, entries_)) return;
  // Set before spawning, so that a trigger during the repair starts no second run; nothing here
  // resets it, so it runs at most once per object.
  backfillRan_ = true;
  spawn([](std::shared_ptr<ReaderVocabularyState> self) -> asio::awaitable<void> {
    auto repository = self->deps_.repository;
    study::PatchRawStart patch = [repository](std::string entryId, int rawStart) {
      return repository->patchRawStart(std::move(entryId), rawStart);
    };
    auto repairing = study::backfillLegacyVocabEntries(self->entries_, self->sentences_, std::move(patch));
    std::vector<study::VocabularyEntry> repaired = co_await std::move(repairing);
    bool changed = false;
    for (const auto& entry : repaired) {
      if (!entry.rawStart) continue;
      // The list may have changed meanwhile: only entries still there take their offsets.
      if (auto* current = self->find(entry.id); current && !current->rawStart) {
        // An entry that gained an offset meanwhile keeps it.
        current->rawStart = entry.rawStart;
        changed = true;
      }
    }
    if (changed) self->emitChanged();
  }(shared_from_this()));
}

// Matches the adopted id or the id as given, so an entry is found under either form.
study::VocabularyEntry* ReaderVocabularyState::find(const std::string& id) {
  std::string wanted = id;
  if (auto it = adopted_.find(id); it != adopted_.end()) wanted = it->second.id;
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [&](const study::VocabularyEntry& e) { return e.id == wanted || e.id == id; });
  return it == entries_.end() ? nullptr : &*it;
}

void ReaderVocabularyState::onIdAdopted(const std::string& tempId, const sync::VocabularyEntryIds& ids) {
  if (closed_) return;
  adopted_[tempId] = ids;
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const study::VocabularyEntry& e) { return e.id == tempId; });
  if (it == entries_.end()) return;
  it->id = ids.id;
  it->userId = ids.userId;
  if (!ids.createdAt.empty()) it->createdAt = ids.createdAt;
  // pageEntryIds_ holds ids as well, so the temporary id is swapped there too, which keeps
  // record() consistent without a recompute.
  std::replace(pageEntryIds_.begin(), pageEntryIds_.end(), tempId, ids.id);
  emitChanged();
}

asio::awaitable<Result<bridge::VocabularyEntry>> ReaderVocabularyState::mark(std::string word, bridge::WordAnnotation entry,
                                                                       std::optional<int> pageOffset) {
  auto self = shared_from_this();
  // A mark made while the list loads joins the loaded list rather than being lost to it.
  if (load_.loading()) {
    auto waiting = load_.wait();
    co_await std::move(waiting);
  }
  // While a mark of "Haus" is being stored, a mark of "haus" waits on the same gate and answers
  // the same entry or error.
  const std::string key = foldedWord(word);
  if (auto it = pendingMarks_.find(key); it != pendingMarks_.end()) {
    auto pending = it->second;
    auto waiting = pending->done.wait();
    co_await std::move(waiting);
    co_return *pending->result;
  }
  // Registered before any await, so that concurrent marks of the word find it.
  auto pending = std::make_shared<PendingMark>(deps_.executor);
  pendingMarks_[key] = pending;
  ++marking_;
  emitChanged();

  // The mark stores the page shown, and locates the word on it.
  const layout::Page page = page_.value_or(layout::Page{});
  auto raw = deps_.controller->rawContent();
  const study::MarkWordArgs args =
      study::buildMarkWordArgs(word, entry, deps_.language, page, pageOffset, raw ? std::u16string_view(*raw) : std::u16string_view());
  auto creating = study::markWordInVocabulary(*deps_.repository, newEntryOf(args, deps_.bookId, page.pageNumber));
  Result<study::VocabularyEntry> created = co_await std::move(creating);

  // The count and the pending entry are undone for both outcomes, so a later mark of the word
  // starts afresh.
  --marking_;
  pendingMarks_.erase(key);
  Result<bridge::VocabularyEntry> answer = created.ok() ? Result<bridge::VocabularyEntry>(study::toBridgeEntry(*created))
                                                        : Result<bridge::VocabularyEntry>(created.error());
  if (created.ok()) {
    study::VocabularyEntry added = std::move(created).value();
    // The outbox may have sent an offline entry before this resumed.
    if (auto it = adopted_.find(added.id); it != adopted_.end()) {
      added.id = it->second.id;
      added.userId = it->second.userId;
    }
    deps_.analytics.track(analytics::events::kWordMark, {{"language", analytics::orUnknown(deps_.language)}});
    // A list not yet loaded gets the entry from its own fetch; a loaded list takes it along with
    // the page ids.
    if (load_.loaded()) {
      entries_.push_back(std::move(added));
      recomputePageEntries();
    }
  }
  // The result is set before release(), so waiters find it when they resume.
  pending->result = answer;
  pending->done.release();
  emitChanged();
  co_return answer;
}

asio::awaitable<Result<void>> ReaderVocabularyState::unmark(std::string entryId) {
  auto self = shared_from_this();
  std::string id = entryId;
  // The repository gets the adopted id when there is one; the erase below matches either id,
  // whichever form the list holds.
  if (auto it = adopted_.find(entryId); it != adopted_.end()) id = it->second.id;
  auto removing = study::unmarkWordFromVocabulary(*deps_.repository, id);
  Result<void> removed = co_await std::move(removing);
  if (!removed.ok()) co_return removed;
  if (std::erase_if(entries_, [&](const study::VocabularyEntry& e) { return e.id == id || e.id == entryId; }) > 0) {
    recomputePageEntries();
    emitChanged();
  }
  co_return success();
}

asio::awaitable<Result<int>> ReaderVocabularyState::jump(std::string entryId) {
  auto self = shared_from_this();
  const study::VocabularyEntry* entry = find(entryId);
  if (!entry) co_return Error::of(ErrorCode::NotFound, "no such entry in the open book's vocabulary");
  const auto& state = deps_.controller->state();
  // Page numbers are read now, from the layout on screen: they follow a re-layout.
  const layout::PageIndex* pages =
      state.paginationState == layout::PaginationState::Ready && state.pageIndex ? &*state.pageIndex : nullptr;
  // Without sentences the stored page is used as is; with them the page is resolved against the
  // index on screen, or against none while the layout is not ready.
  const int page = sentences_ ? study::resolveVocabJumpPage(*entry, *sentences_, pages) : entry->page;
  auto going = deps_.controller->goToPage(page);
  co_await std::move(going);
  co_return page;
}

}  // namespace orlavin
