/*
 * Vocabulary operations linking the repository, the book's cached sentences and the look-up cache.
 * Entries without rawStart are located by three tiers tried in order: exact context, the longest
 * shared token run, then the word itself, preferring pages near the stored one. The backfill
 * patches each found offset through the caller's function and shares one SentenceTexts, so each
 * sentence is lowered and tokenised at most once. The remaining coroutines wrap one repository
 * call each, log failures with their status and return the Result. Grouping, page filtering and
 * the chapter and page resolvers are synchronous helpers.
 */
#include "core/study/vocabulary_ops.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <unordered_map>

#include "core/ai/pos_category.h"
#include "core/base/json_text.h"
#include "core/log/log_facility.h"
#include "core/study/parts_of_speech.h"
#include "core/text/text_chars.h"

namespace orlavin::study {

namespace {

// Pages within this distance of the stored page count as "near" for the word tier.
constexpr int kNearPages = 2;
// The shortest token run the context tier trusts.
constexpr std::size_t kMinTokenRun = 3;

// 0 stands in the log when the error carries no status.
int statusOf(const Error& error) { return error.status ? static_cast<int>(*error.status) : 0; }

// Lower case one code point at a time (simple case mapping), so that a position found in the
// lower-cased text is the same position in the original.
std::u16string lowerKeepingOffsets(std::u16string_view s) {
  std::u16string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    UChar32 c;
    const std::size_t start = i;
    U16_NEXT(s.data(), i, s.size(), c);
    const UChar32 lower = u_tolower(c);
    // Only a lower-case form with the same UTF-16 length is written; otherwise the original units
    // are copied. This keeps output index k equal to input index k.
    if (U16_LENGTH(lower) == static_cast<int>(i - start)) {
      if (U_IS_BMP(lower)) {
        out.push_back(static_cast<char16_t>(lower));
      } else {
        out.push_back(U16_LEAD(lower));
        out.push_back(U16_TRAIL(lower));
      }
    } else {
      out.append(s.substr(start, i - start));
    }
  }
  return out;
}

// Word tokens are made of letters and combining marks (general categories L and M) plus decimal
// digits; anything else separates them.
bool isTokenChar(UChar32 c) {
  const auto mask = U_GET_GC_MASK(c);
  return (mask & (U_GC_L_MASK | U_GC_M_MASK)) != 0 || u_isdigit(c);
}

// Either the ASCII apostrophe or U+2019.
bool isApostrophe(char16_t c) { return c == u'\'' || c == u'\u2019'; }

int rawOffsetAt(const text::CachedSentence& s, std::size_t localDisplay) {
  return text::sentenceDisplayToBookRaw(s, static_cast<int>(localDisplay));
}

// What the tiers read of each sentence, made on first use and kept for every entry of a
// repair: lower-casing and tokenising the whole book once per entry would dominate it.
class SentenceTexts {
 public:
  // Keeps a span, not a copy, so the sentences must outlive this object. One empty cache slot is
  // made per sentence.
  explicit SentenceTexts(std::span<const text::CachedSentence> sentences)
      : sentences_(sentences), lowered_(sentences.size()), tokens_(sentences.size()) {}

  std::span<const text::CachedSentence> sentences() const { return sentences_; }
  // i must be below the number of sentences. The first call computes and stores the text; later
  // calls return the stored one.
  const std::u16string& lowered(std::size_t i) {
    if (!lowered_[i]) lowered_[i] = lowerKeepingOffsets(sentences_[i].displayText);
    return *lowered_[i];
  }
  const std::vector<WordToken>& tokens(std::size_t i) {
    if (!tokens_[i]) tokens_[i] = wordTokens(sentences_[i].displayText);
    return *tokens_[i];
  }

 private:
  std::span<const text::CachedSentence> sentences_;
  std::vector<std::optional<std::u16string>> lowered_;
  std::vector<std::optional<std::vector<WordToken>>> tokens_;
};

// The first sentence whose display text contains the whole context verbatim, case-sensitively,
// wins, and its match position is mapped to a raw book offset. An empty context never matches.
std::optional<int> byContext(std::u16string_view context, std::span<const text::CachedSentence> sentences) {
  if (context.empty()) return std::nullopt;
  for (const auto& s : sentences) {
    const auto at = s.displayText.find(context);
    if (at != std::u16string::npos) return rawOffsetAt(s, at);
  }
  return std::nullopt;
}

// Length and start (in `sentence`) of the longest run of consecutive tokens `sentence` shares
// with `context`; the earliest such run on ties.
std::pair<std::size_t, std::size_t> longestSharedRun(
    std::size_t contextSize, const std::unordered_map<std::u16string, std::vector<std::size_t>>& where,
    const std::vector<WordToken>& sentence) {
  std::size_t best = 0;
  std::size_t bestStart = 0;
  // endingAt[i]: length of the shared run ending at context token i and the previous sentence
  // token; only the positions in `set` are non-zero.
  std::vector<std::size_t> endingAt(contextSize, 0);
  // The context positions set in the previous step, so only these need clearing.
  std::vector<std::size_t> set;
  std::vector<std::pair<std::size_t, std::size_t>> next;
  for (std::size_t j = 0; j < sentence.size(); ++j) {
    next.clear();
    if (auto it = where.find(sentence[j].text); it != where.end()) {
      for (std::size_t i : it->second) {
        // Extends the run that ended at context token i-1 with the previous sentence token, or
        // starts a run of 1. For context "a b c" and sentence "x a b c", token "c" at j=3 finds
        // endingAt[1]=2, giving length 3 and start 3+1-3=1.
        const std::size_t length = (i > 0 ? endingAt[i - 1] : 0) + 1;
        next.emplace_back(i, length);
        // Strictly greater, so the earliest run of the best length is kept.
        if (length > best) {
          best = length;
          bestStart = j + 1 - length;
        }
      }
    }
    // New lengths are written only after every lookup of this step. Writing them earlier would let
    // a token repeated in the context ("a a") read a value from the same step. Clearing only `set`
    // keeps each step proportional to the matches.
    for (std::size_t i : set) endingAt[i] = 0;
    set.clear();
    for (const auto& [i, length] : next) {
      endingAt[i] = length;
      set.push_back(i);
    }
  }
  return {best, bestStart};
}

std::optional<int> byTokenRun(std::u16string_view context, SentenceTexts& texts) {
  const auto contextTokens = wordTokens(context);
  if (contextTokens.size() < kMinTokenRun) return std::nullopt;
  std::unordered_map<std::u16string, std::vector<std::size_t>> where;
  // Maps each token text to all of its positions in the context, so repeated tokens are each
  // tried.
  for (std::size_t i = 0; i < contextTokens.size(); ++i) where[contextTokens[i].text].push_back(i);
  std::size_t best = 0;
  std::optional<int> offset;
  const auto sentences = texts.sentences();
  for (std::size_t k = 0; k < sentences.size(); ++k) {
    const auto& tokens = texts.tokens(k);
    // A sentence shorter than the best run cannot beat it.
    if (tokens.size() <= best) continue;
    const auto [length, start] = longestSharedRun(contextTokens.size(), where, tokens);
    // Strictly greater, so on equal runs the earlier sentence keeps the offset. The offset points
    // at the run's first token in the winning sentence.
    if (length > best) {
      best = length;
      offset = rawOffsetAt(sentences[k], static_cast<std::size_t>(tokens[start].start));
    }
  }
  // A best run of one or two shared tokens is not trusted.
  if (best < kMinTokenRun) return std::nullopt;
  return offset;
}

// Searches each lowered sentence for the lowered word as a substring, so "ich" also matches inside
// "nicht". The first hit within kNearPages of entry.page returns at once; otherwise the first hit
// anywhere is used. With entry.page 10 and hits on pages 3 then 11, page 11's offset is returned.
std::optional<int> byWord(const VocabularyEntry& entry, SentenceTexts& texts) {
  const std::u16string word = lowerKeepingOffsets(text::fromUtf8(entry.word));
  if (word.empty()) return std::nullopt;
  std::optional<int> anywhere;
  const auto sentences = texts.sentences();
  for (std::size_t k = 0; k < sentences.size(); ++k) {
    const auto& s = sentences[k];
    const auto at = texts.lowered(k).find(word);
    if (at == std::u16string::npos) continue;
    const int raw = rawOffsetAt(s, at);
    if (std::abs(s.pageNumber - entry.page) <= kNearPages) return raw;
    if (!anywhere) anywhere = raw;
  }
  return anywhere;
}

// A null value, or one that does not convert to T, gives nullopt instead of an exception.
template <class T>
std::optional<T> parsed(const nlohmann::json& value) {
  if (value.is_null()) return std::nullopt;
  try {
    return value.get<T>();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

// Copies the fields one to one; rawStart is set only when present. verbTable and nounInfo are read
// from JSON and left empty when null or of another shape.
bridge::VocabularyEntry toBridgeEntry(const VocabularyEntry& e) {
  bridge::VocabularyEntry b;
  b.id = e.id;
  b.userId = e.userId;
  b.bookId = e.bookId;
  b.word = e.word;
  b.baseForm = e.baseForm;
  b.language = e.language;
  b.page = e.page;
  if (e.rawStart) b.rawStart = *e.rawStart;
  b.meaning = e.meaning;
  b.pos = e.pos;
  b.posCategory = e.posCategory;
  b.verbTable = parsed<bridge::VerbTable>(e.verbTable);
  b.nounInfo = parsed<bridge::NounInfo>(e.nounInfo);
  b.context = e.context;
  b.contextTranslation = e.contextTranslation;
  b.createdAt = e.createdAt;
  return b;
}

// Keeps, in input order, the entries whose lowered word occurs as a substring of the lowered page.
// Empty words never match, and an empty page returns no entries.
std::vector<VocabularyEntry> filterPageEntries(std::span<const VocabularyEntry> entries, std::u16string_view pageText) {
  std::vector<VocabularyEntry> out;
  if (pageText.empty()) return out;
  const std::u16string page = lowerKeepingOffsets(pageText);
  for (const auto& entry : entries) {
    const std::u16string word = lowerKeepingOffsets(text::fromUtf8(entry.word));
    if (!word.empty() && page.find(word) != std::u16string::npos) out.push_back(entry);
  }
  return out;
}

// Takes the sentence holding rawStart and, scanning the whole toc, keeps the last title whose
// sentenceIndex is at or before that sentence. With toc in sentence order this is the enclosing
// chapter; with none before it, the result is nullopt.
std::optional<std::string> resolveVocabChapter(const VocabularyEntry& entry,
                                               std::span<const text::CachedSentence> sentences,
                                               std::span<const text::TocEntry> toc) {
  if (!entry.rawStart || sentences.empty() || toc.empty()) return std::nullopt;
  const auto* sentence = layout::sentenceContaining(sentences, *entry.rawStart);
  if (!sentence) return std::nullopt;
  std::optional<std::string> title;
  for (const auto& chapter : toc) {
    if (chapter.sentenceIndex <= sentence->sentenceIdx) title = chapter.title;
  }
  return title;
}

// Without rawStart, or without a sentence holding it, the stored page is returned. Otherwise the
// page comes from a non-empty page index, or else from the sentence's own page number.
int resolveVocabJumpPage(const VocabularyEntry& entry, std::span<const text::CachedSentence> sentences,
                         const layout::PageIndex* pages) {
  if (!entry.rawStart) return entry.page;
  const auto* sentence = layout::sentenceContaining(sentences, *entry.rawStart);
  if (!sentence) return entry.page;
  if (pages && !pages->pages.empty()) return layout::pageBySentenceIdx(*pages, sentence->sentenceIdx);
  return sentence->pageNumber;
}

// Runs at most once, after pagination is ready and a sentence source exists, and only when some
// entry lacks rawStart.
bool shouldBackfillVocab(const BackfillState& state, std::span<const VocabularyEntry> entries) {
  if (state.alreadyRan || !state.paginationReady || !state.sentenceSource || entries.empty()) return false;
  return std::any_of(entries.begin(), entries.end(), [](const VocabularyEntry& e) { return !e.rawStart; });
}

// Splits text into lower-cased tokens, each with its start as a UTF-16 index into `text`. For
// "L'eau, don’t" it gives "l'eau" at 0 and "don't" at 7.
std::vector<WordToken> wordTokens(std::u16string_view text) {
  std::vector<WordToken> tokens;
  std::optional<WordToken> current;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    UChar32 c;
    U16_NEXT(text.data(), i, text.size(), c);
    if (isTokenChar(c)) {
      if (!current) current = WordToken{{}, static_cast<int>(start)};
      current->text += lowerKeepingOffsets(text.substr(start, i - start));
      continue;
    }
    // An apostrophe inside a word joins its two halves ("l'eau", "don’t").
    if (current && isApostrophe(static_cast<char16_t>(c)) && i < text.size()) {
      std::size_t next = i;
      UChar32 after;
      U16_NEXT(text.data(), next, text.size(), after);
      if (isTokenChar(after)) {
        current->text += u'\'';
        continue;
      }
    }
    // Any other character closes the open token.
    if (current) tokens.push_back(std::move(*current));
    current.reset();
  }
  if (current) tokens.push_back(std::move(*current));
  return tokens;
}

namespace {

// Entries with neither word nor context are not located. A context of fewer than kMinTokenRun
// tokens skips the run tier and falls to the word tier.
std::optional<int> locate(const VocabularyEntry& entry, SentenceTexts& texts) {
  const std::u16string context = entry.context ? text::fromUtf8(*entry.context) : std::u16string();
  if (entry.word.empty() && context.empty()) return std::nullopt;
  if (auto found = byContext(context, texts.sentences())) return found;
  if (auto found = byTokenRun(context, texts)) return found;
  return byWord(entry, texts);
}

}  // namespace

// A fresh cache for a single look-up; the backfill shares one across all entries.
std::optional<int> locateLegacyEntry(const VocabularyEntry& entry, std::span<const text::CachedSentence> sentences) {
  SentenceTexts texts(sentences);
  return locate(entry, texts);
}

// Entries already holding rawStart, or not found, pass through unchanged. A found entry gets
// rawStart only after its patch succeeds, so a failed patch is logged and leaves it unset. Patches
// run one at a time in entry order, and the shared_ptr keeps the sentences behind `texts` alive
// across the awaits.
asio::awaitable<std::vector<VocabularyEntry>> backfillLegacyVocabEntries(
    std::vector<VocabularyEntry> entries, std::shared_ptr<const std::vector<text::CachedSentence>> sentences,
    PatchRawStart patch) {
  SentenceTexts texts(*sentences);
  for (auto& entry : entries) {
    if (entry.rawStart) continue;
    const auto offset = locate(entry, texts);
    if (!offset) continue;
    auto op = patch(entry.id, *offset);
    Result<void> patched = co_await std::move(op);
    if (!patched.ok()) {
      log::warn("[vocabularyOps] backfill non-ok " +
                dumpJson({{"entryId", entry.id}, {"status", statusOf(patched.error())}, {"error", patched.error().message}}));
      continue;
    }
    entry.rawStart = *offset;
  }
  co_return entries;
}

// For each entry with a word, a language and a non-empty meaning, an existing cache value is left
// alone and a failed read skips the entry. Otherwise an annotation is written with posCategory
// defaulting to "other" and base falling back to the word. Failures are only logged.
asio::awaitable<void> seedLookupCache(std::shared_ptr<DictCache> cache, std::vector<VocabularyEntry> entries,
                                      std::string targetLang) {
  for (const auto& entry : entries) {
    if (entry.word.empty() || entry.language.empty() || !entry.meaning || entry.meaning->empty()) continue;
    auto reading = cache->get(entry.word, entry.language, targetLang);
    Result<std::optional<nlohmann::json>> existing = co_await std::move(reading);
    if (!existing.ok()) {
      log::warn("[vocabularyOps] dict cache seed failed " + dumpJson({{"word", entry.word}, {"error", existing.error().message}}));
      continue;
    }
    if (*existing) continue;
    bridge::WordAnnotation annotation;
    annotation.word = entry.word;
    annotation.pos = entry.pos.value_or("");
    annotation.posCategory = entry.posCategory.value_or("other");
    annotation.meaning = *entry.meaning;
    annotation.verbTable = parsed<bridge::VerbTable>(entry.verbTable);
    annotation.nounInfo = parsed<bridge::NounInfo>(entry.nounInfo);
    const std::string base = entry.baseForm && !entry.baseForm->empty() ? *entry.baseForm : entry.word;
    // A look-up's base form has no article; the mark puts it in front when it stores the entry.
    annotation.base = annotation.nounInfo ? stripArticle(base, annotation.nounInfo->gender) : base;
    nlohmann::json stored = annotation;
    auto writing = cache->set(entry.word, entry.language, targetLang, std::move(stored));
    Result<void> written = co_await std::move(writing);
    if (!written.ok()) {
      log::warn("[vocabularyOps] dict cache seed failed " + dumpJson({{"word", entry.word}, {"error", written.error().message}}));
    }
  }
}

// Loads every entry of the book, with no page or page size. A failure is logged with its status
// and returned.
asio::awaitable<Result<std::vector<VocabularyEntry>>> fetchVocabulary(sync::HybridVocabularyRepository& repository,
                                                                      std::string bookId) {
  auto op = repository.listByBook(bookId, std::nullopt, std::nullopt);
  Result<sync::VocabularyList> list = co_await std::move(op);
  if (!list.ok()) {
    log::warn("[vocabularyOps] load non-ok " + dumpJson({{"bookId", bookId}, {"status", statusOf(list.error())}}));
    co_return list.takeError();
  }
  std::vector<VocabularyEntry> entries(list->entries.begin(), list->entries.end());
  co_return entries;
}

// Lists every entry and keeps those whose language matches exactly. A reply without an "entries"
// array gives an empty list, not an error; an item that does not convert is logged and skipped.
asio::awaitable<Result<std::vector<VocabularyEntry>>> fetchLanguageVocabulary(sync::HybridVocabularyRepository& repository,
                                                                              std::string language) {
  auto op = repository.listAll();
  Result<nlohmann::json> list = co_await std::move(op);
  if (!list.ok()) {
    log::warn("[vocabularyOps] load non-ok " + dumpJson({{"language", language}, {"status", statusOf(list.error())}}));
    co_return list.takeError();
  }
  std::vector<VocabularyEntry> entries;
  const auto found = list->find("entries");
  if (found == list->end() || !found->is_array()) co_return entries;
  for (const auto& item : *found) {
    try {
      auto entry = item.get<VocabularyEntry>();
      if (entry.language == language) entries.push_back(std::move(entry));
    } catch (const std::exception& e) {
      log::warn("[vocabularyOps] an entry of another shape is left out: " + std::string(e.what()));
    }
  }
  co_return entries;
}

asio::awaitable<Result<VocabularyEntry>> markWordInVocabulary(sync::HybridVocabularyRepository& repository,
                                                              api::NewVocabularyEntry body) {
  // Copied before `body` is moved into create, so the log can still name them.
  const std::string bookId = body.bookId;
  const std::string word = body.word;
  auto op = repository.create(std::move(body));
  Result<VocabularyEntry> created = co_await std::move(op);
  if (!created.ok()) {
    log::warn("[vocabularyOps] mark non-ok " +
              dumpJson({{"bookId", bookId}, {"word", word}, {"status", statusOf(created.error())}}));
  }
  co_return created;
}

asio::awaitable<Result<void>> unmarkWordFromVocabulary(sync::HybridVocabularyRepository& repository,
                                                       std::string entryId) {
  auto op = repository.deleteById(entryId);
  Result<void> deleted = co_await std::move(op);
  if (!deleted.ok()) {
    log::warn("[vocabularyOps] unmark non-ok " + dumpJson({{"entryId", entryId}, {"status", statusOf(deleted.error())}}));
  }
  co_return deleted;
}

// Starts with one empty group per kPosOrder category, so the groups keep display order. An
// unlisted mapped category goes to "other", empty groups are dropped, and entries keep their input
// order within a group.
std::vector<VocabGroup> groupByPOS(std::span<const VocabularyEntry> entries) {
  std::vector<VocabGroup> groups;
  for (auto category : kPosOrder) groups.push_back({std::string(category), {}});
  for (const auto& entry : entries) {
    std::string_view category = ai::mapPOSCategory(entry.posCategory);
    auto it = std::find(kPosOrder.begin(), kPosOrder.end(), category);
    if (it == kPosOrder.end()) it = std::find(kPosOrder.begin(), kPosOrder.end(), "other");
    groups[static_cast<std::size_t>(it - kPosOrder.begin())].entries.push_back(entry);
  }
  std::erase_if(groups, [](const VocabGroup& g) { return g.entries.empty(); });
  return groups;
}

asio::awaitable<Result<api::VocabSummaryPage>> loadVocabBooks(sync::HybridVocabularyRepository& repository,
                                                              api::VocabSummaryQuery query) {
  auto op = repository.summary(std::move(query));
  Result<api::VocabSummaryPage> page = co_await std::move(op);
  if (!page.ok()) {
    log::warn("[vocabularyView] summary non-ok " + dumpJson({{"status", statusOf(page.error())}}));
  }
  co_return page;
}

asio::awaitable<Result<VocabBookSlice>> loadVocabBook(sync::HybridVocabularyRepository& repository, std::string bookId,
                                                      int page, int pageSize) {
  // Page and page size below 1 are raised to 1.
  page = std::max(1, page);
  pageSize = std::max(1, pageSize);
  auto listing = repository.listByBook(bookId, page, pageSize);
  Result<sync::VocabularyList> list = co_await std::move(listing);
  if (!list.ok()) co_return list.takeError();
  VocabBookSlice slice;
  slice.total = list->total;
  std::vector<VocabularyEntry> entries(list->entries.begin(), list->entries.end());
  // A reply that holds the whole list (the local copy, offline) is cut to the page asked for;
  // otherwise every page would show the same entries.
  if (list->total > 0 && static_cast<int>(entries.size()) == list->total) {
    // With total 25, page 3 and pageSize 10, from is 20 and to is 25, five entries. Page 4 gives
    // from 25 and an empty slice.
    const auto from = std::min(entries.size(), static_cast<std::size_t>(page - 1) * static_cast<std::size_t>(pageSize));
    const auto to = std::min(entries.size(), from + static_cast<std::size_t>(pageSize));
    entries = std::vector<VocabularyEntry>(entries.begin() + static_cast<std::ptrdiff_t>(from),
                                           entries.begin() + static_cast<std::ptrdiff_t>(to));
  }
  slice.entries = std::move(entries);
  // The title comes from a second summary call with no query. If that call fails, or the book is
  // not listed, the title stays unset, but the slice is still returned.
  auto summarising = repository.summary(std::nullopt);
  Result<api::VocabSummaryPage> summary = co_await std::move(summarising);
  if (!summary.ok()) {
    log::warn("[vocabularyView] summary non-ok " + dumpJson({{"bookId", bookId}, {"status", statusOf(summary.error())}}));
  } else {
    for (const auto& book : summary->books) {
      if (book.bookId == bookId) {
        slice.bookTitle = book.bookTitle.value_or("");
        break;
      }
    }
  }
  co_return slice;
}

asio::awaitable<Result<void>> deleteVocabEntry(sync::HybridVocabularyRepository& repository, std::string id) {
  auto op = repository.deleteById(id);
  Result<void> deleted = co_await std::move(op);
  if (!deleted.ok()) {
    log::warn("[vocabularyView] delete non-ok " + dumpJson({{"id", id}, {"status", statusOf(deleted.error())}}));
  }
  co_return deleted;
}

}  // namespace orlavin::study
