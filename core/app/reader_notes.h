#pragma once
// The open book's reading notes as the reader shows them, one per reading session: the
// book's notes in list order with their current pages, the notes of the page shown, and that
// page's paragraphs cut into plain and underlined runs, so that the interface draws the
// underlines without knowing the rule. Every change goes out as notes.readerChanged.
//
// - The list is loaded on the first load() (an empty list when that fails). Later calls answer
//   at once; calls during the load wait for it.
// - Pages follow the layout on screen: a note with an offset is on the page of that offset once
//   the layout is ready (while it is still being built, on the page shown when the page's range
//   holds the offset); a note without one stays on its stored page.
// - A create or an edit that cannot be stored fails and leaves the list as it was, so that the
//   editor can stay open with what was typed; a successful create joins the list at once, also
//   offline.
// - When the outbox sends a note made offline, the list takes its cloud id; the temporary id
//   still names the note.
//
// Runs on the core loop: call every member there. The session calls close() before it drops
// the object; nothing is emitted after that.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "bridge/commands.gen.h"
#include "core/analytics/analytics_service.h"
#include "core/app/core.h"
#include "core/app/load_once.h"
#include "core/layout/reader_controller.h"
#include "core/study/note_ops.h"
#include "core/sync/notes_repository.h"

namespace orlavin {

struct ReaderNotesDeps {
  asio::any_io_executor executor;
  EventSink& events;
  std::shared_ptr<sync::HybridNotesRepository> repository;
  std::shared_ptr<layout::ReaderController> controller;  // after openBook
  std::string bookId;
  analytics::AnalyticsService& analytics;  // hears "note-create"
};

class ReaderNotesState : public std::enable_shared_from_this<ReaderNotesState> {
 public:
  static std::shared_ptr<ReaderNotesState> create(ReaderNotesDeps deps);
  ~ReaderNotesState();

  // The state, loading the list on the first call.
  asio::awaitable<bridge::ReaderNotes> load();

  // Stores a note made from the selection on the page shown; it joins the list once stored.
  asio::awaitable<Result<bridge::ReadingNote>> createNote(study::NoteDraft draft);
  // Changes a note's text, and its colour and title when given.
  asio::awaitable<Result<bridge::ReadingNote>> editNote(std::string noteId, std::string text,
                                                        std::optional<std::string> color,
                                                        std::optional<std::string> title);
  // Removes the note; the list follows only when the removal is stored.
  asio::awaitable<Result<void>> deleteNote(std::string noteId);
  // Shows the note's page (resolved now, in the current layout) and answers its number;
  // nothing, without moving, for a note without offset.
  asio::awaitable<Result<std::optional<int>>> jump(std::string noteId);
  // The panel's groups; `unsortedHeading` heads the chapter mode's notes without a chapter.
  asio::awaitable<std::vector<bridge::NoteGroup>> groups(bridge::NoteGroupMode mode, std::string dateLocale,
                                                         std::string unsortedHeading);
  // The editor's starting values for a note of the list, or for a new note without id.
  asio::awaitable<Result<study::NoteEditDefaults>> editDefaults(std::optional<std::string> noteId);

  void close();

 private:
  explicit ReaderNotesState(ReaderNotesDeps deps);
  void start();


  bridge::ReaderNotes record() const;
  bridge::NoteRow rowOf(const study::Note& note) const;
  const layout::PageIndex* readyIndex() const;
  std::vector<study::Note> pageNotes() const;
  void emitChanged();
  void onReaderChanged(const layout::ReaderState& state, layout::ReaderFields changed);
  void onIdAdopted(const std::string& tempId, const sync::NoteIds& adopted);
  asio::awaitable<void> waitLoaded();
  study::Note* find(const std::string& id);
  std::string currentId(const std::string& id) const;

  ReaderNotesDeps deps_;
  bool closed_ = false;

  LoadOnce load_;
  std::vector<study::Note> notes_;
  int creating_ = 0;

  std::optional<layout::Page> page_;                       // the page shown last
  std::vector<text::ClassifiedParagraph> paragraphs_;      // its paragraphs

  std::shared_ptr<const std::vector<text::CachedSentence>> sentences_;  // for chapters, read once

  // Temporary ids whose cloud ids arrived, for notes still to join the list and for callers
  // that still name a note by its temporary id.
  std::map<std::string, sync::NoteIds> adopted_;
  std::uint64_t idListener_ = 0;
  layout::Subscription readerChanges_;
};

}  // namespace orlavin
