/*
 * Drives an open book from its inputs to the page shown. Each input setter stores its value and
 * calls schedule, which waits until the book, saved position and preferences are all known and the
 * layout key has changed, then debounces a kick-off. The kick-off runs runOnce, which replaces any
 * previous Run, opens a sentence cache and anchor service, and then compiles, repaginates or keeps
 * the stored layout. Cache callbacks publish pagination state and show the saved position's page;
 * navigation coroutines read pages through the PageMemCache and drop results whose ticket or
 * layout generation has been superseded.
 */
#include "core/layout/reader_controller.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <nlohmann/json.hpp>

#include "core/base/json_text.h"
#include "core/layout/chapter_breaks.h"
#include "core/layout/page_layout.h"
#include "core/log/log_facility.h"
#include "core/text/sentence_compiler.h"
#include "core/text/text_chars.h"

namespace orlavin::layout {

namespace {

// The layout key as JSON for the log lines, null when absent.
nlohmann::json keyJson(const std::optional<LayoutKey>& k) {
  if (!k) return nullptr;
  return {{"fontSize", k->fontSize}, {"pageWidth", k->pageWidth}, {"pageHeight", k->pageHeight}, {"fontFamily", k->fontFamily},
          {"typography", k->typography}};
}

}  // namespace

// A length equal to the threshold still gets PageRender; only longer content gets Measuring.
ProbeKind probeKindFor(int rawContentLength) {
  return rawContentLength > kWorkerProbeThreshold ? ProbeKind::Measuring : ProbeKind::PageRender;
}

bool shouldRecomputeCache(const PaginationLayoutKey& requested, const PaginationLayoutKey& last) {
  // Incomplete inputs (no hash, or a non-positive box) never trigger a recompute; otherwise a
  // change in any field does.
  if (requested.hash.empty() || requested.width <= 0 || requested.height <= 0) return false;
  return requested.fontSize != last.fontSize || requested.fontFamily != last.fontFamily ||
         requested.typography != last.typography ||
         requested.width != last.width || requested.height != last.height || requested.hash != last.hash;
}

std::shared_ptr<ReaderController> ReaderController::create(ReaderDeps deps) {
  // The controller must be owned by a shared_ptr: spawn, the schedule timer and the navigation
  // coroutines take shared_from_this or weak_from_this.
  return std::shared_ptr<ReaderController>(new ReaderController(std::move(deps)));
}

ReaderController::ReaderController(ReaderDeps deps) : deps_(std::move(deps)) {
  // The clock is filled in before autoSave_ is built, since the auto-save is given it.
  if (!deps_.clock) deps_.clock = std::make_shared<SteadyLoopClock>(deps_.executor);
  autoSave_ = std::make_unique<AnchorAutoSave>(deps_.executor, deps_.clock);
}

ReaderController::~ReaderController() {
  if (pendingKickOff_) deps_.clock->cancel(*pendingKickOff_);
  if (run_) run_->stop.request_stop();
}

void ReaderController::spawn(asio::awaitable<void> task) {
  // The task is moved into a lambda that also holds self, so the controller lives until the task
  // finishes.
  asio::co_spawn(
      deps_.executor,
      [self = shared_from_this(), task = std::move(task)]() mutable -> asio::awaitable<void> { co_await std::move(task); },
      asio::detached);
}

void ReaderController::publish(ReaderFields changed) { listeners_.notify(state_, changed); }

void ReaderController::setCurrentPage(std::optional<Page> page) {
  if (page) {
    // Paragraphs are classified from the new page's sentences and, when a hyphenation hook and a
    // book exist, marked in the book's language, "en" when none is set.
    state_.classifiedParagraphs = text::buildClassifiedParagraphs(page->sentences);
    if (deps_.markHyphenation && book_) {
      deps_.markHyphenation(state_.classifiedParagraphs, book_->language.empty() ? "en" : book_->language, typography_);
    }
  } else {
    state_.classifiedParagraphs.clear();
  }
  state_.currentPage = std::move(page);
  // Records which layout the shown page came from; currentLayoutShown compares it with
  // layoutGeneration_ before allowing page turns.
  shownGeneration_ = layoutGeneration_;
  publish(field::kCurrentPage);
  if (state_.currentPage) {
    // Only a real page moves the prefetch window and the auto-saved position; clearing the page
    // touches neither.
    if (memCache_) memCache_->onCurrentPage(state_.currentPage->pageNumber);
    autoSave_->update(anchors_, state_.currentPage);
  }
}

// ---- inputs and the scheduler ----

void ReaderController::openBook(BookOpening book) {
  // The raw text is held once in a shared const string, later handed to AnchorService; the cached
  // table of contents is reset so it is mapped again for this book.
  rawContent_ = std::make_shared<const std::u16string>(std::move(book.rawContent));
  book.rawContent.clear();
  mappedToc_.reset();
  book_ = std::move(book);
  schedule();
}

void ReaderController::setSavedPosition(std::optional<std::u16string> anchorText, std::optional<int> rawStart) {
  // Known even when both values are empty: schedule waits for this flag, not for a value.
  savedPositionKnown_ = true;
  serverAnchorText_ = std::move(anchorText);
  serverRawStart_ = rawStart;
  schedule();
}

void ReaderController::setContentBox(double width, double height) {
  log::info("[useContentSize] resize " + dumpJson(nlohmann::json{{"height", height}, {"width", width}}));
  contentWidth_ = width;
  contentHeight_ = height;
  schedule();
}

void ReaderController::setFont(double fontSize, std::string fontFamily, std::string typography) {
  fontSize_ = fontSize;
  fontFamily_ = std::move(fontFamily);
  typography_ = std::move(typography);
  schedule();
}

void ReaderController::setPreferencesReady(bool userPreferencesReady, bool bookPreferencesReady) {
  userPrefsReady_ = userPreferencesReady;
  bookPrefsReady_ = bookPreferencesReady;
  schedule();
}

LayoutKey ReaderController::requestedLayout() const {
  // The page is the content box less kPageWidthInset and kPageHeightInset; a box smaller than the
  // insets gives a non-positive size, which shouldRecomputeCache ignores.
  return LayoutKey{fontSize_, contentWidth_ - kPageWidthInset, contentHeight_ - kPageHeightInset, fontFamily_, typography_};
}

void ReaderController::schedule() {
  if (closed_) return;
  const LayoutKey layout = requestedLayout();
  const PaginationLayoutKey requested{layout.fontSize, layout.pageWidth, layout.pageHeight,
                                      book_ ? book_->contentHash : std::string(), layout.fontFamily,
                                      layout.typography};
  log::info("[usePaginationCache] inputs " +
            dumpJson(nlohmann::json{{"contentHash", requested.hash},
                           {"bookId", book_ ? book_->bookId : std::string()},
                           {"language", book_ ? book_->language : std::string()},
                           {"fontSize", requested.fontSize},
                           {"fontFamily", requested.fontFamily},
                           {"typography", requested.typography},
                           {"pageWidth", requested.width},
                           {"pageHeight", requested.height},
                           {"savedPositionKnown", savedPositionKnown_},
                           {"preferencesReady", userPrefsReady_ && bookPrefsReady_}}));
  // Nothing is scheduled until a book with hash and id is open, the saved position is known and
  // both preference sets are ready.
  if (!book_ || book_->contentHash.empty() || book_->bookId.empty()) return;
  if (!savedPositionKnown_ || !userPrefsReady_ || !bookPrefsReady_) return;
  // An input that changes nothing (a theme of the same typography, the same box again) leaves
  // a kick-off already waiting alone.
  if (!shouldRecomputeCache(requested, lastScheduled_)) return;
  // Inputs arriving in a burst restart the wait, so one run follows the last of them.
  if (pendingKickOff_) {
    deps_.clock->cancel(*pendingKickOff_);
    pendingKickOff_.reset();
  }
  // A default last key (font size 0) marks the first layout, started after 50 ms; later changes
  // wait 300 ms.
  const bool first = lastScheduled_.fontSize == 0;
  lastScheduled_ = requested;
  std::weak_ptr<ReaderController> weak = weak_from_this();
  pendingKickOff_ = deps_.clock->callAfter(std::chrono::milliseconds(first ? 50 : 300), [weak] {
    if (auto self = weak.lock()) self->kickOff();
  });
}

void ReaderController::kickOff() {
  // Cleared first, since this kick-off has fired and must not be cancelled later by its id.
  pendingKickOff_.reset();
  if (closed_) return;
  spawn(runOnce());
}

// ---- runs ----

void ReaderController::cancelRun() {
  if (!run_) return;
  // Stopping the token, dropping subscriptions and the anchor wait, and closing the cache end the
  // old run's work; its callbacks also compare against run_, which is reset here.
  run_->stop.request_stop();
  run_->subscriptions.clear();
  run_->awaitingAnchor = {};
  if (run_->cache) run_->cache->close();
  run_.reset();
  // The progress of a replaced run is nobody's: the next run shows its own, if any.
  if (state_.compileProgress) {
    state_.compileProgress.reset();
    publish(field::kCompileProgress);
  }
}

const std::vector<text::TocEntry>& ReaderController::mappedToc() {
  // Mapped lazily from the raw text and the book's raw table of contents, and kept until openBook
  // resets it; requires an open book.
  if (!mappedToc_) mappedToc_ = mapTableOfContents(*rawContent_, book_->rawToc);
  return *mappedToc_;
}

void ReaderController::ensureTocSet() {
  const auto& mapped = mappedToc();
  // Only a change in entry count republishes the table of contents.
  if (mapped.size() != state_.toc.size()) {
    state_.toc = mapped;
    publish(field::kToc);
  }
}

asio::awaitable<void> ReaderController::runOnce() {
  // The old run is cancelled and the new one becomes run_ before anything is awaited, so callbacks
  // of the old run are already ignored.
  cancelRun();
  auto run = std::make_shared<Run>();
  run_ = run;
  if (!book_) co_return;
  const LayoutKey requested = requestedLayout();
  run->requested = requested;
  ensureTocSet();

  auto prepareOp = prepareServices(run);
  Result<void> prepared = co_await std::move(prepareOp);
  if (!prepared) {
    log::error("[paginationCacheLoader] runOnce failed " +
               dumpJson(nlohmann::json{{"contentHash", book_->contentHash}, {"error", prepared.error().message}}));
    co_return;
  }
  // A newer run may have replaced this one while services were prepared.
  if (run->stop.stop_requested()) co_return;

  std::weak_ptr<ReaderController> weak = weak_from_this();
  // Callbacks hold the controller weakly and this run strongly, so onAppendedForPreview and
  // onCacheState can tell this run from a newer one.
  run->subscriptions.push_back(run->cache->onSentenceAppended([weak, run](const text::CachedSentence& s) {
    if (auto self = weak.lock()) self->onAppendedForPreview(run, s);
  }));
  run->subscriptions.push_back(run->cache->onStateChanged([weak, run](const CacheState& state) {
    if (auto self = weak.lock()) self->onCacheState(run, state);
  }));
  // Applies the state the cache already has, besides later changes.
  onCacheState(run, run->cache->state());

  const auto stored = run->cache->getCurrentLayoutKey();
  const bool ready = run->cache->state() == CacheState::Ready;
  // Not Ready means compiling from scratch; Ready with the requested key means nothing to do;
  // Ready with another key means repaginating the stored sentences.
  const char* decision = !ready ? "compute" : (stored == requested ? "none" : "repaginate");
  log::info("[paginationCacheLoader] decision " + dumpJson(nlohmann::json{{"decision", decision},
                                                                  {"requested", keyJson(requested)},
                                                                  {"stored", keyJson(stored)}}));
  if (ready && stored == requested) co_return;

  Result<void> work = success();
  if (!ready) {
    auto op = fullCompute(run, requested);
    work = co_await std::move(op);
  } else {
    auto op = repaginateRun(run, requested);
    work = co_await std::move(op);
  }
  if (!work) {
    log::error("[paginationCacheLoader] compute failed " +
               dumpJson(nlohmann::json{{"contentHash", book_->contentHash}, {"error", work.error().message}}));
  }
}

asio::awaitable<Result<void>> ReaderController::prepareServices(std::shared_ptr<Run> run) {
  // The previous anchor is read before anchors_ is replaced, so a re-layout keeps the reader at
  // the same sentence.
  const int previousIndex = anchors_ ? anchors_->current().sentenceIdx : -1;
  const std::optional<int> previousRawStart = anchors_ ? anchors_->rawStart() : std::nullopt;

  auto cache = std::make_shared<SentenceCacheService>(deps_.sentenceStore, book_->contentHash);
  run->cache = cache;
  auto initOp = cache->init();
  Result<void> opened = co_await std::move(initOp);
  if (!opened) co_return opened;
  // A stop yields success, not an error, so runOnce ends quietly at its own stop check.
  if (run->stop.stop_requested()) co_return success();

  auto anchors = std::make_shared<AnchorService>(deps_.executor, book_->bookId, cache, rawContent_, deps_.positions);
  log::info("[paginationCacheLoader] anchor service ready " +
            dumpJson(nlohmann::json{{"bookId", book_->bookId}, {"rawLength", rawContent_->size()}}));
  const std::u16string restoreText = serverAnchorText_.value_or(u"");
  // With a previous anchor index the service is hydrated directly; otherwise it is restored from
  // the server's anchor text and raw start, an awaited lookup.
  if (previousIndex >= 0) {
    anchors->hydrate(restoreText, previousIndex, previousRawStart);
  } else {
    auto restoreOp = anchors->setByRestoreState(restoreText, serverRawStart_);
    co_await std::move(restoreOp);
    if (run->stop.stop_requested()) co_return success();
  }
  if (deps_.search.markBuilding) deps_.search.markBuilding();
  // The old memory cache is disposed and a new one built over this run's cache; the generation
  // bump makes showPage drop pages begun on the old layout and showSentence ask again.
  if (memCache_) memCache_->dispose();
  memCache_ = PageMemCache::create(deps_.executor, cache);
  ++layoutGeneration_;
  anchors_ = std::move(anchors);
  autoSave_->update(anchors_, state_.currentPage);
  co_return success();
}

asio::awaitable<Result<std::shared_ptr<StreamingProbe>>> ReaderController::buildProbe(LayoutKey requested) {
  if (!deps_.probeFactory) co_return Error::of("[paginationCacheLoader] probe DOM not mounted");
  ProbeRequest request{probeKindFor(static_cast<int>(rawContent_->size())), std::move(requested),
                       static_cast<int>(rawContent_->size()), book_->language.empty() ? "en" : book_->language};
  auto op = deps_.probeFactory(std::move(request));
  auto probe = co_await std::move(op);
  if (!probe) co_return probe.takeError();
  if (!probe.value()) co_return Error::of("[paginationCacheLoader] probe DOM not mounted");
  co_return std::move(probe).value();
}

asio::awaitable<Result<void>> ReaderController::fullCompute(std::shared_ptr<Run> run, LayoutKey requested) {
  // Progress starts at the Sanitize stage, step 0 of 1, so it is published before the first
  // compile report.
  state_.compileProgress = text::CompileProgress{text::CompileStage::Sanitize, 0, 1, 0};
  publish(field::kCompileProgress);

  std::weak_ptr<ReaderController> weak = weak_from_this();
  auto cache = run->cache;
  Result<void> committed = success();
  text::CompileArgs args;
  args.rawContent = *rawContent_;
  args.contentHash = book_->contentHash;
  args.tocBreakIndices = chapterBreaksOf(mappedToc());
  // The probe is set up while the enrichment worker cleans the first sentences.
  args.layout = layoutStageBuilding([self = shared_from_this(), requested] { return self->buildProbe(requested); });
  args.signal = run->stop.get_token();
  args.appendSentence = [cache](text::CachedSentence s) { cache->appendSentence(std::move(s)); };
  // notifyComplete writes committed in this frame, so a failed commit is returned even when
  // compiling succeeds.
  args.notifyComplete = [cache, requested, &committed](int totalPages) -> asio::awaitable<void> {
    auto op = cache->notifyComputeComplete(totalPages, requested);
    committed = co_await std::move(op);
  };
  // Progress from a stopped run, or after the controller is gone, is dropped.
  args.onProgress = [weak, run](const text::CompileProgress& p) {
    auto self = weak.lock();
    if (!self || run->stop.stop_requested()) return;
    self->state_.compileProgress = p;
    self->publish(field::kCompileProgress);
  };
  auto compileOp = text::compileSentences(std::move(args));
  Result<void> compiled = co_await std::move(compileOp);

  // Progress is cleared unless this run was both replaced and stopped; then cancelRun already
  // cleared it and a newer run may own it.
  if (run_ == run || !run->stop.stop_requested()) {
    state_.compileProgress.reset();
    publish(field::kCompileProgress);
  }
  // A compile error is returned first, then the commit result.
  if (!compiled) co_return compiled;
  co_return committed;
}

asio::awaitable<Result<void>> ReaderController::repaginateRun(std::shared_ptr<Run> run, LayoutKey requested) {
  auto allOp = run->cache->getAllSentences();
  auto all = co_await std::move(allOp);
  if (!all) co_return all.takeError();
  if (run->stop.stop_requested()) co_return success();

  // The bump and the cleared page make navigations in flight drop their results and block page
  // turns until a page of the new layout is shown.
  ++layoutGeneration_;
  setCurrentPage(std::nullopt);
  run->cache->markRepaginating();

  auto probeOp = buildProbe(requested);
  auto probe = co_await std::move(probeOp);
  if (!probe) co_return probe.takeError();

  auto cache = run->cache;
  auto sentences = std::move(all).value();
  // The two callbacks append repaginated sentences to this run's cache and report the total pages
  // with the requested key.
  RepaginateArgs args{sentences, *probe.value(), run->stop.get_token(),
                      [cache](text::CachedSentence s) { cache->appendSentence(std::move(s)); },
                      [cache, requested](int totalPages) { return cache->notifyComputeComplete(totalPages, requested); }};
  auto op = repaginate(std::move(args));
  co_return co_await std::move(op);
}

void ReaderController::onAppendedForPreview(const std::shared_ptr<Run>& run, const text::CachedSentence& s) {
  // Fires at most once per run, only for the current run, and only once anchors exist.
  if (run->previewFired || run_ != run || !anchors_) return;
  const Anchor& anchor = anchors_->current();
  bool match = false;
  // The anchor is matched by its sentence index; else by its raw offset, e.g. raw 120 falls in a
  // sentence at raw [100,130); else an empty anchor matches sentence 0; else the display text must
  // contain the trimmed anchor text.
  if (anchor.sentenceIdx >= 0) {
    match = anchor.sentenceIdx == s.sentenceIdx;
  } else if (auto r = anchors_->rawStart()) {
    match = s.rawStart <= *r && *r < text::rawEnd(s);
  } else if (anchor.text.empty()) {
    match = s.sentenceIdx == 0;
  } else {
    const auto trimmed = text::trim(anchor.text);
    match = s.displayText.find(trimmed) != std::u16string::npos;
  }
  if (!match) return;
  run->previewFired = true;
  // The anchor's page is shown as soon as its sentence is compiled, before the whole book is.
  spawn(showSentence(s.sentenceIdx));
}

void ReaderController::onCacheState(const std::shared_ptr<Run>& run, CacheState state) {
  if (run_ != run) return;
  if (state == CacheState::Building) {
    state_.paginationState = PaginationState::Building;
    publish(field::kPaginationState);
    if (deps_.search.markBuilding) deps_.search.markBuilding();
    return;
  }
  // Every state but Building spawns applyReadyState, which itself gives up unless total pages are
  // set and the cache is still Ready after reading boundaries.
  spawn(applyReadyState(run));
}

asio::awaitable<void> ReaderController::applyReadyState(std::shared_ptr<Run> run) {
  auto cache = run->cache;
  if (!cache->totalPages()) {
    log::error("[paginationCacheLoader] applyReadyState called before totalPages set");
    co_return;
  }
  auto indexOp = cache->getPageBoundaries();
  auto index = co_await std::move(indexOp);
  // The run may have been replaced, or the cache may have left Ready, during the read.
  if (run_ != run || cache->state() != CacheState::Ready) co_return;
  if (!index) {
    log::error("[paginationCacheLoader] applyReadyState failed " +
               dumpJson(nlohmann::json{{"error", index.error().message}}));
    co_return;
  }
  state_.totalPages = cache->totalPages();
  state_.pageIndex = std::move(index).value();
  state_.paginationState = PaginationState::Ready;
  state_.cachedLayoutKey = cache->getCurrentLayoutKey();
  // The four fields go out in one notification.
  publish(field::kTotalPages | field::kPageIndex | field::kPaginationState | field::kCachedLayoutKey);

  if (deps_.search.attachToBook) {
    const std::string hash = book_->contentHash;
    // The provider holds the cache and hash by value, so search can read sentences later, logging
    // the count and time taken.
    SearchHooks::SentenceProvider provider = [cache, hash]() -> asio::awaitable<Result<std::vector<text::CachedSentence>>> {
      const auto start = std::chrono::steady_clock::now();
      auto op = cache->getAllSentences();
      auto all = co_await std::move(op);
      if (all) {
        log::info("[paginationCacheLoader] search sentences read " +
                  dumpJson(nlohmann::json{{"contentHash", hash},
                                 {"count", all->size()},
                                 {"ms", std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::steady_clock::now() - start)
                                            .count()}}));
      }
      co_return all;
    };
    deps_.search.attachToBook(book_->bookId, book_->contentHash, book_->language.empty() ? "en" : book_->language,
                              std::move(provider));
  }
  // The page shown when nothing is yet: the saved position's. Not when the user has moved
  // already, and not from a stored layout of other parameters: its page numbers mean nothing
  // to the re-layout that follows, which shows the saved position itself as it reaches it.
  if (state_.currentPage || run->userNavigated) co_return;
  if (!(state_.cachedLayoutKey == run->requested)) {
    log::info("[paginationCacheLoader] ready state of a layout about to be replaced: no page shown from it");
    co_return;
  }
  if (anchors_ && anchors_->current().sentenceIdx < 0 && !anchors_->current().text.empty()) {
    // A saved text without a raw offset is still being looked for: show its page once found
    // (page 1 only when it is found nowhere), never page 1 in the meantime.
    std::weak_ptr<ReaderController> weak = weak_from_this();
    run->awaitingAnchor = anchors_->onResolved([weak, run](const Anchor& anchor) {
      auto self = weak.lock();
      if (!self || self->run_ != run) return;
      run->awaitingAnchor = {};
      if (self->state_.currentPage || run->userNavigated) return;
      self->spawn(self->showSentence(anchor.sentenceIdx >= 0 ? anchor.sentenceIdx : 0));
    });
    co_return;
  }
  // A resolved anchor shows its sentence's page; with no anchor, sentence 0's.
  const int target = anchors_ && !anchorIsEmpty(anchors_->current()) ? anchors_->current().sentenceIdx : 0;
  auto op = showSentence(target);
  co_await std::move(op);
}

// ---- navigation ----

void ReaderController::userNavigates() {
  if (run_) {
    // Any user navigation keeps the preview, the initial page show and the wait for a resolved
    // anchor from overriding where the user went.
    run_->userNavigated = true;
    run_->previewFired = true;
    run_->awaitingAnchor = {};
  }
}

bool ReaderController::currentLayoutShown() const {
  // False with no page and for a page shown before the latest generation bump, such as the one
  // prepareServices leaves shown.
  return state_.currentPage.has_value() && shownGeneration_ == layoutGeneration_;
}

asio::awaitable<void> ReaderController::goToPage(int pageNumber) {
  auto self = shared_from_this();
  userNavigates();
  // A page jump abandons any sentence target.
  navigationTarget_.reset();
  // A new ticket makes any earlier page or sentence navigation drop its result.
  auto op = showPage(pageNumber, ++navigationTicket_);
  co_await std::move(op);
}

asio::awaitable<void> ReaderController::showPage(int pageNumber, std::uint64_t ticket) {
  auto self = shared_from_this();
  // The memory cache is read once; one installed meanwhile is caught by the generation check.
  auto reader = memCache_;
  if (!reader) co_return;
  const std::uint64_t generation = layoutGeneration_;
  log::info("[readerStore] goToPage " +
            dumpJson(nlohmann::json{{"target", pageNumber},
                           {"current", state_.currentPage ? nlohmann::json(state_.currentPage->pageNumber) : nullptr}}));
  auto op = reader->awaitPage(pageNumber);
  auto page = co_await std::move(op);
  if (!page) {
    log::error("[readerStore] goToPage failed " +
               dumpJson(nlohmann::json{{"target", pageNumber}, {"error", page.error().message}}));
    co_return;
  }
  if (closed_) co_return;
  // Dropped when a newer navigation took a ticket or the layout generation changed while the page
  // was read.
  if (ticket != navigationTicket_ || generation != layoutGeneration_) {
    log::info("[readerStore] page dropped " +
              dumpJson(nlohmann::json{{"target", pageNumber},
                                      {"reason", ticket != navigationTicket_ ? "superseded" : "layout replaced"}}));
    co_return;
  }
  log::info("[readerStore] page shown " +
            dumpJson(nlohmann::json{{"pageNumber", page->pageNumber}, {"sentences", page->sentences.size()}}));
  setCurrentPage(std::move(page).value());
}

// A turn starts from the page shown: with none of the current layout shown (the skeleton, or
// a page of a layout being replaced) there is nothing to turn from, and past either end there
// is nowhere to go.
asio::awaitable<void> ReaderController::nextPage() {
  if (!currentLayoutShown()) co_return;
  const int target = state_.currentPage->pageNumber + 1;
  // Unknown total pages leave no upper bound.
  if (state_.totalPages && target > *state_.totalPages) co_return;
  auto op = goToPage(target);
  co_await std::move(op);
}

asio::awaitable<void> ReaderController::prevPage() {
  if (!currentLayoutShown() || state_.currentPage->pageNumber <= 1) co_return;
  auto op = goToPage(state_.currentPage->pageNumber - 1);
  co_await std::move(op);
}

asio::awaitable<void> ReaderController::navigateToSentence(int sentenceIdx) {
  auto self = shared_from_this();
  userNavigates();
  auto op = showSentence(sentenceIdx);
  co_await std::move(op);
}

asio::awaitable<void> ReaderController::showSentence(int sentenceIdx) {
  auto self = shared_from_this();
  // The same ticket is passed to showPage, so only a newer navigation can drop this one's page.
  const std::uint64_t ticket = ++navigationTicket_;
  navigationTarget_ = sentenceIdx;
  // A sentence's page number holds for the layout it was read from: when a re-layout starts
  // meanwhile, the sentence is asked for again.
  for (int attempt = 0; attempt < 8; ++attempt) {
    auto reader = memCache_;
    if (!reader) {
      log::warn("[navigation] no sentenceReader " + dumpJson(nlohmann::json{{"sentenceIdx", sentenceIdx}}));
      break;
    }
    const std::uint64_t generation = layoutGeneration_;
    log::info("[navigation] intent " +
              dumpJson(nlohmann::json{{"sentenceIdx", sentenceIdx}, {"cacheState", cacheStateName(reader->state())}}));
    auto op = reader->awaitSentence(sentenceIdx);
    auto sentence = co_await std::move(op);
    if (ticket != navigationTicket_) {
      log::info("[navigation] superseded — drop " + dumpJson(nlohmann::json{{"sentenceIdx", sentenceIdx}}));
      co_return;
    }
    if (!sentence) {
      log::error("[navigation] navigateToSentence failed " +
                 dumpJson(nlohmann::json{{"sentenceIdx", sentenceIdx}, {"error", sentence.error().message}}));
      break;
    }
    // A sentence read while a new layout began carries a page number of the old one, so it is
    // asked for again, at most 8 times in all.
    if (generation != layoutGeneration_) continue;
    auto go = showPage(sentence->pageNumber, ticket);
    co_await std::move(go);
    if (ticket != navigationTicket_) co_return;
    // The page itself may have been dropped for a generation change; that retries too.
    if (generation != layoutGeneration_) continue;
    break;
  }
  // Only the latest navigation clears the target, so a newer sentence target is kept.
  if (ticket == navigationTicket_) navigationTarget_.reset();
}

// ---- window and closing ----

void ReaderController::onWindowHidden() {
  // Sends the current position through the anchor service's beacon when the window is hidden.
  if (anchors_) anchors_->beacon();
}

asio::awaitable<void> ReaderController::close() {
  auto self = shared_from_this();
  // Set first so that schedule and kickOff do nothing and showPage drops late pages.
  closed_ = true;
  if (pendingKickOff_) {
    deps_.clock->cancel(*pendingKickOff_);
    pendingKickOff_.reset();
  }
  cancelRun();
  // The book's search index outlives its re-layouts (the next attach finds it ready) and goes
  // only with the book.
  if (deps_.search.detach) deps_.search.detach();
  // The auto-save is flushed and awaited before the memory cache is disposed.
  auto flush = autoSave_->flush();
  co_await std::move(flush);
  if (memCache_) memCache_->dispose();
}

}  // namespace orlavin::layout
