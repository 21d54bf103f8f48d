/*
 * Registers the reader's bridge commands and holds the single open-book session behind them.
 * ReaderCommands is shared by every handler and owns the font library and hyphenation kept across
 * books, plus a ReaderSession for the open book. Opening a book first closes the previous session
 * and waits for every close under way. Each session builds a layout controller whose probe factory
 * picks either a native measuring probe or a page-render probe that makes a round trip through the
 * interface via ProbeChannel. The session also builds that book's vocabulary, notes and bookmarks
 * states. Handlers look the session up on each call and fail with NotFound when none is open or it
 * is another book's, though several edit and delete commands go straight to the repositories when
 * no book is open.
 */
#include "core/app/reader_commands.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>

#include <asio/async_result.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include "core/analytics/analytics_events.h"
#include "core/api/books_api.h"
#include "core/app/bridge_records.h"
#include "core/app/core.h"
#include "core/app/reader_bookmarks.h"
#include "core/app/reader_notes.h"
#include "core/app/reader_vocabulary.h"
#include "core/app/sync_commands.h"
#include "core/base/atomic_file.h"
#include "core/base/json_text.h"
#include "core/formats/content_hash.h"
#include "core/i18n/catalogue.h"
#include "core/layout/position_sink.h"
#include "core/layout/reader_state.h"
#include "core/log/log_facility.h"
#include "core/measure/font_library.h"
#include "core/measure/hyphenator.h"
#include "core/measure/page_hyphenation.h"
#include "core/measure/layout_snapshot.h"
#include "core/measure/measuring_probe.h"
#include "core/measure/page_typography.h"
#include "core/search/book_search_service.h"
#include "core/study/vocabulary_csv.h"
#include "core/text/paragraphs.h"
#include "core/text/text_chars.h"
#include "core/text/text_json.h"

namespace orlavin {

namespace {

using namespace std::chrono_literals;

// How long a page-render measurement may take before the run gives up on the interface.
constexpr auto kProbeAnswerTimeout = 30s;

// A FontLibrary owns its source; the session shares one source between libraries.
class SharedFontSource final : public measure::FontSource {
 public:
  // Forwards each read to the shared source, so a FontLibrary can own this wrapper while the
  // source itself stays shared with other holders.
  explicit SharedFontSource(std::shared_ptr<const measure::FontSource> inner) : inner_(std::move(inner)) {}
  Result<std::string> read(std::string_view assetPath) const override { return inner_->read(assetPath); }

 private:
  std::shared_ptr<const measure::FontSource> inner_;
};

// One outstanding page-render measurement: the interface's answer, or a failure.
struct ProbeAnswer {
  // The timer starts with an infinite expiry and serves only as a wakeup. measure() sets the real
  // deadline, and settle() cancels the timer.
  explicit ProbeAnswer(asio::any_io_executor executor) : timer(executor, asio::steady_timer::time_point::max()) {}
  asio::steady_timer timer;
  std::optional<Result<int>> result;  // how many steps fit

  // Only the first result counts: a later answer, or failAll after settlement, is ignored. The
  // cancel wakes the measure() waiting on the timer.
  void settle(Result<int> value) {
    if (result) return;
    result = std::move(value);
    timer.cancel();
  }
};

// The interface side of the page-render probe: answers arriving over the bridge, matched to
// their requests by id.
class ProbeChannel {
 public:
  ProbeChannel(asio::any_io_executor executor, EventSink& events) : executor_(std::move(executor)), events_(events) {}

  bool mounted() const { return mounted_; }
  void setMounted(bool mounted) { mounted_ = mounted; }

  // Sends the candidate page and its steps and waits for the interface to answer how many
  // steps fit.
  asio::awaitable<Result<int>> measure(std::vector<bridge::ClassifiedParagraph> base, std::vector<bridge::ProbeStep> steps) {
    // Ids increase per channel starting at 1, so an answer to an earlier request never matches a
    // new one.
    const int id = ++lastId_;
    auto answer = std::make_shared<ProbeAnswer>(executor_);
    answer->timer.expires_after(kProbeAnswerTimeout);
    // Registered before the event goes out, so an answer delivered during emitEvent finds its
    // entry.
    pending_.emplace(id, answer);
    emitEvent<bridge::evt::ReaderProbe>(events_, {id, std::move(base), std::move(steps)});
    // The answer may already be in: a command started from the loop's own thread runs at once.
    if (!answer->result) {
      auto wait = answer->timer.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
      // as_tuple turns the timer's cancellation into a value instead of an exception. Both a
      // settle and the timeout therefore resume here, and result tells which one happened.
      co_await std::move(wait);
    }
    // The entry is erased in every case, so an answer arriving after the timeout is dropped by
    // answer().
    pending_.erase(id);
    if (!answer->result) co_return Error::of(ErrorCode::Unavailable, "page-render probe: the reader did not answer within 30 s");
    co_return std::move(*answer->result);
  }

  void answer(int requestId, Result<int> fitCount) {
    auto it = pending_.find(requestId);
    if (it == pending_.end()) return;  // late answer to a run that gave up or was cancelled
    it->second->settle(std::move(fitCount));
  }

  void failAll(const std::string& why) {
    // Loops over a copy of the map, so entries erased by the woken measure() calls cannot disturb
    // the loop.
    auto pending = pending_;
    for (auto& [id, answer] : pending) answer->settle(Error::of(why));
  }

 private:
  asio::any_io_executor executor_;
  EventSink& events_;
  bool mounted_ = false;
  int lastId_ = 0;
  std::map<int, std::shared_ptr<ProbeAnswer>> pending_;
};

// The page-render probe of one layout run: the interface draws the candidate page into its
// hidden probe area. A request carries the page so far and the candidates that may follow
// (up to the next page-opening heading) as steps; the interface draws them one after another
// and answers how many fit, so a page costs one round trip instead of one per sentence.
class BridgeProbe final : public layout::StreamingProbe {
 public:
  using MarkHyphens = std::function<void(std::vector<text::ClassifiedParagraph>&)>;
  BridgeProbe(std::shared_ptr<ProbeChannel> channel, int batch, MarkHyphens markHyphens)
      : channel_(std::move(channel)), batch_(batch), markHyphens_(std::move(markHyphens)) {}
  ~BridgeProbe() override {
    // Logs only runs that made at least one request. meanMs is per measured sentence, rounded to
    // two decimals: 250 ms over 40 sentences gives 6.25.
    if (requests_ == 0) return;
    log::info("[pageRenderProbe] run measured " +
              dumpJson(nlohmann::json{{"sentences", sentencesMeasured_},
                                      {"requests", requests_},
                                      {"totalMs", std::round(busy_.count())},
                                      {"meanMs", std::round(busy_.count() / std::max(1, sentencesMeasured_) * 100) / 100}}));
  }

  // Single-candidate form: it answers true when the one sentence did not fit. Even then the
  // sentence is appended, because kept is at least 1.
  asio::awaitable<Result<bool>> appendAndCheck(layout::ProbeSentence sentence) override {
    std::vector<layout::ProbeSentence> one;
    one.push_back(std::move(sentence));
    auto op = appendWhileFits(std::move(one));
    Result<int> fitted = co_await std::move(op);
    if (!fitted) co_return fitted.takeError();
    co_return fitted.value() == 0;
  }

  asio::awaitable<Result<int>> appendWhileFits(std::vector<layout::ProbeSentence> candidates) override {
    // An empty batch makes no request and counts nothing.
    if (candidates.empty()) co_return 0;
    const auto start = std::chrono::steady_clock::now();
    // The base is rebuilt from every sentence already on the candidate page, marked with the same
    // soft hyphens the page will draw.
    auto paragraphs = text::buildClassifiedParagraphs(sentences_);
    markHyphens_(paragraphs);
    auto base = records::classifiedParagraphs(paragraphs);
    std::vector<bridge::ProbeStep> steps;
    steps.reserve(candidates.size());
    // Each step pairs keep with the paragraphs one candidate adds, hyphenated like the base.
    for (auto& step : layout::classifiedParagraphSteps(sentences_, candidates)) {
      markHyphens_(step.add);
      steps.push_back({step.keep, records::classifiedParagraphs(step.add)});
    }
    auto op = channel_->measure(std::move(base), std::move(steps));
    Result<int> fitted = co_await std::move(op);
    // Requests and time are counted even when the answer failed, so the destructor's log includes
    // them.
    ++requests_;
    busy_ += std::chrono::steady_clock::now() - start;
    if (!fitted) co_return fitted.takeError();
    const int count = static_cast<int>(candidates.size());
    // An answer outside 0 to count is turned into an error and nothing is appended.
    if (fitted.value() < 0 || fitted.value() > count) {
      co_return Error::of("page-render probe: " + std::to_string(fitted.value()) + " of " + std::to_string(count) +
                          " candidates fit");
    }
    // The first that overflows stays on the candidate page, as appendAndCheck leaves it.
    const int kept = std::min(count, fitted.value() + 1);
    sentencesMeasured_ += kept;
    for (int i = 0; i < kept; ++i) sentences_.push_back(std::move(candidates[static_cast<std::size_t>(i)]));
    // Answers the count that fit, not the count appended.
    co_return fitted.value();
  }

  int preferredBatch() const override { return batch_; }
  // reset replaces the candidate page with the seed, and clear empties it.
  void reset(std::vector<layout::ProbeSentence> seed) override { sentences_ = std::move(seed); }
  void clear() override { sentences_.clear(); }

 private:
  std::shared_ptr<ProbeChannel> channel_;
  int batch_;
  MarkHyphens markHyphens_;
  std::vector<layout::ProbeSentence> sentences_;
  int requests_ = 0;
  int sentencesMeasured_ = 0;
  std::chrono::duration<double, std::milli> busy_{0};
};

// Decodes the stored table entry by entry; anything but an array gives an empty table.
std::vector<text::BookTocEntry> tocEntries(const nlohmann::json& stored) {
  std::vector<text::BookTocEntry> out;
  if (!stored.is_array()) return out;
  for (const auto& item : stored) {
    try {
      out.push_back(item.get<text::BookTocEntry>());
    } catch (const nlohmann::json::exception&) {
      // An entry of another shape is skipped; the rest of the table still serves.
    }
  }
  return out;
}

// What a layout run's probe factory needs; shared so that a run outliving its session still
// finds it.
struct ProbeSetup {
  std::shared_ptr<ProbeChannel> channel;
  measure::FontLibrary* fonts = nullptr;  // owned by the command group, which lives as long as the core
  int pageRenderBatch = kPageRenderBatch;
  std::shared_ptr<measure::PageHyphenation> hyphenation;  // the soft hyphens of probe and page
};

// Chooses the probe for one layout run. PageRender yields a BridgeProbe only while the interface
// reports its probe area mounted, and otherwise an empty pointer as a successful result. Any other
// kind builds a native measuring probe from the shared fonts and fails when none were given.
asio::awaitable<Result<std::shared_ptr<layout::StreamingProbe>>> buildProbe(std::shared_ptr<ProbeSetup> setup,
                                                                          layout::ProbeRequest request) {
  if (request.kind == layout::ProbeKind::PageRender) {
    if (!setup->channel->mounted()) co_return std::shared_ptr<layout::StreamingProbe>{};
    // The probe copy carries the soft hyphens the page will draw.
    auto mark = [hyphenation = setup->hyphenation, language = request.language,
                 typography = request.layout.typography](std::vector<text::ClassifiedParagraph>& paragraphs) {
      hyphenation->mark(paragraphs, language, typography);
    };
    co_return std::shared_ptr<layout::StreamingProbe>(
        std::make_shared<BridgeProbe>(setup->channel, setup->pageRenderBatch, std::move(mark)));
  }
  if (!setup->fonts) co_return Error::of("measuring probe: the reading fonts are not available");
  measure::MeasuringProbeOptions options;
  // The probe area spans the page area's content box: the page box plus what it leaves out.
  options.snapshot = measure::makeLayoutSnapshot(request.layout.fontSize, request.layout.fontFamily,
                                                 request.layout.pageWidth + layout::kPageWidthInset,
                                                 request.layout.pageHeight + layout::kPageHeightInset);
  options.typography = &measure::typographyNamed(request.layout.typography);
  options.language = request.language;
  // The native probe is built asynchronously; its failure is returned as the factory's error.
  auto building = measure::buildMeasuringProbe(*setup->fonts, std::move(options));
  auto built = co_await std::move(building);
  if (!built.ok()) co_return built.takeError();
  co_return std::shared_ptr<layout::StreamingProbe>(std::move(built).value());
}

// The open book: its controller and what the interface has told about the page.
class ReaderSession {
 public:
  // Wires one controller to the core's services, then creates the per-book states. Each state
  // holds the same controller, so controller_ must be set before them.
  ReaderSession(CommandContext& ctx, measure::FontLibrary* fonts, std::shared_ptr<measure::PageHyphenation> hyphenation,
                int pageRenderBatch, std::string bookId, std::string language)
      : bookId_(std::move(bookId)), probe_(std::make_shared<ProbeSetup>()) {
    // The channel runs on the core loop's executor and emits probe requests through the core's
    // event sink.
    probe_->channel = std::make_shared<ProbeChannel>(ctx.loop.get_executor(), ctx.events);
    probe_->fonts = fonts;
    probe_->pageRenderBatch = pageRenderBatch;
    probe_->hyphenation = hyphenation;
    layout::ReaderDeps deps;
    deps.executor = ctx.loop.get_executor();
    deps.sentenceStore = ctx.stores.sentenceStore;
    deps.positions = offlinePositionSink(ctx.sync.books(), ctx.loop);
    deps.search = search::searchHooksFor(ctx.search.shared_from_this(), ctx.loop.get_executor());
    // The factory captures the ProbeSetup pointer, not the session, so a layout run still going
    // after close keeps its channel and settings alive.
    deps.probeFactory = [setup = probe_](layout::ProbeRequest request) { return buildProbe(setup, std::move(request)); };
    deps.markHyphenation = [hyphenation](std::vector<text::ClassifiedParagraph>& paragraphs, std::string_view language,
                                         std::string_view typography) {
      hyphenation->mark(paragraphs, language, typography);
    };
    controller_ = layout::ReaderController::create(std::move(deps));
    // Forwards controller changes as ReaderChanged events tagged with this book's id, which is
    // captured by value.
    changes_ = controller_->onChange([&events = ctx.events, id = bookId_](const layout::ReaderState& state,
                                                                          layout::ReaderFields changed) {
      emitEvent<bridge::evt::ReaderChanged>(events, {id, records::readerChanges(state, changed)});
    });
    vocabulary_ = ReaderVocabularyState::create(ReaderVocabularyDeps{ctx.loop.get_executor(), ctx.events,
                                                                     ctx.sync.vocabulary(), ctx.stores.dictCache,
                                                                     controller_, bookId_, std::move(language),
                                                                     ctx.analytics});
    notes_ = ReaderNotesState::create(
        ReaderNotesDeps{ctx.loop.get_executor(), ctx.events, ctx.sync.notes(), controller_, bookId_, ctx.analytics});
    bookmarks_ = ReaderBookmarksState::create(ReaderBookmarksDeps{ctx.loop.get_executor(), ctx.events, ctx.sync.bookmarks(),
                                                                  controller_, bookId_, ctx.translate});
  }

  const std::string& bookId() const { return bookId_; }
  layout::ReaderController& controller() { return *controller_; }
  ProbeChannel& probes() { return *probe_->channel; }
  const std::shared_ptr<ReaderVocabularyState>& vocabulary() const { return vocabulary_; }
  const std::shared_ptr<ReaderNotesState>& notes() const { return notes_; }
  const std::shared_ptr<ReaderBookmarksState>& bookmarks() const { return bookmarks_; }

  // The per-book states stop emitting first. Pending probes then fail, so a layout run waiting on
  // the interface ends. Next the controller's close is awaited, and only then is the change
  // subscription dropped, so changes made during the close are still forwarded.
  asio::awaitable<void> close() {
    vocabulary_->close();
    notes_->close();
    bookmarks_->close();
    probe_->channel->failAll("the reader closed");
    auto closing = controller_->close();
    co_await std::move(closing);
    changes_ = {};
  }

 private:
  std::string bookId_;
  std::shared_ptr<ProbeSetup> probe_;
  std::shared_ptr<layout::ReaderController> controller_;
  layout::Subscription changes_;
  std::shared_ptr<ReaderVocabularyState> vocabulary_;
  std::shared_ptr<ReaderNotesState> notes_;
  std::shared_ptr<ReaderBookmarksState> bookmarks_;
};

// The command group's state, shared by its handlers.
struct ReaderCommands {
  CommandContext ctx;
  ReaderCommandsOptions options;
  std::unique_ptr<measure::FontLibrary> fonts;  // lives across sessions: its faces stay loaded
  std::shared_ptr<measure::PageHyphenation> hyphenation;  // the page's soft hyphens, kept across sessions
  std::unique_ptr<ReaderSession> session;
  std::uint64_t openings = 0;

  // Fails with NotFound when no book is open; otherwise lends the session without transferring
  // ownership.
  Result<ReaderSession*> current() {
    if (!session) return Error::of(ErrorCode::NotFound, "no book is open in the reader");
    return session.get();
  }

  // The vocabulary of the open book, which must be `bookId`.
  Result<std::shared_ptr<ReaderVocabularyState>> vocabularyOf(const std::string& bookId) {
    if (!session || session->bookId() != bookId) {
      return Error::of(ErrorCode::NotFound, "the book is not the one open in the reader");
    }
    return session->vocabulary();
  }

  // The notes of the open book, which must be `bookId`.
  Result<std::shared_ptr<ReaderNotesState>> notesOf(const std::string& bookId) {
    if (!session || session->bookId() != bookId) {
      return Error::of(ErrorCode::NotFound, "the book is not the one open in the reader");
    }
    return session->notes();
  }

  // The bookmarks of the open book, which must be `bookId`.
  Result<std::shared_ptr<ReaderBookmarksState>> bookmarksOf(const std::string& bookId) {
    if (!session || session->bookId() != bookId) {
      return Error::of(ErrorCode::NotFound, "the book is not the one open in the reader");
    }
    return session->bookmarks();
  }

  // Closes under way; an opening waits for them, so that it reads the position they save.
  int closing = 0;
  // Each waiter is a timer with infinite expiry, used only as a signal and cancelled when the last
  // close under way finishes.
  std::vector<std::shared_ptr<asio::steady_timer>> closeWaiters;

  // The session is moved out before awaiting. A command arriving during the close then sees no
  // book open, and a second call returns at once. closing counts the closes still awaiting.
  asio::awaitable<void> closeSession() {
    if (!session) co_return;
    auto closed = std::move(session);
    ++closing;
    auto op = closed->close();
    co_await std::move(op);
    // Waiters wake only when no close remains. With two overlapping closes, they wake after the
    // second one ends.
    if (--closing == 0) {
      for (auto& waiter : closeWaiters) waiter->cancel();
      closeWaiters.clear();
    }
  }

  asio::awaitable<void> closeAndSettle() {
    auto op = closeSession();
    co_await std::move(op);
    // Checks the count again after each wakeup, since another close may have begun before this
    // coroutine resumed.
    while (closing > 0) {
      auto waiter = std::make_shared<asio::steady_timer>(ctx.loop.get_executor(), asio::steady_timer::time_point::max());
      closeWaiters.push_back(waiter);
      auto wait = waiter->async_wait(asio::experimental::as_tuple(asio::use_awaitable));
      co_await std::move(wait);
    }
  }

  asio::awaitable<Result<bridge::ReaderOpening>> open(std::string bookId) {
    // openings counts calls, and each later open raises it. Opening A and then B before A's close
    // settles makes A see 1 against 2 and fail with Conflict while B goes on.
    const auto opening = ++openings;
    // The book left last (the same one, when the reader is reopened at once) saves its last
    // position before this one reads its own.
    auto settling = closeAndSettle();
    co_await std::move(settling);
    if (opening != openings) co_return Error::of(ErrorCode::Conflict, "another book was opened meanwhile");
    // The detail load marks the book as touched and returns the book, its table of contents and
    // any saved progress.
    auto loading = ctx.sync.books()->loadDetail(bookId, api::Touch::Yes, {});
    Result<api::BookDetail> detail = co_await std::move(loading);
    if (!detail.ok()) {
      log::error("[useReader] loadBook failed: " + bookId + ": " + detail.error().message);
      co_return detail.takeError();
    }
    // Another opening may have run (and opened its book) while the detail loaded.
    if (opening != openings) co_return Error::of(ErrorCode::Conflict, "another book was opened meanwhile");

    api::Book& book = detail->book;
    ctx.analytics.track(analytics::events::kBookOpen, {{"language", analytics::orUnknown(book.language)}});
    layout::BookOpening book_;
    book_.bookId = book.id;
    book_.rawContent = text::fromUtf8(book.content);
    // Uses the stored content hash when present and non-empty; otherwise computes md5Hex over the
    // decoded content.
    book_.contentHash = book.contentHash && !book.contentHash->empty() ? *book.contentHash
                                                                       : md5Hex(book_.rawContent);
    book_.language = book.language;
    book_.rawToc = tocEntries(detail->toc);
    auto storedToc = records::storedToc(book_.rawToc);
    // The book language's hyphenation is preloaded only when reading fonts were provided.
    if (options.fonts) measure::preloadHyphenation(book.language);

    // session is empty here: closeAndSettle moved it out, and the second opening check ruled out a
    // newer open.
    session = std::make_unique<ReaderSession>(ctx, fonts.get(), hyphenation, options.pageRenderBatch, book.id,
                                              book.language);
    auto& controller = session->controller();
    controller.openBook(std::move(book_));
    std::optional<std::u16string> anchor;
    std::optional<int> rawStart;
    if (detail->progress) {
      if (detail->progress->anchorText) anchor = text::fromUtf8(*detail->progress->anchorText);
      rawStart = detail->progress->rawStart;
    }
    // Given after openBook. Anchor and raw start both stay absent when the book has no saved
    // progress.
    controller.setSavedPosition(std::move(anchor), rawStart);

    // The reply carries the book record, the table of contents and the stored position, if any.
    bridge::ReaderOpening result;
    result.book = records::bookDetails(book);
    result.toc = std::move(storedToc);
    if (detail->progress) {
      result.anchorText = detail->progress->anchorText;
      result.rawStart = detail->progress->rawStart;
    }
    co_return result;
  }
};

}  // namespace

// Builds the shared command state once and registers every reader handler on the dispatcher, plus
// two lifecycle hooks that hold it only weakly.
void registerReaderCommands(CommandContext& ctx, ReaderCommandsOptions options) {
  using namespace bridge;
  if (const char* batch = std::getenv("ORLAVIN_PAGE_RENDER_BATCH"); batch && *batch) {
    // An environment value overrides the batch size, clamped to 1 through kPageRenderBatch. 0 or a
    // non-number parses to 0 and becomes 1, and a larger value becomes kPageRenderBatch.
    options.pageRenderBatch = std::clamp(std::atoi(batch), 1, kPageRenderBatch);
  }
  // Members in declaration order: context, options, no font library yet, a fresh hyphenation, no
  // session and zero openings.
  auto self = std::make_shared<ReaderCommands>(
      ReaderCommands{ctx, std::move(options), nullptr, std::make_shared<measure::PageHyphenation>(), nullptr, 0});
  if (self->options.fonts) {
    // A font library exists only when fonts were given; without one, native measuring probes fail.
    self->fonts = std::make_unique<measure::FontLibrary>(std::make_unique<SharedFontSource>(self->options.fonts));
  }
  auto& d = ctx.dispatcher;

  d.on<cmd::ReaderOpen>([self](cmd::ReaderOpen::Args a) -> asio::awaitable<Result<ReaderOpening>> {
    auto op = self->open(std::move(a.bookId));
    co_return co_await std::move(op);
  });
  // Answers only after the close has been awaited, so the reply follows the controller's close.
  d.on<cmd::ReaderClose>([self](cmd::ReaderClose::Args) -> asio::awaitable<Result<std::nullptr_t>> {
    auto op = self->closeSession();
    co_await std::move(op);
    co_return nullptr;
  });
  d.onSync<cmd::ReaderSetContentBox>([self](cmd::ReaderSetContentBox::Args a) -> Result<std::nullptr_t> {
    // Fails with NotFound when no book is open.
    ORLAVIN_TRY(ReaderSession * s, self->current());
    s->controller().setContentBox(a.width, a.height);
    return nullptr;
  });
  d.onSync<cmd::ReaderSetTypography>([self](cmd::ReaderSetTypography::Args a) -> Result<std::nullptr_t> {
    ORLAVIN_TRY(ReaderSession * s, self->current());
    // The layout is made for the theme's typography, and laid out again when it changes.
    std::string typography(measure::typographyOfTheme(a.theme).name);
    s->controller().setFont(a.fontSize, std::move(a.fontFamily), std::move(typography));
    return nullptr;
  });
  d.onSync<cmd::ReaderSetPreferencesReady>([self](cmd::ReaderSetPreferencesReady::Args a) -> Result<std::nullptr_t> {
    ORLAVIN_TRY(ReaderSession * s, self->current());
    s->controller().setPreferencesReady(a.user, a.book);
    return nullptr;
  });
  d.onSync<cmd::ReaderSetProbeMounted>([self](cmd::ReaderSetProbeMounted::Args a) -> Result<std::nullptr_t> {
    ORLAVIN_TRY(ReaderSession * s, self->current());
    // While unmounted, buildProbe gives page-render requests no probe.
    s->probes().setMounted(a.mounted);
    return nullptr;
  });
  d.onSync<cmd::ReaderProbeResult>([self](cmd::ReaderProbeResult::Args a) -> Result<std::nullptr_t> {
    if (!self->session) return nullptr;  // the run it belonged to has ended
    // One named answer: GCC 12 reports its own inlining of two temporaries as uninitialised.
    Result<int> answer = Error::of("page-render probe: " + a.error.value_or("no answer"));
    if (!a.error && a.fitCount) answer = static_cast<int>(*a.fitCount);
    // answer() ignores ids no longer pending, such as one that timed out.
    self->session->probes().answer(a.requestId, std::move(answer));
    return nullptr;
  });
  d.on<cmd::ReaderGoToPage>([self](cmd::ReaderGoToPage::Args a) -> asio::awaitable<Result<std::nullptr_t>> {
    auto s = self->current();
    if (!s.ok()) co_return s.takeError();
    auto op = (*s)->controller().goToPage(a.pageNumber);
    co_await std::move(op);
    co_return nullptr;
  });
  d.on<cmd::ReaderNextPage>([self](cmd::ReaderNextPage::Args) -> asio::awaitable<Result<std::nullptr_t>> {
    auto s = self->current();
    if (!s.ok()) co_return s.takeError();
    auto op = (*s)->controller().nextPage();
    co_await std::move(op);
    co_return nullptr;
  });
  d.on<cmd::ReaderPrevPage>([self](cmd::ReaderPrevPage::Args) -> asio::awaitable<Result<std::nullptr_t>> {
    auto s = self->current();
    if (!s.ok()) co_return s.takeError();
    auto op = (*s)->controller().prevPage();
    co_await std::move(op);
    co_return nullptr;
  });
  d.on<cmd::ReaderNavigateToSentence>(
      [self](cmd::ReaderNavigateToSentence::Args a) -> asio::awaitable<Result<std::nullptr_t>> {
        auto s = self->current();
        if (!s.ok()) co_return s.takeError();
        auto op = (*s)->controller().navigateToSentence(a.sentenceIdx);
        co_await std::move(op);
        co_return nullptr;
      });

  // ---- the open book's vocabulary ----------------------------------------------------------

  d.on<cmd::VocabularyReader>([self](cmd::VocabularyReader::Args a) -> asio::awaitable<Result<ReaderVocabulary>> {
    auto vocabulary = self->vocabularyOf(a.bookId);
    if (!vocabulary.ok()) co_return vocabulary.takeError();
    auto loading = (*vocabulary)->load(std::move(a.targetLang));
    co_return co_await std::move(loading);
  });
  d.on<cmd::VocabularyMark>([self](cmd::VocabularyMark::Args a) -> asio::awaitable<Result<VocabularyEntry>> {
    auto vocabulary = self->vocabularyOf(a.bookId);
    if (!vocabulary.ok()) co_return vocabulary.takeError();
    std::optional<int> offset;
    // pageOffset is clamped to 0 through INT32_MAX before narrowing, so a negative or oversized
    // value cannot wrap.
    if (a.pageOffset) offset = static_cast<int>(std::clamp<std::int64_t>(*a.pageOffset, 0, INT32_MAX));
    auto marking = (*vocabulary)->mark(std::move(a.word), std::move(a.entry), offset);
    co_return co_await std::move(marking);
  });
  d.on<cmd::VocabularyUnmark>(
      [self, repository = ctx.sync.vocabulary()](cmd::VocabularyUnmark::Args a) -> asio::awaitable<Result<std::nullptr_t>> {
        Result<void> removed = success();
        if (self->session) {
          auto vocabulary = self->session->vocabulary();
          auto removing = vocabulary->unmark(std::move(a.entryId));
          removed = co_await std::move(removing);
        } else {
          auto removing = study::unmarkWordFromVocabulary(*repository, std::move(a.entryId));
          removed = co_await std::move(removing);
        }
        if (!removed.ok()) co_return removed.takeError();
        co_return nullptr;
      });
  // Needs only an open session; unlike the bookId commands, it does not check which book.
  d.on<cmd::VocabularyJump>([self](cmd::VocabularyJump::Args a) -> asio::awaitable<Result<std::int64_t>> {
    auto s = self->current();
    if (!s.ok()) co_return s.takeError();
    auto vocabulary = (*s)->vocabulary();
    auto jumping = vocabulary->jump(std::move(a.entryId));
    Result<int> page = co_await std::move(jumping);
    if (!page.ok()) co_return page.takeError();
    co_return std::int64_t{*page};
  });
  d.on<cmd::VocabularyExportCsv>([self](cmd::VocabularyExportCsv::Args a) -> asio::awaitable<Result<bool>> {
    auto vocabulary = self->vocabularyOf(a.bookId);
    if (!vocabulary.ok()) co_return vocabulary.takeError();
    auto chooser = self->ctx.saveChooser;
    // Without a save chooser the export fails with Unavailable before any rows are built.
    if (!chooser) co_return Error::of(ErrorCode::Unavailable, "No save dialog is available here");
    // The rows as they are when the user asked, whatever changes while the dialog is open.
    const std::string csv = study::buildVocabularyCsv((*vocabulary)->csvRows());
    auto choosing = library::chooseDestination(*chooser, self->ctx.loop.get_executor(),
                                               self->ctx.translate("vocab.export"), "vocabulary.csv");
    std::optional<std::filesystem::path> destination = co_await std::move(choosing);
    // A dismissed dialog answers false, not an error.
    if (!destination) co_return false;
    // A write failure is logged and reported as Unavailable, with the writer's message.
    if (auto written = writeFileAtomically(*destination, csv); !written.ok()) {
      log::warn("[vocabulary] export failed: " + written.error().message);
      co_return Error::of(ErrorCode::Unavailable, "The file could not be written: " + written.error().message);
    }
    co_return true;
  });

  // ---- the open book's notes ---------------------------------------------------------------

  d.on<cmd::NotesReader>([self](cmd::NotesReader::Args a) -> asio::awaitable<Result<ReaderNotes>> {
    auto notes = self->notesOf(a.bookId);
    if (!notes.ok()) co_return notes.takeError();
    auto loading = (*notes)->load();
    co_return co_await std::move(loading);
  });
  d.on<cmd::NotesCreate>([self](cmd::NotesCreate::Args a) -> asio::awaitable<Result<ReadingNote>> {
    auto notes = self->notesOf(a.bookId);
    if (!notes.ok()) co_return notes.takeError();
    // Offsets are clamped to -1 through INT32_MAX: -5 becomes -1, and 3000000000 becomes
    // INT32_MAX.
    auto offset = [](const std::optional<std::int64_t>& v) -> std::optional<int> {
      if (!v) return std::nullopt;
      return static_cast<int>(std::clamp<std::int64_t>(*v, -1, INT32_MAX));
    };
    study::NoteDraft draft{std::move(a.highlightedText), offset(a.rawStart), offset(a.rawEnd),
                           std::move(a.note),            std::move(a.title),  std::move(a.color)};
    auto creating = (*notes)->createNote(std::move(draft));
    co_return co_await std::move(creating);
  });
  d.on<cmd::NotesEdit>(
      [self, repository = ctx.sync.notes()](cmd::NotesEdit::Args a) -> asio::awaitable<Result<ReadingNote>> {
        // With a book open, the edit goes through its notes state. Without one, it goes to the
        // repository and the stored note is converted for the bridge.
        if (self->session) {
          auto notes = self->session->notes();
          auto editing = notes->editNote(std::move(a.noteId), std::move(a.note), std::move(a.color), std::move(a.title));
          co_return co_await std::move(editing);
        }
        auto editing = study::editNoteInDB(*repository, std::move(a.noteId), std::move(a.note), std::move(a.color),
                                           std::move(a.title));
        Result<study::Note> edited = co_await std::move(editing);
        if (!edited.ok()) co_return edited.takeError();
        co_return study::toBridgeNote(*edited);
      });
  d.on<cmd::NotesDelete>(
      [self, repository = ctx.sync.notes()](cmd::NotesDelete::Args a) -> asio::awaitable<Result<std::nullptr_t>> {
        // Same fallback as the edit: through the open book's notes state, or straight to the
        // repository.
        Result<void> removed = success();
        if (self->session) {
          auto notes = self->session->notes();
          auto removing = notes->deleteNote(std::move(a.noteId));
          removed = co_await std::move(removing);
        } else {
          auto removing = study::deleteNoteFromDB(*repository, std::move(a.noteId));
          removed = co_await std::move(removing);
        }
        if (!removed.ok()) co_return removed.takeError();
        co_return nullptr;
      });
  d.on<cmd::NotesJump>([self](cmd::NotesJump::Args a) -> asio::awaitable<Result<std::optional<std::int64_t>>> {
    auto s = self->current();
    if (!s.ok()) co_return s.takeError();
    auto notes = (*s)->notes();
    auto jumping = notes->jump(std::move(a.noteId));
    Result<std::optional<int>> page = co_await std::move(jumping);
    if (!page.ok()) co_return page.takeError();
    // A note without a page answers null rather than an error.
    if (!*page) co_return std::optional<std::int64_t>();
    co_return std::optional<std::int64_t>(**page);
  });
  d.on<cmd::NotesGroups>([self](cmd::NotesGroups::Args a) -> asio::awaitable<Result<std::vector<NoteGroup>>> {
    auto notes = self->notesOf(a.bookId);
    if (!notes.ok()) co_return notes.takeError();
    // The heading of the notes without a chapter, in the interface language the dates use.
    const std::string language = i18n::isUiLocale(a.dateLocale) ? a.dateLocale : "en";
    std::string unsorted = i18n::tWithMessages(language, "notes.unknownChapter");
    auto grouping = (*notes)->groups(a.mode, std::move(a.dateLocale), std::move(unsorted));
    co_return co_await std::move(grouping);
  });
  d.on<cmd::NotesEditorStart>([self](cmd::NotesEditorStart::Args a) -> asio::awaitable<Result<NoteEditorStart>> {
    // New notes take getNoteEditDefaults(nullptr). Only with a noteId are the defaults read from
    // the open book's notes, and having no open book then answers NotFound.
    study::NoteEditDefaults defaults = study::getNoteEditDefaults(nullptr);
    if (a.noteId) {
      auto s = self->current();
      if (!s.ok()) co_return Error::of(ErrorCode::NotFound, "no such note in the open book's notes");
      auto notes = (*s)->notes();
      auto reading = notes->editDefaults(std::move(a.noteId));
      Result<study::NoteEditDefaults> found = co_await std::move(reading);
      if (!found.ok()) co_return found.takeError();
      defaults = std::move(found).value();
    }
    NoteEditorStart out;
    out.title = std::move(defaults.title);
    out.note = std::move(defaults.note);
    out.color = std::move(defaults.color);
    // The preset palette is sent with every start.
    for (const auto& preset : study::kPresetNoteColors) out.colors.push_back({std::string(preset.key), std::string(preset.value)});
    co_return out;
  });

  // ---- the open book's bookmarks -----------------------------------------------------------

  d.on<cmd::BookmarksReader>([self](cmd::BookmarksReader::Args a) -> asio::awaitable<Result<ReaderBookmarks>> {
    auto bookmarks = self->bookmarksOf(a.bookId);
    if (!bookmarks.ok()) co_return bookmarks.takeError();
    auto loading = (*bookmarks)->load();
    co_return co_await std::move(loading);
  });
  d.on<cmd::BookmarksAdd>([self](cmd::BookmarksAdd::Args a) -> asio::awaitable<Result<Bookmark>> {
    auto bookmarks = self->bookmarksOf(a.bookId);
    if (!bookmarks.ok()) co_return bookmarks.takeError();
    auto adding = (*bookmarks)->add(std::move(a.label));
    co_return co_await std::move(adding);
  });
  d.on<cmd::BookmarksRemoveCurrent>([self](cmd::BookmarksRemoveCurrent::Args a) -> asio::awaitable<Result<bool>> {
    auto bookmarks = self->bookmarksOf(a.bookId);
    if (!bookmarks.ok()) co_return bookmarks.takeError();
    auto removing = (*bookmarks)->removeCurrent();
    co_return co_await std::move(removing);
  });
  d.on<cmd::BookmarksDelete>([self](cmd::BookmarksDelete::Args a) -> asio::awaitable<Result<std::nullptr_t>> {
    // Delete and jump need only an open session, with no book id check.
    auto s = self->current();
    if (!s.ok()) co_return s.takeError();
    auto bookmarks = (*s)->bookmarks();
    auto removing = bookmarks->remove(std::move(a.bookmarkId));
    Result<void> removed = co_await std::move(removing);
    if (!removed.ok()) co_return removed.takeError();
    co_return nullptr;
  });
  d.on<cmd::BookmarksJump>([self](cmd::BookmarksJump::Args a) -> asio::awaitable<Result<std::int64_t>> {
    auto s = self->current();
    if (!s.ok()) co_return s.takeError();
    auto bookmarks = (*s)->bookmarks();
    auto jumping = bookmarks->jump(std::move(a.bookmarkId));
    Result<int> page = co_await std::move(jumping);
    if (!page.ok()) co_return page.takeError();
    co_return std::int64_t{*page};
  });

  // Forwards window hiding to the open book's controller. The weak pointer lets the hook outlive
  // the command group.
  ctx.lifecycle.windowHidden.push_back([weak = std::weak_ptr<ReaderCommands>(self)] {
    if (auto s = weak.lock(); s && s->session) s->session->controller().onWindowHidden();
  });
  // Closing the session saves a pending position and waits for the saves under way.
  ctx.lifecycle.beforeExit.push_back([weak = std::weak_ptr<ReaderCommands>(self)]() -> asio::awaitable<void> {
    auto s = weak.lock();
    if (!s) co_return;
    auto closing = s->closeSession();
    co_await std::move(closing);
  });
}

}  // namespace orlavin
