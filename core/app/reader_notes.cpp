/*
 * Keeps the open book's notes for the reader and turns them into the records the interface draws:
 * the list with resolved pages, the ids of the notes on the page shown, and that page's paragraphs
 * cut into segments. create() builds the object, then start() subscribes to reader changes and to
 * the repository's id adoptions through weak pointers, so neither callback keeps it alive. load()
 * fetches the list once through load_. The note operations then read or change notes_ and call
 * emitChanged(), which sends record() only after the load and before close(). adopted_ maps
 * temporary ids to cloud ids so that either id names the same note.
 */
#include "core/app/reader_notes.h"

#include "core/analytics/analytics_events.h"

#include <algorithm>

#include <asio/experimental/as_tuple.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include "core/app/load_once.h"
#include "core/base/json_text.h"
#include "core/log/log_facility.h"

namespace orlavin {


namespace {

// A failed save keeps its code (so the interface picks its text) and says what failed.
Error saveFailed(const Error& cause) {
  // Copies the whole error so its code survives and only the message gains the prefix; a cause
  // with message "offline" becomes "The note could not be saved: offline".
  Error out = cause;
  out.message = "The note could not be saved: " + cause.message;
  return out;
}

}  // namespace

// Construction and start() are separate because shared_from_this() cannot be used inside the
// constructor; start() needs a shared owner before it can hand out weak pointers.
std::shared_ptr<ReaderNotesState> ReaderNotesState::create(ReaderNotesDeps deps) {
  std::shared_ptr<ReaderNotesState> self(new ReaderNotesState(std::move(deps)));
  self->start();
  return self;
}

ReaderNotesState::ReaderNotesState(ReaderNotesDeps deps)
    : deps_(std::move(deps)), load_(deps_.executor) {}

// close() returns at once on a second call, so the session's explicit close() and this one
// unsubscribe only once.
ReaderNotesState::~ReaderNotesState() { close(); }

void ReaderNotesState::start() {
  // The callbacks hold only a weak pointer: after the last owner drops the object, lock() fails
  // and the event is ignored instead of reaching a destroyed object.
  std::weak_ptr<ReaderNotesState> weak = shared_from_this();
  readerChanges_ = deps_.controller->onChange([weak](const layout::ReaderState& state, layout::ReaderFields changed) {
    if (auto self = weak.lock()) self->onReaderChanged(state, changed);
  });
  idListener_ = deps_.repository->addIdListener([weak](const std::string& tempId, const sync::NoteIds& ids) {
    if (auto self = weak.lock()) self->onIdAdopted(tempId, ids);
  });
  // Seeds page_ and paragraphs_ from the controller's current state; with no page shown they stay
  // empty and record() leaves out the page part.
  const auto& state = deps_.controller->state();
  if (state.currentPage) {
    page_ = state.currentPage;
    paragraphs_ = state.classifiedParagraphs;
  }
}

void ReaderNotesState::close() {
  if (closed_) return;
  closed_ = true;
  // Besides unsubscribing, closed_ makes emitChanged() and onIdAdopted() return early for work
  // still in flight.
  readerChanges_.reset();
  deps_.repository->removeIdListener(idListener_);
}

// Starts the load if nobody has, waits for one under way, or returns at once when loaded; the
// record that load() returns is discarded.
asio::awaitable<void> ReaderNotesState::waitLoaded() {
  if (load_.loaded()) co_return;
  if (load_.notStarted()) {
    auto loading = load();
    (void)co_await std::move(loading);
    co_return;
  }
  auto waiting = load_.wait();
  co_await std::move(waiting);
}

asio::awaitable<bridge::ReaderNotes> ReaderNotesState::load() {
  // self keeps the object alive across the co_await even if the session drops its pointer
  // meanwhile.
  auto self = shared_from_this();
  if (load_.notStarted()) {
    // begin() runs before the first co_await, so a second caller arriving during the fetch takes
    // the wait branch instead of fetching again.
    load_.begin();
    auto fetching = study::fetchNotes(*deps_.repository, deps_.bookId);
    Result<std::vector<study::Note>> fetched = co_await std::move(fetching);
    // Notes created during the load are in the fetched list already (the cloud's, or offline
    // the local one): it replaces them.
    if (fetched.ok()) notes_ = std::move(fetched).value();
    // finish() runs whether or not the fetch succeeded, so waiters are released and a failed fetch
    // leaves notes_ as it was; it must precede emitChanged(), which stays silent until loaded.
    load_.finish();
    emitChanged();
  } else {
    auto waiting = load_.wait();
    co_await std::move(waiting);
  }
  co_return record();
}

// Gives the index only when pagination is Ready and the index holds pages; nullptr tells callers
// to fall back to the shown page's range or to stored page numbers.
const layout::PageIndex* ReaderNotesState::readyIndex() const {
  const auto& state = deps_.controller->state();
  // A layout still being built has an index of the pages so far: an offset past them would
  // land on its last page.
  if (state.paginationState != layout::PaginationState::Ready || !state.pageIndex || state.pageIndex->pages.empty()) {
    return nullptr;
  }
  return &*state.pageIndex;
}

// Without a ready index, a note with an offset is placed by the shown page's raw range, with the
// end excluded: with rawStart 1000 and rawEnd 1800, offset 1800 is not on this page. A note
// without an offset matches by its stored page number.
std::vector<study::Note> ReaderNotesState::pageNotes() const {
  if (!page_) return {};
  if (const auto* index = readyIndex()) return study::filterNotesForPage(notes_, *index, page_->pageNumber);
  std::vector<study::Note> out;
  for (const auto& note : notes_) {
    const bool onPage = note.startOffset ? *note.startOffset >= page_->rawStart && *note.startOffset < page_->rawEnd
                                         : note.page == page_->pageNumber;
    if (onPage) out.push_back(note);
  }
  return out;
}

bridge::NoteRow ReaderNotesState::rowOf(const study::Note& note) const {
  bridge::NoteRow row;
  row.note = study::toBridgeNote(note);
  row.colorValue = study::resolveNoteColor(note.color);
  // row.page is set only when resolveNotePage answers a page.
  if (auto page = study::resolveNotePage(note, readyIndex())) row.page = *page;
  return row;
}

// Builds the whole event payload: every note as a row, loading while any create is in flight, and,
// once a page has been shown, that page's note ids and its paragraphs cut into segments.
bridge::ReaderNotes ReaderNotesState::record() const {
  bridge::ReaderNotes out;
  out.bookId = deps_.bookId;
  out.notes.reserve(notes_.size());
  for (const auto& note : notes_) out.notes.push_back(rowOf(note));
  out.loading = creating_ > 0;
  if (!page_) return out;
  out.pageNumber = page_->pageNumber;
  const std::vector<study::Note> onPage = pageNotes();
  for (const auto& note : onPage) out.pageNoteIds.push_back(note.id);
  for (const auto& paragraph : paragraphs_) {
    bridge::NoteParagraph cut;
    // A segment's note is an index into onPage, so the ids and colours below must be read from the
    // same vector that was passed in here.
    for (const auto& span : study::buildNoteSegments(paragraph.display, paragraph.pageDisplayStart, &*page_, onPage)) {
      bridge::NoteSegment segment;
      segment.start = span.start;
      segment.end = span.end;
      if (span.note) {
        segment.noteId = onPage[*span.note].id;
        segment.colorValue = study::resolveNoteColor(onPage[*span.note].color);
      }
      cut.segments.push_back(std::move(segment));
    }
    out.paragraphs.push_back(std::move(cut));
  }
  return out;
}

// Every state change ends here; before the load finishes or after close() nothing is sent, so the
// interface never gets a partial list.
void ReaderNotesState::emitChanged() {
  if (closed_ || !load_.loaded()) return;
  emitEvent<bridge::evt::NotesReaderChanged>(deps_.events, {record()});
}

// Emits for a new page, or for a pagination change or an index change while ready, if there are
// notes whose pages could move.
void ReaderNotesState::onReaderChanged(const layout::ReaderState& state, layout::ReaderFields changed) {
  bool emit = false;
  // During a re-layout no page is shown; the page last shown stays until the next arrives.
  if ((changed & layout::field::kCurrentPage) && state.currentPage) {
    page_ = state.currentPage;
    paragraphs_ = state.classifiedParagraphs;
    emit = true;
  }
  // The notes' pages follow the layout: they are known once it is ready.
  const bool pagesMoved = (changed & layout::field::kPaginationState) ||
                          ((changed & layout::field::kPageIndex) && state.paginationState == layout::PaginationState::Ready);
  // The `emit ||` keeps a page change's emit even when the list is empty.
  if (pagesMoved) emit = emit || !notes_.empty();
  if (emit) emitChanged();
}

// Maps a temporary id to its adopted cloud id; any other id comes back unchanged.
std::string ReaderNotesState::currentId(const std::string& id) const {
  if (auto it = adopted_.find(id); it != adopted_.end()) return it->second.id;
  return id;
}

// Matches either the adopted id or the id as given, so the note is found whether the list still
// holds its temporary id or already holds its cloud id.
study::Note* ReaderNotesState::find(const std::string& id) {
  const std::string wanted = currentId(id);
  auto it = std::find_if(notes_.begin(), notes_.end(), [&](const study::Note& n) { return n.id == wanted || n.id == id; });
  return it == notes_.end() ? nullptr : &*it;
}

// The adoption is recorded even when the note is not in the list yet, so that a create still
// awaiting its result, and later calls by temporary id, can map it.
void ReaderNotesState::onIdAdopted(const std::string& tempId, const sync::NoteIds& ids) {
  if (closed_) return;
  adopted_[tempId] = ids;
  auto it = std::find_if(notes_.begin(), notes_.end(), [&](const study::Note& n) { return n.id == tempId; });
  if (it == notes_.end()) return;
  it->id = ids.id;
  it->userId = ids.userId;
  // createdAt is taken only when the adoption carries one; an empty value keeps the local
  // timestamp.
  if (!ids.createdAt.empty()) it->createdAt = ids.createdAt;
  emitChanged();
}

asio::awaitable<Result<bridge::ReadingNote>> ReaderNotesState::createNote(study::NoteDraft draft) {
  auto self = shared_from_this();
  // A note made while the list loads joins the loaded list rather than being lost to it.
  if (load_.loading()) {
    auto waiting = load_.wait();
    co_await std::move(waiting);
  }
  // The note stores the page shown (the page of its start while none is shown yet).
  int page = 1;
  if (page_) {
    page = page_->pageNumber;
  } else if (const auto* index = readyIndex(); index && draft.rawStart) {
    page = layout::pageByRawOffset(*index, *draft.rawStart);
  }
  Result<api::NewNote> payload = study::buildNotePayload(deps_.bookId, page, std::move(draft));
  // An invalid draft fails before creating_ changes, so no loading flag appears for it.
  if (!payload.ok()) co_return payload.takeError();

  // The count and its emit come before the await so that the interface shows loading; both
  // outcomes decrement it and emit again.
  ++creating_;
  emitChanged();
  auto creating = study::createNoteInDB(*deps_.repository, std::move(payload).value());
  Result<study::Note> created = co_await std::move(creating);
  --creating_;
  if (!created.ok()) {
    emitChanged();
    co_return saveFailed(created.error());
  }
  study::Note added = std::move(created).value();
  deps_.analytics.track(analytics::events::kNoteCreate);
  // The outbox may have sent an offline note before this resumed.
  if (auto it = adopted_.find(added.id); it != adopted_.end()) {
    added.id = it->second.id;
    added.userId = it->second.userId;
  }
  // Only a loaded list takes the note, and a list not yet loaded gets it from its own fetch;
  // find() keeps out a note that an adoption or a fetch already placed there.
  if (load_.loaded() && !find(added.id)) notes_.push_back(added);
  emitChanged();
  co_return study::toBridgeNote(added);
}

asio::awaitable<Result<bridge::ReadingNote>> ReaderNotesState::editNote(std::string noteId, std::string text,
                                                                      std::optional<std::string> color,
                                                                      std::optional<std::string> title) {
  auto self = shared_from_this();
  // The store is addressed by the current id, while find() below takes the caller's id, which
  // matches either form.
  const std::string id = currentId(noteId);
  auto editing = study::editNoteInDB(*deps_.repository, id, std::move(text), std::move(color), std::move(title));
  Result<study::Note> edited = co_await std::move(editing);
  if (!edited.ok()) co_return saveFailed(edited.error());
  if (study::Note* held = find(noteId)) {
    // The edited fields as stored; the rest as the list holds them (a note made offline may
    // have taken its cloud id meanwhile).
    held->title = edited->title;
    held->note = edited->note;
    held->color = edited->color;
    held->updatedAt = edited->updatedAt;
    emitChanged();
    co_return study::toBridgeNote(*held);
  }
  // A note missing from the list, for example before the load, still answers with the stored
  // result.
  co_return study::toBridgeNote(*edited);
}

asio::awaitable<Result<void>> ReaderNotesState::deleteNote(std::string noteId) {
  auto self = shared_from_this();
  const std::string id = currentId(noteId);
  auto deleting = study::deleteNoteFromDB(*deps_.repository, id);
  Result<void> deleted = co_await std::move(deleting);
  if (!deleted.ok()) co_return deleted;
  // Erases under either id, whichever form the list holds; nothing is emitted when nothing
  // matched.
  if (std::erase_if(notes_, [&](const study::Note& n) { return n.id == id || n.id == noteId; }) > 0) emitChanged();
  co_return success();
}

asio::awaitable<Result<std::optional<int>>> ReaderNotesState::jump(std::string noteId) {
  auto self = shared_from_this();
  // The id can only be resolved against the loaded notes, so the load is awaited first.
  auto loading = waitLoaded();
  co_await std::move(loading);
  const study::Note* note = find(noteId);
  if (!note) co_return Error::of(ErrorCode::NotFound, "no such note in the open book's notes");
  // A note without offset has no place in today's layout: its stored page is only a guess.
  if (!note->startOffset) co_return std::optional<int>();
  // With a ready index the page comes from the note's offset; otherwise the stored page is used.
  const int page = study::resolveNotePage(*note, readyIndex()).value_or(note->page);
  auto going = deps_.controller->goToPage(page);
  co_await std::move(going);
  co_return std::optional<int>(page);
}

asio::awaitable<std::vector<bridge::NoteGroup>> ReaderNotesState::groups(bridge::NoteGroupMode mode,
                                                                         std::string dateLocale,
                                                                         std::string unsortedHeading) {
  auto self = shared_from_this();
  auto loading = waitLoaded();
  co_await std::move(loading);
  std::vector<study::NoteGroup> grouped;
  // Time mode needs only the locale; chapter mode needs the book's sentences, read once from a
  // ready sentence cache and then kept in sentences_.
  if (mode == bridge::NoteGroupMode::Time) {
    grouped = study::groupNotesByTime(notes_, dateLocale);
  } else {
    if (!sentences_) {
      auto reader = deps_.controller->sentenceReader();
      if (reader && reader->state() == layout::CacheState::Ready) {
        auto reading = reader->getAllSentences();
        Result<std::vector<text::CachedSentence>> all = co_await std::move(reading);
        // Another call may have filled sentences_ while this one awaited; the copy stored first is
        // kept.
        if (all.ok() && !sentences_) {
          sentences_ = std::make_shared<const std::vector<text::CachedSentence>>(std::move(all).value());
        } else if (!all.ok()) {
          // The notes are shown unsorted this time; the next call tries again.
          log::warn("[noteOps] chapters: getAllSentences failed " +
                    dumpJson({{"bookId", deps_.bookId}, {"error", all.error().message}}));
        }
      }
    }
    // A local copy of the shared pointer keeps the vector alive for the span passed below; without
    // sentences an empty span is passed.
    const auto sentences = sentences_;
    grouped = study::groupNotesByChapter(notes_, sentences ? std::span<const text::CachedSentence>(*sentences)
                                                           : std::span<const text::CachedSentence>(),
                                         deps_.controller->state().toc, std::move(unsortedHeading));
  }
  std::vector<bridge::NoteGroup> out;
  out.reserve(grouped.size());
  for (const auto& group : grouped) {
    bridge::NoteGroup g;
    g.key = group.key;
    g.heading = group.heading;
    for (const auto& note : group.notes) g.notes.push_back(rowOf(note));
    out.push_back(std::move(g));
  }
  co_return out;
}

asio::awaitable<Result<study::NoteEditDefaults>> ReaderNotesState::editDefaults(std::optional<std::string> noteId) {
  auto self = shared_from_this();
  // Without an id the defaults of a new note are answered at once, with no wait for the load; an
  // id not in the loaded list answers NotFound.
  if (!noteId) co_return study::getNoteEditDefaults(nullptr);
  auto loading = waitLoaded();
  co_await std::move(loading);
  const study::Note* note = find(*noteId);
  if (!note) co_return Error::of(ErrorCode::NotFound, "no such note in the open book's notes");
  co_return study::getNoteEditDefaults(note);
}

}  // namespace orlavin
