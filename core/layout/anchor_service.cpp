/*
 * Holds the reading position of one book and resolves saved positions to sentences.
 * runAnchorBackfill tries the four tiers in order over the sentence cache and returns at the first
 * hit. Any cache read failure ends the search with that error. setByRestoreState runs resolve at
 * once or, while the cache is not ready, subscribes to its state changes and resolves on the first
 * Ready. resolve sets the anchor, notifies listeners and, when no raw start was given, fills one
 * in and saves. syncToPage, save and beacon then serve the reader as pages turn.
 */
#include "core/layout/anchor_service.h"

#include <algorithm>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <nlohmann/json.hpp>

#include "core/base/json_text.h"
#include "core/layout/anchor_tokens.h"
#include "core/log/log_facility.h"
#include "core/text/text_chars.h"

namespace orlavin::layout {

namespace {

nlohmann::json optionalInt(const std::optional<int>& v) { return v ? nlohmann::json(*v) : nlohmann::json(nullptr); }

// The sentence holding raw offset r: its page from the page index, then the sentence on it.
// Pages are contiguous in raw order, so this is the first hit of a scan from page 1.
asio::awaitable<Result<std::optional<int>>> sentenceAtRaw(SentenceCacheReader& cache, int r) {
  auto indexOp = cache.getPageBoundaries();
  auto index = co_await std::move(indexOp);
  if (!index) co_return index.takeError();
  // A book with no pages has no sentence at any offset; this is a normal "not found", not an
  // error.
  if (index->pages.empty()) co_return std::optional<int>{};
  auto pageOp = cache.getPage(pageByRawOffset(index.value(), r));
  auto page = co_await std::move(pageOp);
  if (!page) co_return page.takeError();
  const text::CachedSentence* s = sentenceContaining(page->sentences, r);
  // Null when no sentence on the chosen page contains r. The caller then moves on to the next
  // tier.
  co_return s ? std::optional<int>(s->sentenceIdx) : std::nullopt;
}

}  // namespace

std::u16string anchorTextOf(std::u16string_view displayText) {
  std::size_t n = std::min<std::size_t>(displayText.size(), kAnchorTextMax);
  // Example: 199 'a' units followed by a two-unit emoji. n is 200, and unit 199 is a high
  // surrogate (0xD800–0xDBFF), so n drops to 199. When the whole text fits, n equals the size and
  // nothing is cut.
  if (n < displayText.size() && n > 0 && displayText[n - 1] >= 0xD800 && displayText[n - 1] <= 0xDBFF) --n;
  return std::u16string(displayText.substr(0, n));
}

std::string_view anchorTierName(AnchorTier tier) {
  switch (tier) {
    case AnchorTier::RawStartExact: return "rawStart-exact";
    case AnchorTier::DisplayTextIncludes: return "displayText-includes";
    case AnchorTier::TokenAlign: return "token-align";
    case AnchorTier::RawContentIndexOf: return "rawContent-indexOf";
  }
  // Reached only for a value outside the four enumerators.
  return "";
}

asio::awaitable<Result<std::optional<AnchorMatch>>> runAnchorBackfill(std::shared_ptr<SentenceCacheReader> cache,
                                                                     std::u16string text,
                                                                     std::optional<int> rawStart,
                                                                     std::shared_ptr<const std::u16string> rawContent) {
  using Found = std::optional<AnchorMatch>;
  // Tier 1. A raw start whose sentence cannot be found falls through to the text tiers instead of
  // failing.
  if (rawStart) {
    auto op = sentenceAtRaw(*cache, *rawStart);
    auto hit = co_await std::move(op);
    if (!hit) co_return hit.takeError();
    if (hit.value()) co_return Found(AnchorMatch{AnchorTier::RawStartExact, *hit.value()});
  }
  // Tier 2 needs non-empty trimmed text, because an empty string would match every sentence. Pages
  // are scanned from page 1, and the first sentence containing the text wins. An unknown page
  // total skips this tier.
  const std::u16string_view trimmed = text::trim(text);
  if (!trimmed.empty()) {
    const int total = cache->totalPages().value_or(0);
    for (int p = 1; p <= total; ++p) {
      auto op = cache->getPage(p);
      auto page = co_await std::move(op);
      if (!page) co_return page.takeError();
      for (const auto& s : page->sentences) {
        if (s.displayText.find(trimmed) != std::u16string::npos) {
          co_return Found(AnchorMatch{AnchorTier::DisplayTextIncludes, s.sentenceIdx});
        }
      }
    }
  }
  // Tier 3 uses the untrimmed text and needs at least 3 anchor tokens. Because best only grows on
  // a strictly longer run, the earliest sentence wins a tie. Example: "myself growing grim zzz"
  // shares a run of 3 with the last sentence and matches it.
  const auto anchorTokens = tokenizeWithSpans(text);
  if (anchorTokens.size() >= 3) {
    auto op = cache->getAllSentences();
    auto all = co_await std::move(op);
    if (!all) co_return all.takeError();
    int best = 0;
    int bestIdx = -1;
    for (const auto& s : all.value()) {
      const int run = longestRun(anchorTokens, tokenizeWithSpans(s.displayText));
      if (run > best) {
        best = run;
        bestIdx = s.sentenceIdx;
      }
    }
    if (best >= 3) co_return Found(AnchorMatch{AnchorTier::TokenAlign, bestIdx});
  }
  // Tier 4 searches the whole raw content for the untrimmed text. Its offset is then mapped to a
  // sentence exactly as in tier 1.
  if (!text.empty() && !rawContent->empty()) {
    const auto at = rawContent->find(text);
    if (at != std::u16string::npos) {
      auto op = sentenceAtRaw(*cache, static_cast<int>(at));
      auto hit = co_await std::move(op);
      if (!hit) co_return hit.takeError();
      if (hit.value()) co_return Found(AnchorMatch{AnchorTier::RawContentIndexOf, *hit.value()});
    }
  }
  co_return Found{};
}

// A null raw content becomes an empty string, so later code can dereference rawContent_ without a
// check.
AnchorService::AnchorService(asio::any_io_executor executor, std::string bookId,
                             std::shared_ptr<SentenceCacheService> cache,
                             std::shared_ptr<const std::u16string> rawContent, PositionSink sink)
    : executor_(std::move(executor)),
      bookId_(std::move(bookId)),
      cache_(std::move(cache)),
      rawContent_(rawContent ? std::move(rawContent) : std::make_shared<const std::u16string>()),
      sink_(std::move(sink)) {}

double AnchorService::progress() const {
  const auto length = static_cast<double>(rawContent_->size());
  // Example with 200000 raw units: a raw start of 50000 gives 0.25, and 250000 is clamped to 1.0.
  if (!rawStart_ || length <= 0) return 0;
  return std::clamp(static_cast<double>(*rawStart_) / length, 0.0, 1.0);
}

asio::awaitable<void> AnchorService::setByRestoreState(std::u16string text, std::optional<int> rawStart) {
  log::info("[anchorService] setByRestoreState " +
            dumpJson(nlohmann::json{{"bookId", bookId_},
                           {"rawStart", optionalInt(rawStart)},
                           {"cacheState", cacheStateName(cache_->state())},
                           {"textLength", text.size()},
                           {"rawLength", rawContent_->size()}}));
  // The raw start is stored before resolution. Resetting retry_ drops a resolution still waiting
  // from an earlier restore, so only the latest one applies.
  rawStart_ = rawStart;
  retry_.reset();
  // A book never read: no lookup is made, and save and beacon will send nothing.
  if (!rawStart && text.empty()) {
    anchor_ = kEmptyAnchor;
    co_return;
  }
  if (cache_->state() == CacheState::Ready) {
    auto op = resolve("ready-scan", std::move(text), rawStart);
    co_await std::move(op);
    co_return;
  }
  // The unresolved anchor keeps the text with index -1, so anchorIsEmpty is true until resolution.
  // The listener holds only a weak pointer, so the subscription does not keep the service alive.
  anchor_ = Anchor{text, -1};
  std::weak_ptr<AnchorService> weak = weak_from_this();
  retry_ = cache_->onStateChanged([weak, text, rawStart](const CacheState& state) {
    auto self = weak.lock();
    if (!self || state != CacheState::Ready) return;
    // retry_ is cleared first, so only the first Ready triggers a resolution. The spawned
    // coroutine captures self to keep the service alive while it runs.
    self->retry_.reset();
    auto op = self->resolve("retry-scan", text, rawStart);
    asio::co_spawn(self->executor_, [self, op = std::move(op)]() mutable -> asio::awaitable<void> {
      co_await std::move(op);
    }, asio::detached);
  });
}

asio::awaitable<void> AnchorService::resolve(std::string phase, std::u16string text, std::optional<int> rawStart) {
  // Holds the service alive across the suspensions below.
  auto self = shared_from_this();
  auto op = runAnchorBackfill(cache_, text, rawStart, rawContent_);
  auto found = co_await std::move(op);
  if (!found) {
    // A read failure is not an orphan: the saved position stays as it was.
    log::error("[anchorService] resolve failed " +
               dumpJson(nlohmann::json{{"bookId", bookId_}, {"phase", phase}, {"error", found.error().message}}));
    co_return;
  }
  const auto& match = found.value();
  log::info("[anchorService] resolved " +
            dumpJson(nlohmann::json{{"bookId", bookId_},
                           {"phase", phase},
                           {"tier", match ? anchorTierName(match->tier) : std::string_view("no-match")},
                           {"sentenceIdx", match ? match->sentenceIdx : -1}}));
  // An orphan: the raw start is cleared as well, so the restored position cannot be saved again.
  if (!match) {
    rawStart_.reset();
    anchor_ = kEmptyAnchor;
    resolved_.notify(anchor_);
    co_return;
  }
  if (text.empty()) {
    // A position saved as a raw offset alone: the anchor takes the found sentence's text, or
    // it would count as empty and the book would open at its first page.
    auto read = cache_->getSentenceByIdx(match->sentenceIdx);
    auto sentence = co_await std::move(read);
    // If the read fails, the text stays empty and the anchor counts as empty.
    if (sentence) text = anchorTextOf(sentence->displayText);
  }
  anchor_ = Anchor{std::move(text), match->sentenceIdx};
  resolved_.notify(anchor_);
  // Only a position without a raw start is saved again here. With a given raw start, resolution
  // saves nothing.
  if (!rawStart) {
    auto fill = backfillRawStart(match->sentenceIdx);
    co_await std::move(fill);
  }
}

asio::awaitable<void> AnchorService::backfillRawStart(int sentenceIdx) {
  auto op = cache_->getSentenceByIdx(sentenceIdx);
  auto sentence = co_await std::move(op);
  if (!sentence) {
    log::warn("[anchorService] backfill rawStart failed " +
              dumpJson(nlohmann::json{{"bookId", bookId_}, {"error", sentence.error().message}}));
    co_return;
  }
  // The raw start is taken from the cached sentence and then saved with the current anchor text.
  rawStart_ = sentence->rawStart;
  log::info("[anchorService] backfill rawStart " +
            dumpJson(nlohmann::json{{"bookId", bookId_}, {"sentenceIdx", sentenceIdx}, {"rawStart", *rawStart_}}));
  auto saveOp = save();
  (void)co_await std::move(saveOp);
}

// Sets the position without notifying onResolved listeners and without saving.
void AnchorService::hydrate(std::u16string text, int sentenceIdx, std::optional<int> rawStart) {
  retry_.reset();
  anchor_ = Anchor{std::move(text), sentenceIdx};
  rawStart_ = rawStart;
}

void AnchorService::syncToPage(const Page& page) {
  // A page without sentences leaves the position unchanged.
  if (page.sentences.empty()) return;
  const auto& first = page.sentences.front();
  rawStart_ = first.rawStart;
  anchor_ = Anchor{anchorTextOf(first.displayText), first.sentenceIdx};
}

api::ProgressUpdate AnchorService::record() const {
  // The anchor text is sent as UTF-8, together with the raw start and the derived progress.
  return api::ProgressUpdate{bookId_, text::toUtf8(anchor_.text), progress(), rawStart_};
}

asio::awaitable<Result<void>> AnchorService::save() {
  // Skips the sink entirely when there is neither text nor raw start, and also when no save
  // function is set. Both cases report success.
  if (anchor_.text.empty() && !rawStart_) co_return success();
  if (!sink_.save) co_return success();
  auto self = shared_from_this();
  auto op = sink_.save(record());
  Result<void> saved = co_await std::move(op);
  if (!saved) {
    log::error("[readerOps] saveProgress failed " +
               dumpJson(nlohmann::json{{"bookId", bookId_}, {"error", saved.error().message}}));
  }
  co_return saved;
}

void AnchorService::beacon() {
  if (anchor_.text.empty() && !rawStart_) {
    log::info("[beacon] skip: no anchor or rawStart");
    return;
  }
  const auto update = record();
  // The beacon call is synchronous. A missing beacon function is logged as a refusal, just like a
  // false return.
  if (sink_.beacon && sink_.beacon(update)) {
    log::info("[beacon] queued " + dumpJson(nlohmann::json{{"bookId", bookId_},
                                                  {"anchorTextLength", anchor_.text.size()},
                                                  {"progress", update.progress}}));
  } else {
    log::error("[beacon] refused " + dumpJson(nlohmann::json{{"bookId", bookId_}}));
  }
}

}  // namespace orlavin::layout
