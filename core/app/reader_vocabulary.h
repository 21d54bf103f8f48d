#pragma once
// The open book's vocabulary as the reader shows it, one per reading session: the book's
// entries in list order with their chapter titles, the entries whose word is on the page
// shown, and whether a mark is under way. Every change goes out as vocabulary.readerChanged.
//
// - The list is loaded on the first load() (every entry of the book; an empty list when that
//   fails) and the dictionary cache is seeded from it without waiting. Later calls answer at
//   once; calls during the load wait for it.
// - Chapter titles need the book's sentences, read once when the layout is first ready, and
//   the table of contents; the labels are sent again when either arrives.
// - The entries of the page are recomputed whenever the page shown changes.
// - Entries stored without their offset in the book are repaired at most once per session,
//   once the layout is ready and the list loaded: one patch after another, then the list is
//   updated once (marks and unmarks made meanwhile are kept).
// - Two marks of the same word (letter case aside) while the first is under way make one
//   entry: the second answers the first's result.
// - When the outbox sends an entry made offline, the list takes its cloud id.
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
#include "core/study/vocabulary_csv.h"
#include "core/study/vocabulary_ops.h"
#include "core/sync/vocabulary_repository.h"

namespace orlavin {

struct ReaderVocabularyDeps {
  asio::any_io_executor executor;
  EventSink& events;
  std::shared_ptr<sync::HybridVocabularyRepository> repository;
  std::shared_ptr<DictCache> dictCache;
  std::shared_ptr<layout::ReaderController> controller;  // after openBook
  std::string bookId;
  std::string language;  // the book's
  analytics::AnalyticsService& analytics;  // hears "word-mark"
};

class ReaderVocabularyState : public std::enable_shared_from_this<ReaderVocabularyState> {
 public:
  static std::shared_ptr<ReaderVocabularyState> create(ReaderVocabularyDeps deps);
  ~ReaderVocabularyState();

  // The state, loading the list on the first call; `targetLang` names the language the
  // entries' meanings are seeded into the dictionary cache as.
  asio::awaitable<bridge::ReaderVocabulary> load(std::string targetLang);

  // Marks `word` as looked up in `entry` on the page shown, located at `pageOffset` (a display
  // offset on that page) when given. The entry is appended once created (offline too).
  asio::awaitable<Result<bridge::VocabularyEntry>> mark(std::string word, bridge::WordAnnotation entry,
                                                        std::optional<int> pageOffset);
  // Removes the entry; the list follows only when the removal is stored.
  asio::awaitable<Result<void>> unmark(std::string entryId);
  // Shows the entry's page (resolved now, in the current layout) and answers its number.
  asio::awaitable<Result<int>> jump(std::string entryId);
  // The rows of the CSV export: the list in order with chapter titles.
  std::vector<study::VocabularyCsvRow> csvRows() const;

  void close();

 private:
  explicit ReaderVocabularyState(ReaderVocabularyDeps deps);
  void start();

  struct PendingMark;

  bridge::ReaderVocabulary record() const;
  std::optional<std::string> chapterOf(const study::VocabularyEntry& entry) const;
  void emitChanged();
  bool recomputePageEntries();
  void onReaderChanged(const layout::ReaderState& state, layout::ReaderFields changed);
  void onIdAdopted(const std::string& tempId, const sync::VocabularyEntryIds& adopted);
  void fetchSentences();
  void maybeBackfill();
  study::VocabularyEntry* find(const std::string& id);
  void spawn(asio::awaitable<void> task);

  ReaderVocabularyDeps deps_;
  bool closed_ = false;

  LoadOnce load_;
  std::vector<study::VocabularyEntry> entries_;
  std::vector<std::string> pageEntryIds_;
  std::optional<layout::Page> page_;  // the page shown last

  int marking_ = 0;
  std::map<std::string, std::shared_ptr<PendingMark>> pendingMarks_;  // by lower-cased word

  std::shared_ptr<const std::vector<text::CachedSentence>> sentences_;
  bool fetchingSentences_ = false;
  bool backfillRan_ = false;

  // Temporary ids whose cloud ids arrived before their entry joined the list.
  std::map<std::string, sync::VocabularyEntryIds> adopted_;
  std::uint64_t idListener_ = 0;
  layout::Subscription readerChanges_;
};

}  // namespace orlavin
