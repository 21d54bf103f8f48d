/*
 * Builds an Anki package from a vocabulary deck: each entry becomes a note, and each non-empty
 * word is synthesised into memory and carried as a WAVE media file before its note is added; then
 * the archive is finished at the destination. The stop token is checked before every entry, again
 * before the archive is written, and is passed into finish. DeckExporter::write runs that export
 * on its single-thread pool, reads the clock on the caller's side, and posts the result back to
 * the caller's executor, so the awaiting coroutine resumes where it started.
 */
#include "core/anki/deck_export.h"

#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <chrono>
#include <memory>

#include "core/anki/vocabulary_notes.h"
#include "core/log/log_facility.h"
#include "core/speech/spoken_audio.h"

namespace orlavin::anki {

namespace {

// Every stop request, whichever check sees it, ends the export with this one error.
Error stopped() { return Error::of(ErrorCode::Unavailable, "the deck export was stopped"); }

}  // namespace

Result<DeckSummary> writeVocabularyDeck(const VocabularyDeck& deck, const std::filesystem::path& destination,
                                        std::int64_t nowMs, std::stop_token stop) {
  // Fails before any entry is read when the scratch directory or collection cannot be made; the
  // note type comes fresh from vocabularyNoteType on each export.
  ORLAVIN_TRY(auto writer, PackageWriter::start(vocabularyNoteType(), deck.deck, nowMs));
  DeckSummary summary;
  bool speechFailed = false;  // said once in the log, not once per word
  for (const auto& entry : deck.entries) {
    if (stop.stop_requested()) return stopped();
    Note note = vocabularyNote(entry);
    // An empty word is not spoken; its note is still added with the fields vocabularyNote gave it.
    if (!entry.word.empty()) {
      auto spoken = speech::synthesiseToMemory(entry.word, entry.language);
      // A synthesis error does not fail the export: the note goes in without sound and is not
      // counted as spoken.
      if (!spoken.ok()) {
        if (!speechFailed) log::warn("[anki] a word could not be spoken: " + spoken.error().message);
        speechFailed = true;
      } else if (spoken->has_value()) {
        // The media name comes from the entry id, so a word's sound keeps its name from one export
        // to the next.
        const std::string name = audioFileName(entry.id);
        // Unlike speech errors, a media write that fails ends the whole export.
        ORLAVIN_TRY_VOID(writer->addMedia(name, speech::wavFile(**spoken)));
        note.fields[kAudioField] = soundField(name);
        ++summary.spoken;
      }
    }
    ORLAVIN_TRY_VOID(writer->addNote(note));
    ++summary.notes;
  }
  // Catches a stop that arrives after the last entry, so no archive is packed for it.
  if (stop.stop_requested()) return stopped();
  ORLAVIN_TRY_VOID(writer->finish(destination, stop));
  return summary;
}

// Requesting the stop first makes the running export, and any queued one at its first check,
// return the stopped error; join then waits for the pool's thread to drain.
DeckExporter::~DeckExporter() {
  stop_.request_stop();
  thread_.join();
}

asio::awaitable<Result<DeckSummary>> DeckExporter::write(VocabularyDeck deck, std::filesystem::path destination) {
  // Captured before the work leaves, so the result can be posted back to this executor.
  auto caller = co_await asio::this_coro::executor;
  // Read here at the time of the call, not when the exporter's thread gets to the job.
  const std::int64_t nowMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  auto writing = asio::async_initiate<const asio::use_awaitable_t<>, void(Result<DeckSummary>)>(
      [this, caller, nowMs, deck = std::move(deck), destination = std::move(destination)](auto handler) mutable {
        auto shared = std::make_shared<decltype(handler)>(std::move(handler));
        // The token is taken at posting time; with a pool of one thread, exports run one after
        // another in the order they were posted.
        asio::post(thread_, [stop = stop_.get_token(), caller, shared, nowMs, deck = std::move(deck),
                             destination = std::move(destination)]() mutable {
          Result<DeckSummary> written = writeVocabularyDeck(deck, destination, nowMs, stop);
          // Running the handler on the caller's executor is what resumes the awaiting coroutine on
          // the core loop.
          asio::post(caller, [shared, written = std::move(written)]() mutable { std::move(*shared)(std::move(written)); });
        });
      },
      asio::use_awaitable);
  co_return co_await std::move(writing);
}

}  // namespace orlavin::anki
