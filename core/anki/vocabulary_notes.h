#pragma once
// The vocabulary as Anki notes: the note type "Orlavin vocabulary", one note per entry with
// its fields in HTML, ids that follow the entry from export to export, and the names of the
// decks and of the files they are saved in.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/anki/anki_package.h"
#include "core/api/vocabulary_api.h"

namespace orlavin::anki {

// Fields of the note type, in order. Word is the sort field.
enum VocabularyField : std::size_t {
  kWordField,
  kBaseFormField,
  kMeaningField,
  kPartOfSpeechField,
  kArticleField,
  kContextField,
  kContextTranslationField,
  kAudioField,
  kVocabularyFieldCount
};

// "Orlavin vocabulary": the fields above, one card (the word in its sentence on the front; the
// base form with its article, part of speech, meaning, translation and sound on the back) and
// its style. Its id stays the same from export to export.
const NoteType& vocabularyNoteType();

// The note of an entry, without its sound: fields, note id, card id and guid from the entry id.
// An entry created offline still has its temporary id ("temp_…") until the cloud has it, so
// its note takes another id once the entry is sent.
Note vocabularyNote(const api::VocabularyEntry& entry);

// The name of the entry's spoken word among the deck's media, the same in every export.
std::string audioFileName(std::string_view entryId);
// The field that plays it.
std::string soundField(std::string_view fileName);

// HTML text: & < > " ' as character references.
std::string escapeHtml(std::string_view text);

// The Context field: the sentence of `context` where `word` occurs (letter case aside; a whole
// word before a part of a longer one), trimmed, escaped, the word in <b>…</b>. The whole context
// without bold when the word is not in it; "" for an empty context.
std::string contextSentenceHtml(std::string_view context, std::string_view word);

// The Article field: the gender in its colour, "" without one.
std::string articleHtml(std::string_view gender);

// A deck's name: the book's title, or "Orlavin — «language name»" for a language's words (and
// for a book without a title). Anki reads "::" as a step into a sub-deck; a title keeps its
// words apart with ":" instead.
std::string bookDeckName(std::string_view title, std::string_view languageName);
std::string languageDeckName(std::string_view languageName);

// The file name proposed for a deck: its name with ".apkg", path separators as "-", control
// characters as blanks, no leading dot, at most 200 bytes before the extension (cut between
// characters); "Orlavin.apkg" when nothing is left.
std::string packageFileName(std::string_view deckName);

}  // namespace orlavin::anki
