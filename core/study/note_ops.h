#pragma once
// Reading notes: what a note stores when it is made from a selection, which notes the page
// shown holds and how they underline its paragraphs, the notes panel's groups, the editor's
// starting values, the share card's texts, and the notes repository's calls with their log
// lines.
//
// Failures of the cloud and the local store are logged here with the operation's tag and
// handed back as errors; the callers decide what the user sees. Coroutines run on the core
// loop (the repository's thread).

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>

#include "bridge/commands.gen.h"
#include "core/api/notes_api.h"
#include "core/base/result.h"
#include "core/layout/page.h"
#include "core/sync/notes_repository.h"
#include "core/text/cached_sentence.h"
#include "core/text/toc_types.h"

namespace orlavin::study {

using api::Note;

// ---- colours -------------------------------------------------------------------------------

struct NoteColor {
  std::string_view key;
  std::string_view value;
};
// In picker order.
inline constexpr std::array<NoteColor, 4> kPresetNoteColors = {{
    {"yellow", "#d4a017"},
    {"green", "#2e9e5a"},
    {"blue", "#3b82f6"},
    {"pink", "#d946a8"},
}};
inline constexpr std::string_view kDefaultNoteColor = "yellow";

// The value of a preset key; any other text is a colour of its own and passes through.
std::string resolveNoteColor(std::string_view color);

bridge::ReadingNote toBridgeNote(const Note& note);
bridge::NoteWithBook toBridgeNoteWithBook(const api::NoteWithBook& note);

// ---- making and editing --------------------------------------------------------------------

// What the editor saves for a new note: the selection's passage and raw range (both or
// neither), the user's text, title and colour.
struct NoteDraft {
  std::string highlightedText;
  std::optional<int> rawStart;
  std::optional<int> rawEnd;
  std::string note;
  std::string title;
  std::string color;
};

// The create request of a note made on `page`: the colour "yellow" when none is given. Fails
// with invalid-argument for half a range, a negative offset or an end before the start, so
// that no note is stored pointing nowhere.
Result<api::NewNote> buildNotePayload(std::string bookId, int page, NoteDraft draft);

struct NoteEditDefaults {
  std::string title;
  std::string note;
  std::string color;
};
// The note's title, text and colour ("yellow" when it has none); for a new note empty, empty
// and "yellow".
NoteEditDefaults getNoteEditDefaults(const Note* note);

// Save is offered when the title or the text holds a character that is not white space.
bool canSaveNote(std::string_view title, std::string_view text);

// ---- the reader ----------------------------------------------------------------------------

// The page the note's start offset is on in the layout of `index`; nothing without an offset
// or without pages.
std::optional<int> resolveNotePage(const Note& note, const layout::PageIndex* index);

// The notes on page `pageNumber`, in list order: a note with a start offset is on its
// offset's page, any other on its stored page.
std::vector<Note> filterNotesForPage(std::span<const Note> notes, const layout::PageIndex& index, int pageNumber);

// A run of a paragraph's display text, in UTF-16 units from the paragraph's start; `note`
// indexes the notes given to buildNoteSegments, nothing for plain text.
struct NoteSpan {
  int start = 0;
  int end = 0;
  std::optional<std::size_t> note;
  bool operator==(const NoteSpan&) const = default;
};

// Cuts a paragraph of the page (its display text, starting at `paragraphStart` in the page's
// display text) into plain and note runs that cover it without gaps. Each note with both
// offsets that overlaps the page is mapped onto the page and clipped to the paragraph; notes
// are taken by their start on the page, and a note starting inside an earlier one's run is
// left out (on equal starts the earlier in `notes` wins). Without a page or notes: one plain
// run (none for an empty paragraph).
std::vector<NoteSpan> buildNoteSegments(std::u16string_view paragraph, int paragraphStart, const layout::Page* page,
                                        std::span<const Note> notes);

// ---- the notes panel -----------------------------------------------------------------------

struct NoteGroup {
  std::string key;
  std::string heading;
  std::vector<Note> notes;
};

// ISO 8601 time (date, time, optional fraction, "Z" or an offset; a date alone is midnight
// UTC) as milliseconds since 1970; nothing when unreadable.
std::optional<std::int64_t> parseIsoMillis(std::string_view text);

// The locale whose dates the interface shows for `locale`: every Chinese locale is written as
// simplified Chinese ("zh-CN"); others as they are.
std::string noteDateLocale(std::string_view locale);

// By the calendar day of creation in `timeZone` (an IANA name; the device's zone when empty):
// days newest first, keyed "YYYY-MM-DD", headed by the day in `dateLocale` with numeric year,
// full month name and numeric day; within a day the note changed last first (updatedAt, else
// createdAt). Notes whose creation time cannot be read come last, in a group keyed "" with an
// empty heading.
std::vector<NoteGroup> groupNotesByTime(std::span<const Note> notes, std::string_view dateLocale,
                                        std::string_view timeZone = {});

// By chapter: a note belongs to the table-of-contents entry of the sentence holding its start
// offset (the last sentence starting at or before it), that is the entry with the greatest
// sentence index not after that sentence's (the later in table order on ties). The match does
// not depend on the layout, so a note stays in its chapter when the pages change. Groups keyed
// by the entry's sentence index, in that order; then the notes without an entry (no offset, no
// sentences, or before the first entry), keyed "unsorted" under `unsortedHeading`. Within a
// group the note changed last first. `sentences` ascend by index and raw offset.
std::vector<NoteGroup> groupNotesByChapter(std::span<const Note> notes, std::span<const text::CachedSentence> sentences,
                                           std::span<const text::TocEntry> toc, std::string unsortedHeading);

// ---- the share card ------------------------------------------------------------------------

inline constexpr std::size_t kShareQuoteMaxChars = 240;
inline constexpr std::size_t kShareBodyMaxChars = 2000;

// The card's page numeral: the page clamped to 1…3999 in subtractive Roman notation.
std::string romanPageNumeral(int page);

// The passage as the card quotes it: longer than `maxChars` characters (code points), it is cut
// there, trimmed at its end and followed by "…"; then its first run of letters, when the text
// begins with one, is written in capitals (a passage opening with a quotation mark keeps its
// letters).
std::u16string cutShareQuote(std::u16string_view passage, std::size_t maxChars = kShareQuoteMaxChars);

// The card's date of a creation time: "YYYY.MM.DD" in `timeZone` (the device's when empty);
// "" when unreadable.
std::string shareCardDate(std::string_view createdAt, std::string_view timeZone = {});

// "orlavin-note-" + the first 8 characters of the id + ".png"; characters that cannot stand in
// a file name are left out.
std::string shareCardFileName(std::string_view noteId);

// ---- repository calls with their log lines --------------------------------------------------

// Every note of the book ("[noteOps] load non-ok" with the book id and status, 0 for a failure
// without one).
asio::awaitable<Result<std::vector<Note>>> fetchNotes(sync::HybridNotesRepository& repository, std::string bookId);
// ("[noteOps] create non-ok" with the book id and status.)
asio::awaitable<Result<Note>> createNoteInDB(sync::HybridNotesRepository& repository, api::NewNote payload);
// ("[noteOps] edit non-ok".)
asio::awaitable<Result<Note>> editNoteInDB(sync::HybridNotesRepository& repository, std::string noteId, std::string text,
                                           std::optional<std::string> color, std::optional<std::string> title);
// ("[noteOps] delete non-ok".)
asio::awaitable<Result<void>> deleteNoteFromDB(sync::HybridNotesRepository& repository, std::string noteId);
// One page of the cross-book list ("[notesTab] loadAllNotes failed").
asio::awaitable<Result<api::NotesPage>> loadAllNotes(sync::HybridNotesRepository& repository, api::NotesQuery query);

}  // namespace orlavin::study
