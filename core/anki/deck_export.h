#pragma once
// Writing the vocabulary as an Anki deck package: a note per entry (vocabulary_notes.h) and
// each entry's word spoken by the voice of its language, synthesised into memory and carried
// as a WAVE file. A word whose language no voice speaks gets no sound; that is not a failure.
//
// A deck of thousands of words takes seconds to speak and to pack: DeckExporter does it on a
// thread of its own, one export at a time, while the core loop goes on.

#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>
#include <asio/thread_pool.hpp>

#include "core/anki/anki_package.h"
#include "core/api/vocabulary_api.h"
#include "core/base/result.h"

namespace orlavin::anki {

struct VocabularyDeck {
  Deck deck;  // id and name; the notes' cards go there
  std::vector<api::VocabularyEntry> entries;  // in the order the cards are shown
};

struct DeckSummary {
  int notes = 0;
  int spoken = 0;  // notes that carry their word's sound
};

// Writes `deck` to `destination`, dated `nowMs` (milliseconds since the epoch; the notes'
// modification time, which tells Anki that they replace those of an earlier export). Blocks
// for the whole export. A stop request ends it with an error; the destination is then left as
// it was, as it is when writing fails.
Result<DeckSummary> writeVocabularyDeck(const VocabularyDeck& deck, const std::filesystem::path& destination,
                                        std::int64_t nowMs, std::stop_token stop = {});

class DeckExporter {
 public:
  DeckExporter() = default;
  // Stops the export under way (it fails) and waits for it; exports still queued fail too.
  ~DeckExporter();
  DeckExporter(const DeckExporter&) = delete;
  DeckExporter& operator=(const DeckExporter&) = delete;

  // writeVocabularyDeck at the time of the call, on the exporter's thread. Called on the core
  // loop; resumes there.
  asio::awaitable<Result<DeckSummary>> write(VocabularyDeck deck, std::filesystem::path destination);

 private:
  std::stop_source stop_;
  asio::thread_pool thread_{1};
};

}  // namespace orlavin::anki
