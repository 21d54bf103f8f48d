#pragma once
// One open book in the reader: the pagination runs and their scheduler, the page shown and
// navigation, the reading position and its auto-save. The bridge session drives it with the
// book, the layout inputs and navigation commands, and forwards its state changes.
//
// Runs on the core loop (the executor given): call every member there.
//
// Scheduling: whenever an input changes, a run starts after 50 ms (the first) or 300 ms
// (later ones; a newer kick-off replaces a pending one), once the book has a content hash and
// an id, its saved position is known, both preference stores are ready, the page box is
// positive, and a layout parameter (font size, font family, page width or height, content
// hash) differs from the last scheduled run. A run cancels the one before it; it reuses a
// stored pagination of the current versions: as is for the same layout, re-measured without
// progress for another layout; otherwise it compiles the book with progress.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "core/layout/anchor_auto_save.h"
#include "core/layout/anchor_service.h"
#include "core/layout/listeners.h"
#include "core/layout/loop_clock.h"
#include "core/layout/page_mem_cache.h"
#include "core/layout/position_sink.h"
#include "core/layout/reader_state.h"
#include "core/layout/sentence_cache.h"
#include "core/layout/streaming_probe.h"
#include "core/registry/ports.h"
#include "core/text/toc_types.h"

namespace orlavin::layout {

// Raw content longer than this is measured by the measuring probe; shorter content by the
// page-render probe (the reader's own renderer).
inline constexpr int kWorkerProbeThreshold = 210'000;

enum class ProbeKind { PageRender, Measuring };
ProbeKind probeKindFor(int rawContentLength);

struct ProbeRequest {
  ProbeKind kind = ProbeKind::PageRender;
  LayoutKey layout;  // font size, page box, font family and typography of the run
  int rawContentLength = 0;
  std::string language;
};

// Builds the probe of one run. A null probe means the page-render area is not mounted; an
// error fails the run. There is no fallback from one kind to the other.
using ProbeFactory = std::function<asio::awaitable<Result<std::shared_ptr<StreamingProbe>>>(ProbeRequest)>;

// The search index's side of the reader (all optional): each run marks it building and
// attaches it once its sentences are ready; only closing the reader detaches it, so the index
// keeps answering through re-layouts.
struct SearchHooks {
  std::function<void()> markBuilding;
  using SentenceProvider = std::function<asio::awaitable<Result<std::vector<text::CachedSentence>>>()>;
  std::function<void(std::string bookId, std::string contentHash, std::string language, SentenceProvider all)>
      attachToBook;
  std::function<void()> detach;
};

struct ReaderDeps {
  asio::any_io_executor executor;
  std::shared_ptr<SentenceStore> sentenceStore;
  ProbeFactory probeFactory;
  PositionSink positions;
  std::shared_ptr<LoopClock> clock;  // a SteadyLoopClock on the executor when null
  SearchHooks search;
  // Marks the soft hyphens of the page shown for the book language and the layout's
  // typography (optional).
  std::function<void(std::vector<text::ClassifiedParagraph>&, std::string_view language, std::string_view typography)>
      markHyphenation;
};

// The loaded book.
struct BookOpening {
  std::string bookId;
  std::string contentHash;
  std::u16string rawContent;
  std::string language;  // two-letter code; "en" when empty
  std::vector<text::BookTocEntry> rawToc;
};

// The content box size before the first observation, and what the page box leaves of it.
inline constexpr double kInitialContentSize = 600;
inline constexpr double kPageWidthInset = 64;
inline constexpr double kPageHeightInset = 56;

// The scheduler's test: a content hash, a positive page box, and a layout parameter that
// differs from the last scheduled ones.
struct PaginationLayoutKey {
  double fontSize = 0;
  double width = 0;
  double height = 0;
  std::string hash;
  std::string fontFamily;
  std::string typography;
  bool operator==(const PaginationLayoutKey&) const = default;
};
bool shouldRecomputeCache(const PaginationLayoutKey& requested, const PaginationLayoutKey& last);

class ReaderController : public std::enable_shared_from_this<ReaderController> {
 public:
  static std::shared_ptr<ReaderController> create(ReaderDeps deps);
  ~ReaderController();

  Subscription onChange(ReaderListener listener) { return listeners_.subscribe(std::move(listener)); }
  const ReaderState& state() const { return state_; }

  // Inputs of the scheduler.
  void openBook(BookOpening book);
  // The saved position from the book load; either part may be absent (a book never read).
  void setSavedPosition(std::optional<std::u16string> anchorText, std::optional<int> rawStart);
  // The observed content box of the page area; the page box is 64 px narrower, 56 px lower.
  void setContentBox(double width, double height);
  // The effective font size (px), the composed font-family string ("" when none) and the page
  // typography of the theme (measure::PageTypography::name); a change of any lays out again.
  void setFont(double fontSize, std::string fontFamily, std::string typography = {});
  void setPreferencesReady(bool userPreferencesReady, bool bookPreferencesReady);

  // Navigation by the user. goToPage completes when the page is shown or its load failed
  // (logged; the page shown stays). Each navigation supersedes one still waiting for its page
  // or sentence, and a user's navigation during a layout run wins over the run's own move to
  // the saved position. nextPage and prevPage turn from the page shown and do nothing when no
  // page of the current layout is shown (the skeleton, or the page of a layout being replaced)
  // or the page shown is the last (first) one.
  asio::awaitable<void> goToPage(int pageNumber);
  asio::awaitable<void> nextPage();
  asio::awaitable<void> prevPage();
  asio::awaitable<void> navigateToSentence(int sentenceIdx);

  // The window is hidden or unloading: the position goes out by the unload-safe send.
  void onWindowHidden();
  // The reader closes: the current run is cancelled, a pending position save is made now.
  asio::awaitable<void> close();

  std::shared_ptr<SentenceCacheReader> sentenceReader() const { return memCache_; }
  // The open book's raw content (null before openBook).
  std::shared_ptr<const std::u16string> rawContent() const { return rawContent_; }
  std::shared_ptr<AnchorService> anchorService() const { return anchors_; }
  // The sentence a navigation is waiting for, if any.
  std::optional<int> navigationTarget() const { return navigationTarget_; }

 private:
  explicit ReaderController(ReaderDeps deps);

  struct Run {
    std::stop_source stop;
    std::vector<Subscription> subscriptions;
    std::shared_ptr<SentenceCacheService> cache;
    LayoutKey requested;
    // The run has moved to the saved position, or the user has navigated: it moves no more.
    bool previewFired = false;
    bool userNavigated = false;
    Subscription awaitingAnchor;  // the saved position's text is still being looked for
  };

  void publish(ReaderFields changed);
  void setCurrentPage(std::optional<Page> page);
  void schedule();
  void kickOff();
  void cancelRun();
  LayoutKey requestedLayout() const;
  const std::vector<text::TocEntry>& mappedToc();
  void ensureTocSet();

  asio::awaitable<void> runOnce();
  asio::awaitable<Result<void>> prepareServices(std::shared_ptr<Run> run);
  asio::awaitable<Result<void>> fullCompute(std::shared_ptr<Run> run, LayoutKey requested);
  asio::awaitable<Result<void>> repaginateRun(std::shared_ptr<Run> run, LayoutKey requested);
  asio::awaitable<Result<std::shared_ptr<StreamingProbe>>> buildProbe(LayoutKey requested);
  void onAppendedForPreview(const std::shared_ptr<Run>& run, const text::CachedSentence& s);
  void onCacheState(const std::shared_ptr<Run>& run, CacheState state);
  asio::awaitable<void> applyReadyState(std::shared_ptr<Run> run);
  // The moves of both the user and the run: each takes a new navigation ticket, and a move
  // whose ticket is no longer the latest when its page arrives is dropped.
  asio::awaitable<void> showSentence(int sentenceIdx);
  asio::awaitable<void> showPage(int pageNumber, std::uint64_t ticket);
  void userNavigates();
  bool currentLayoutShown() const;
  void spawn(asio::awaitable<void> task);

  ReaderDeps deps_;
  ReaderState state_;
  ListenerList<ReaderState, ReaderFields> listeners_;

  // The open book and the scheduler's inputs.
  std::optional<BookOpening> book_;
  std::shared_ptr<const std::u16string> rawContent_;
  std::optional<std::vector<text::TocEntry>> mappedToc_;
  bool savedPositionKnown_ = false;
  std::optional<std::u16string> serverAnchorText_;
  std::optional<int> serverRawStart_;
  double contentWidth_ = kInitialContentSize;
  double contentHeight_ = kInitialContentSize;
  double fontSize_ = 0;
  std::string fontFamily_;
  std::string typography_;
  bool userPrefsReady_ = false;
  bool bookPrefsReady_ = false;
  PaginationLayoutKey lastScheduled_;
  std::optional<LoopClock::TimerId> pendingKickOff_;
  bool closed_ = false;

  std::shared_ptr<Run> run_;
  std::shared_ptr<PageMemCache> memCache_;
  std::shared_ptr<AnchorService> anchors_;
  std::uint64_t navigationTicket_ = 0;
  std::optional<int> navigationTarget_;
  // Bumped whenever page numbers change meaning (a new run's reader, a re-layout starting):
  // a page or sentence asked for under an older generation is asked for again or dropped.
  std::uint64_t layoutGeneration_ = 0;
  std::uint64_t shownGeneration_ = 0;  // of the page shown
  std::unique_ptr<AnchorAutoSave> autoSave_;
};

}  // namespace orlavin::layout
