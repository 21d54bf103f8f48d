#pragma once
// The reading position of one open book. It is never a page number: it is the raw offset of
// the first sentence of the page being read, with the first characters of that sentence's
// display text as a fallback. A saved position is resolved to a sentence index by four
// tiers, tried in order: "rawStart-exact", "displayText-includes", "token-align" (at least 3
// consecutive word tokens in common) and "rawContent-indexOf".
//
// Runs on the core loop. Keep the service alive (shared_ptr) while awaiting it.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "core/base/result.h"
#include "core/layout/listeners.h"
#include "core/layout/page.h"
#include "core/layout/position_sink.h"
#include "core/layout/sentence_cache.h"

namespace orlavin::layout {

inline constexpr int kAnchorTextMax = 200;

struct Anchor {
  std::u16string text;   // up to kAnchorTextMax units of the sentence's display text
  int sentenceIdx = -1;  // −1 while unresolved
  bool operator==(const Anchor&) const = default;
};

inline const Anchor kEmptyAnchor{};
inline bool anchorIsEmpty(const Anchor& a) { return a.text.empty() || a.sentenceIdx < 0; }

// The first kAnchorTextMax units, one fewer when the cut would split a surrogate pair.
std::u16string anchorTextOf(std::u16string_view displayText);

enum class AnchorTier { RawStartExact, DisplayTextIncludes, TokenAlign, RawContentIndexOf };
std::string_view anchorTierName(AnchorTier tier);

struct AnchorMatch {
  AnchorTier tier;
  int sentenceIdx;
  bool operator==(const AnchorMatch&) const = default;
};

// The tiers over a ready pagination. None when no tier matches.
asio::awaitable<Result<std::optional<AnchorMatch>>> runAnchorBackfill(std::shared_ptr<SentenceCacheReader> cache,
                                                                     std::u16string text,
                                                                     std::optional<int> rawStart,
                                                                     std::shared_ptr<const std::u16string> rawContent);

class AnchorService : public std::enable_shared_from_this<AnchorService> {
 public:
  AnchorService(asio::any_io_executor executor, std::string bookId, std::shared_ptr<SentenceCacheService> cache,
                std::shared_ptr<const std::u16string> rawContent, PositionSink sink);

  const Anchor& current() const { return anchor_; }
  std::optional<int> rawStart() const { return rawStart_; }
  // rawStart / raw length, within 0…1; 0 without a raw start or content.
  double progress() const;

  // Resolves a saved position: at once when the pagination is ready, otherwise the next time
  // it becomes ready (meanwhile the anchor holds the text, unresolved). No match leaves an
  // orphan: empty anchor, no raw start. A resolved text without a raw start gets it filled
  // in from its sentence and saved.
  asio::awaitable<void> setByRestoreState(std::u16string text, std::optional<int> rawStart);
  // Pins the anchor without a lookup (sentence indices do not depend on the layout).
  void hydrate(std::u16string text, int sentenceIdx, std::optional<int> rawStart);
  // Moves the anchor to the page's first sentence.
  void syncToPage(const Page& page);

  // Nothing when there is no anchor and no raw start. A failure is logged and returned.
  asio::awaitable<Result<void>> save();
  // The unload-time send; logs what it did.
  void beacon();

  // Called after every change of the anchor by a resolution.
  Subscription onResolved(std::function<void(const Anchor&)> listener) { return resolved_.subscribe(std::move(listener)); }

 private:
  asio::awaitable<void> resolve(std::string phase, std::u16string text, std::optional<int> rawStart);
  asio::awaitable<void> backfillRawStart(int sentenceIdx);
  api::ProgressUpdate record() const;

  asio::any_io_executor executor_;
  std::string bookId_;
  std::shared_ptr<SentenceCacheService> cache_;
  std::shared_ptr<const std::u16string> rawContent_;
  PositionSink sink_;
  Anchor anchor_;
  std::optional<int> rawStart_;
  Subscription retry_;
  ListenerList<Anchor> resolved_;
};

}  // namespace orlavin::layout
