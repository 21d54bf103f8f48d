#pragma once
// Anki deck packages (.apkg): a zip holding `collection.anki2` — an SQLite database in the
// collection schema of version 11 (tables col, notes, cards, revlog, graves; note types,
// decks and deck options as JSON in the one row of col) — a `media` file mapping the numbered
// media entries of the zip to the names the notes use, and those numbered entries.
//
// What a package says and how Anki reads it:
//   - A note is matched by its guid when a package is imported again; a note whose `mod` is
//     newer than the one in the collection replaces its fields. Ids and guids must therefore
//     be the same in every export of the same thing, and `mod` the time of the export.
//   - The note type and the deck keep their ids too; a note type is a new one for Anki once
//     its fields or templates change, so a changed note type takes a new id.
//   - Every card is new (never reviewed); revlog and graves are empty.
//
// The writer gathers the pieces in a scratch directory of its own (removed when it is
// destroyed) and writes the archive at the end, so that a deck of thousands of spoken words
// is never held in memory at once.
//
// Threading: one writer is used by one thread at a time. It blocks on files: keep it off the
// core loop.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"

namespace orlavin::anki {

struct CardTemplate {
  std::string name;
  std::string front;  // the question's HTML with {{Field}} references
  std::string back;   // the answer's HTML
};

struct NoteType {
  std::int64_t id = 0;
  std::string name;
  std::vector<std::string> fields;  // in order; the first is the sort field
  std::vector<CardTemplate> templates;
  std::string css;
};

struct Deck {
  std::int64_t id = 0;
  std::string name;
  std::string description;  // HTML shown on the deck's overview
};

struct Note {
  std::int64_t id = 0;
  std::string guid;
  std::vector<std::string> fields;  // HTML, one per field of the note type
  std::vector<std::string> tags;    // without blanks
  std::vector<std::int64_t> cardIds;  // one per template of the note type
};

// The id Anki keeps for a thing known by `key`: a stable hash of the key. Anki takes ids for
// creation times in milliseconds and its interface handles them as JavaScript numbers, so the
// id lies between 2^40 (the year 2004) and 2^52, well inside the exact integers of a double.
std::int64_t stableId(std::string_view key);
// A note's guid for a thing known by `key`: 20 hexadecimal digits of a hash of the key.
std::string stableGuid(std::string_view key);

class PackageWriter {
 public:
  // A package of notes of `noteType` whose cards go to `deck`, dated `nowMs` (milliseconds
  // since the epoch; notes and cards are modified at that second). Fails when the scratch
  // directory or the collection cannot be made.
  static Result<std::unique_ptr<PackageWriter>> start(NoteType noteType, Deck deck, std::int64_t nowMs);
  ~PackageWriter();
  PackageWriter(const PackageWriter&) = delete;
  PackageWriter& operator=(const PackageWriter&) = delete;

  // A media file that fields name as `name` (in "[sound:name]" for audio). The name must be
  // unique in the package and a plain file name.
  Result<void> addMedia(const std::string& name, std::string_view bytes);
  // One note and its cards (new, in the order they were added). Fails when the note does not
  // fit the note type or reuses an id.
  Result<void> addNote(const Note& note);
  // Writes the package to `destination`. The archive is written to a temporary file beside it
  // and renamed into place, so a file already there stays whole when writing fails or `stop`
  // is requested meanwhile. The writer takes no more notes afterwards.
  Result<void> finish(const std::filesystem::path& destination, std::stop_token stop = {});

 private:
  struct State;
  explicit PackageWriter(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// The text Anki sorts and checks duplicates by: the field without HTML tags, with the basic
// character references (&amp; &lt; &gt; &quot; &#39; &nbsp;) read back.
std::string plainFieldText(std::string_view html);

// The checksum of the first field Anki looks for duplicates with: the first 8 hexadecimal
// digits of the SHA-1 of its plain text, as a number.
std::int64_t fieldChecksum(std::string_view html);

}  // namespace orlavin::anki
