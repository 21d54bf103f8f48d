#pragma once
// The vocabulary's operations: what the reader shows of a book's entries (the entries of the
// page shown, chapter labels, the page an entry opens), the one-time repair of old entries
// that were stored without their offset in the book, seeding the dictionary cache from the
// entries, and the vocabulary screens' loads grouped by part of speech.
//
// Failures of the cloud and the local store are logged here with the operation's tag and
// handed back as errors; the callers decide what the user sees. Coroutines run on the core
// loop (the repository's thread).

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>

#include "bridge/commands.gen.h"
#include "core/api/vocabulary_api.h"
#include "core/base/result.h"
#include "core/layout/page.h"
#include "core/registry/ports.h"
#include "core/sync/vocabulary_repository.h"
#include "core/text/cached_sentence.h"
#include "core/text/toc_types.h"

namespace orlavin::study {

using api::VocabularyEntry;

// The entry as the bridge carries it. A stored verb table or noun record of another shape is
// left out rather than failing the whole list.
bridge::VocabularyEntry toBridgeEntry(const VocabularyEntry& entry);

// ---- the reader ----------------------------------------------------------------------------

// The entries whose lower-cased word occurs anywhere in the lower-cased text of the page
// shown, in list order. A plain substring test: "an" is on every page that shows "want".
// None for an empty page; an entry with an empty word is never on a page.
std::vector<VocabularyEntry> filterPageEntries(std::span<const VocabularyEntry> entries, std::u16string_view pageText);

// Title of the chapter holding the entry: the last table-of-contents entry, in table order,
// whose sentence index is at most that of the sentence containing the entry's raw offset.
// Nothing without an offset, without sentences, with an empty table or when no entry precedes.
// `sentences` ascend by index and raw offset.
std::optional<std::string> resolveVocabChapter(const VocabularyEntry& entry,
                                               std::span<const text::CachedSentence> sentences,
                                               std::span<const text::TocEntry> toc);

// The page to open for the entry: the page of the sentence containing its raw offset — read
// from `pages` (the current layout's index) when given and not empty, else the sentence's own
// page number — and the page stored with the entry when it has no offset or no sentence holds
// it.
int resolveVocabJumpPage(const VocabularyEntry& entry, std::span<const text::CachedSentence> sentences,
                         const layout::PageIndex* pages = nullptr);

// ---- the offset repair ---------------------------------------------------------------------

struct BackfillState {
  bool alreadyRan = false;
  bool paginationReady = false;
  bool sentenceSource = false;  // the book's laid-out sentences can be read
};

// The repair runs once per open reader: when it has not run, the pagination is ready, the
// sentences can be read, and some entry of a non-empty list has no raw offset.
bool shouldBackfillVocab(const BackfillState& state, std::span<const VocabularyEntry> entries);

// Where an entry stored without an offset stands in the book, by the first tier that finds it:
//   1. the first sentence whose display text holds the entry's context verbatim (the context's
//      position);
//   2. the longest run of consecutive word tokens the context shares with one sentence, at
//      least 3 tokens (the first sentence on ties; the run's first token). Tokens are maximal
//      runs of letters, combining marks and digits, joined across an inner ' or ’, compared
//      lower-cased with ’ read as ';
//   3. the word, letter case aside: the first sentence holding it whose page is within 2 of
//      the stored page, else the first sentence holding it anywhere.
// Returns the raw offset, or nothing (also for an entry without word and context).
std::optional<int> locateLegacyEntry(const VocabularyEntry& entry, std::span<const text::CachedSentence> sentences);

// The tokens of tier 2, as (lower-cased token, display offset of its first unit).
struct WordToken {
  std::u16string text;
  int start = 0;
};
std::vector<WordToken> wordTokens(std::u16string_view text);

// Repairs the entries without an offset in list order, one patch after another: each offset
// found is written with the repository's patchRawStart (a failure is logged "[vocabularyOps]
// backfill non-ok" and that entry stays without offset). Answers the list with the offsets
// written.
using PatchRawStart = std::function<asio::awaitable<Result<void>>(std::string entryId, int rawStart)>;
asio::awaitable<std::vector<VocabularyEntry>> backfillLegacyVocabEntries(std::vector<VocabularyEntry> entries,
                                                                          std::shared_ptr<const std::vector<text::CachedSentence>> sentences,
                                                                          PatchRawStart patch);

// ---- the dictionary cache ------------------------------------------------------------------

// Writes each entry with a word, a language and a meaning into the cache as a look-up of
// (word, language, targetLang): the base form without its article, the part of speech or "",
// the category or "other", the grammar records. The meaning's language of an entry is not
// known, so a key the cache already holds keeps its entry. Failures are warnings
// ("[vocabularyOps] dict cache seed failed") and never stop the other entries.
asio::awaitable<void> seedLookupCache(std::shared_ptr<DictCache> cache, std::vector<VocabularyEntry> entries,
                                      std::string targetLang);

// ---- repository calls with their log lines --------------------------------------------------

// Every entry of the book ("[vocabularyOps] load non-ok" with the book id and status, 0 for a
// failure without one).
asio::awaitable<Result<std::vector<VocabularyEntry>>> fetchVocabulary(sync::HybridVocabularyRepository& repository,
                                                                      std::string bookId);
// Every entry in `language` across the library, in the cloud's order (the library-wide list is
// the cloud's alone: it fails offline). "[vocabularyOps] load non-ok" with the language and the
// status; an entry of another shape is left out.
asio::awaitable<Result<std::vector<VocabularyEntry>>> fetchLanguageVocabulary(sync::HybridVocabularyRepository& repository,
                                                                              std::string language);
// ("[vocabularyOps] mark non-ok" with book id, word and status.)
asio::awaitable<Result<VocabularyEntry>> markWordInVocabulary(sync::HybridVocabularyRepository& repository,
                                                              api::NewVocabularyEntry body);
// ("[vocabularyOps] unmark non-ok".)
asio::awaitable<Result<void>> unmarkWordFromVocabulary(sync::HybridVocabularyRepository& repository,
                                                       std::string entryId);

// ---- the vocabulary screens ----------------------------------------------------------------

// Entries grouped by category in kPosOrder, only groups with entries. Categories are read as
// the look-up normalises them; "particle", a missing category and one outside the ten join
// the "other" group, so that every entry the totals count is shown somewhere.
struct VocabGroup {
  std::string category;
  std::vector<VocabularyEntry> entries;
};
std::vector<VocabGroup> groupByPOS(std::span<const VocabularyEntry> entries);

// One page of the per-book summary; a reply without some part has it empty or 0.
asio::awaitable<Result<api::VocabSummaryPage>> loadVocabBooks(sync::HybridVocabularyRepository& repository,
                                                              api::VocabSummaryQuery query);

struct VocabBookSlice {
  std::vector<VocabularyEntry> entries;
  int total = 0;
  std::string bookTitle;  // "" when unknown
};
// The page slice of the book's entries (offline, the local list holds them all: the slice is
// cut here), the total, and the title from the unfiltered summary ("" when it has no group for
// the book or fails, "[vocabularyView] summary non-ok").
asio::awaitable<Result<VocabBookSlice>> loadVocabBook(sync::HybridVocabularyRepository& repository, std::string bookId,
                                                      int page, int pageSize);

// ("[vocabularyView] delete non-ok".)
asio::awaitable<Result<void>> deleteVocabEntry(sync::HybridVocabularyRepository& repository, std::string id);

}  // namespace orlavin::study
