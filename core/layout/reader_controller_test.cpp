#include "core/layout/reader_controller.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

#include "core/base/test_dir.h"
#include "core/layout/budget_probe.h"
#include "core/layout/layout_test_support.h"
#include "core/layout/layout_versions.h"
#include "core/store/sentence_store.h"
#include "core/store/store_test_support.h"
#include "core/text/text_chars.h"

namespace orlavin::layout {
namespace {

using testing::Loop;
using testing::ok;
using namespace std::chrono_literals;

// A budget probe that yields to the loop before every answer, as a real probe does, so that
// navigation and rendering interleave with the layout.
class YieldingProbe final : public StreamingProbe {
 public:
  explicit YieldingProbe(int budget) : inner_(budget) {}
  asio::awaitable<Result<bool>> appendAndCheck(ProbeSentence s) override {
    auto executor = co_await asio::this_coro::executor;
    auto yield = asio::post(executor, asio::use_awaitable);
    co_await std::move(yield);
    auto op = inner_.appendAndCheck(std::move(s));
    co_return co_await std::move(op);
  }
  void reset(std::vector<ProbeSentence> seed) override { inner_.reset(std::move(seed)); }
  void clear() override { inner_.clear(); }

 private:
  BudgetProbe inner_;
};

std::u16string bookText() {
  std::u16string raw;
  for (int p = 0; p < 40; ++p) {
    const std::u16string n = text::fromUtf8(std::to_string(p));
    raw += u"Paragraph " + n + u" opens here. It goes on a while. And it ends " + n + u".\n\n";
  }
  return raw;
}

class ReaderControllerTest : public ::testing::Test {
 protected:
  TestDir dir;
  std::shared_ptr<SqliteHost> host = std::make_shared<SqliteHost>(dir.path() / "orlavin.db");
  std::shared_ptr<SqliteSentenceStore> store = std::make_shared<SqliteSentenceStore>(host);
  Loop loop;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::vector<ProbeRequest> probeRequests;
  std::vector<api::ProgressUpdate> saved;
  std::vector<ReaderState> events;  // the state as each change event saw it
  std::vector<ReaderFields> eventFields;
  bool yieldingProbe = false;
  bool probeMissing = false;
  SearchHooks searchHooks;

  std::shared_ptr<ReaderController> make() {
    ReaderDeps deps;
    deps.executor = loop.ctx.get_executor();
    deps.sentenceStore = store;
    deps.clock = clock;
    deps.probeFactory = [this](ProbeRequest request) -> asio::awaitable<Result<std::shared_ptr<StreamingProbe>>> {
      probeRequests.push_back(request);
      if (probeMissing) co_return std::shared_ptr<StreamingProbe>();
      // 200 units per page at 18 px; bigger type holds less.
      const int budget = static_cast<int>(200 * 18 / request.layout.fontSize);
      if (yieldingProbe) co_return std::shared_ptr<StreamingProbe>(std::make_shared<YieldingProbe>(budget));
      co_return std::shared_ptr<StreamingProbe>(std::make_shared<BudgetProbe>(budget));
    };
    deps.positions.save = [this](api::ProgressUpdate u) -> asio::awaitable<Result<void>> {
      saved.push_back(std::move(u));
      co_return success();
    };
    deps.positions.beacon = [](const api::ProgressUpdate&) { return true; };
    deps.search = searchHooks;
    auto reader = ReaderController::create(std::move(deps));
    subscription = reader->onChange([this](const ReaderState& state, ReaderFields changed) {
      events.push_back(state);
      eventFields.push_back(changed);
    });
    return reader;
  }
  Subscription subscription;

  // Opens the book at 18 px in an 800 × 900 content box (page box 736 × 844).
  void open(ReaderController& reader, std::optional<std::u16string> text, std::optional<int> rawStart,
            double fontSize = 18) {
    reader.openBook(BookOpening{"book-1", "hash-1", bookText(), "en", {}});
    reader.setContentBox(800, 900);
    reader.setFont(fontSize, "\"Literata\", serif");
    reader.setSavedPosition(std::move(text), rawStart);
  }
  void settleRun(ReaderController& reader) {
    loop.runUntil([&] {
      return reader.state().paginationState == PaginationState::Ready && reader.state().currentPage.has_value() &&
             !reader.navigationTarget();
    });
  }
  void await(asio::awaitable<void> op) {
    loop.runUntil([&, done = loop.spawnVoid(std::move(op))] { return *done; });
  }
  // Ready at `fontSize`, a page shown and no navigation waiting.
  void settleAt(ReaderController& reader, double fontSize) {
    loop.runUntil([&] {
      const auto& s = reader.state();
      return s.paginationState == PaginationState::Ready && s.cachedLayoutKey && s.cachedLayoutKey->fontSize == fontSize &&
             s.currentPage.has_value() && !reader.navigationTarget();
    });
    loop.poll();
  }
  static bool holds(const Page& page, int rawStart) { return page.rawStart <= rawStart && rawStart < page.rawEnd; }
  int progressEvents() const {
    int n = 0;
    for (auto f : eventFields) n += (f & field::kCompileProgress) ? 1 : 0;
    return n;
  }
};

TEST_F(ReaderControllerTest, NoRunUntilEveryGatePasses) {
  auto reader = make();
  open(*reader, std::nullopt, std::nullopt);
  clock->advance(1s);
  EXPECT_EQ(clock->pending(), 0u);  // preferences not ready yet
  reader->setPreferencesReady(true, false);
  EXPECT_EQ(clock->pending(), 0u);
  reader->setPreferencesReady(true, true);
  EXPECT_EQ(clock->pending(), 1u);

  struct Case {
    PaginationLayoutKey requested;
    bool run;
  };
  const PaginationLayoutKey last{18, 736, 844, "h", ""};
  for (const Case& c : std::vector<Case>{{{18, 736, 844, "h", ""}, false},
                                         {{20, 736, 844, "h", ""}, true},
                                         {{18, 736, 844, "h", "Serif"}, true},
                                         {{18, 0, 844, "h", "Serif"}, false},
                                         {{18, 736, -5, "h", "Serif"}, false},
                                         {{18, 736, 844, "", "Serif"}, false},
                                         {{18, 736, 844, "h2", ""}, true}}) {
    EXPECT_EQ(shouldRecomputeCache(c.requested, last), c.run);
  }
}

TEST_F(ReaderControllerTest, FirstOpeningComputesWithProgressShowsPageOneAndSavesIt) {
  orlavin::testing::LogCapture logs;
  auto reader = make();
  open(*reader, std::nullopt, std::nullopt);
  reader->setPreferencesReady(true, true);
  clock->advance(49ms);
  loop.poll();
  EXPECT_EQ(reader->state().paginationState, PaginationState::Idle);
  clock->advance(1ms);  // the first kick-off waits 50 ms
  settleRun(*reader);

  ASSERT_EQ(probeRequests.size(), 1u);
  EXPECT_EQ(probeRequests[0].kind, ProbeKind::PageRender);
  EXPECT_EQ(probeRequests[0].layout, (LayoutKey{18, 736, 844, "\"Literata\", serif"}));
  EXPECT_GT(progressEvents(), 1);
  EXPECT_FALSE(reader->state().compileProgress.has_value());
  EXPECT_EQ(reader->state().currentPage->pageNumber, 1);
  EXPECT_FALSE(reader->state().classifiedParagraphs.empty());
  EXPECT_GT(*reader->state().totalPages, 3);
  EXPECT_EQ(reader->state().cachedLayoutKey, probeRequests[0].layout);
  // The ready state arrives as one event.
  bool readyEvent = false;
  for (std::size_t i = 0; i < events.size(); ++i) {
    if ((eventFields[i] & field::kPaginationState) && events[i].paginationState == PaginationState::Ready) {
      readyEvent = true;
      EXPECT_EQ(eventFields[i], field::kTotalPages | field::kPageIndex | field::kPaginationState | field::kCachedLayoutKey);
      ASSERT_TRUE(events[i].pageIndex.has_value());
      EXPECT_EQ(events[i].pageIndex->pages.size(), static_cast<std::size_t>(*reader->state().totalPages));
    }
  }
  EXPECT_TRUE(readyEvent);
  loop.poll();
  ASSERT_FALSE(saved.empty());  // the first page shown is saved at once
  EXPECT_EQ(saved.front().rawStart, 0);
  EXPECT_EQ(saved.front().anchorText, "Paragraph 0 opens here. ");
  auto meta = ok(loop.run(store->getRealMeta("hash-1")));
  ASSERT_TRUE(meta.has_value());
  EXPECT_EQ(meta->paginationVersion, kPaginationVersion);
  EXPECT_EQ(logs.matching("[paginationCacheLoader] decision")[0].find("\"decision\":\"compute\"") != std::string::npos,
            true);
  loop.runUntil([&, done = loop.spawnVoid(reader->close())] { return *done; });
}

TEST_F(ReaderControllerTest, ReopeningUsesTheStoredPaginationAndAnotherFontSizeRepaginatesWithoutProgress) {
  {
    auto first = make();
    open(*first, std::nullopt, std::nullopt);
    first->setPreferencesReady(true, true);
    clock->advance(50ms);
    settleRun(*first);
    loop.runUntil([&, done = loop.spawnVoid(first->close())] { return *done; });
  }
  events.clear();
  eventFields.clear();
  probeRequests.clear();

  // The saved position lies in paragraph 20, whatever page that is on.
  const std::u16string raw = bookText();
  const int rawStart = static_cast<int>(raw.find(u"Paragraph 20 "));
  orlavin::testing::LogCapture logs;
  auto reader = make();
  open(*reader, u"ignored when a raw start is known", rawStart);
  reader->setPreferencesReady(true, true);
  clock->advance(50ms);
  settleRun(*reader);
  EXPECT_TRUE(probeRequests.empty());
  EXPECT_EQ(progressEvents(), 0);
  const Page& shown = *reader->state().currentPage;
  EXPECT_LE(shown.rawStart, rawStart);
  EXPECT_GT(shown.rawEnd, rawStart);
  const int pageAt18 = shown.pageNumber;
  // From now on the position is the shown page's first sentence.
  const int anchorIdx = shown.sentences.front().sentenceIdx;
  const int totalAt18 = *reader->state().totalPages;
  EXPECT_NE(logs.matching("[anchorService] resolved")[0].find("rawStart-exact"), std::string::npos);

  // A bigger font: repagination, no progress, the page is cleared and then shows the anchor.
  events.clear();
  eventFields.clear();
  reader->setFont(24, "\"Literata\", serif");
  clock->advance(299ms);
  loop.poll();
  EXPECT_TRUE(probeRequests.empty());
  clock->advance(1ms);  // later kick-offs wait 300 ms
  loop.runUntil([&] { return !probeRequests.empty(); });
  settleRun(*reader);
  EXPECT_EQ(progressEvents(), 0);
  bool cleared = false;
  for (std::size_t i = 0; i < events.size(); ++i) {
    cleared = cleared || ((eventFields[i] & field::kCurrentPage) && !events[i].currentPage);
  }
  EXPECT_TRUE(cleared);
  EXPECT_GT(*reader->state().totalPages, totalAt18);
  EXPECT_EQ(reader->state().cachedLayoutKey->fontSize, 24);
  const Page& again = *reader->state().currentPage;
  EXPECT_LE(again.sentences.front().sentenceIdx, anchorIdx);
  EXPECT_GE(again.sentences.back().sentenceIdx, anchorIdx);
  EXPECT_GE(again.pageNumber, pageAt18);
  auto meta = ok(loop.run(store->getRealMeta("hash-1")));
  EXPECT_EQ(meta->layoutKey.fontSize, 24);  // one layout per content hash
  loop.runUntil([&, done = loop.spawnVoid(reader->close())] { return *done; });
}

TEST_F(ReaderControllerTest, StoredPaginationOfAnOlderVersionIsRecomputedWithProgress) {
  std::vector<SentenceStore::CachedSentence> rows(1);
  rows[0].contentHash = "hash-1";
  rows[0].rawText = rows[0].displayText = u"Stale.";
  rows[0].pageNumber = 1;
  ok(loop.run(store->commit("hash-1", rows, LayoutKey{18, 736, 844, "\"Literata\", serif"}, kSanitizerVersion,
                            kPaginationVersion - 1)));
  auto reader = make();
  open(*reader, std::nullopt, std::nullopt);
  reader->setPreferencesReady(true, true);
  clock->advance(50ms);
  settleRun(*reader);
  EXPECT_EQ(probeRequests.size(), 1u);
  EXPECT_GT(progressEvents(), 1);
  EXPECT_GT(*reader->state().totalPages, 1);
  loop.runUntil([&, done = loop.spawnVoid(reader->close())] { return *done; });
}

TEST_F(ReaderControllerTest, LatestSentenceNavigationWinsWhileComputing) {
  orlavin::testing::LogCapture logs;
  yieldingProbe = true;
  auto reader = make();
  open(*reader, std::nullopt, std::nullopt);
  reader->setPreferencesReady(true, true);
  clock->advance(50ms);
  // The preview shows page 1 while the rest is still being laid out.
  loop.runUntil([&] { return reader->state().currentPage.has_value(); });
  ASSERT_EQ(reader->state().paginationState, PaginationState::Building);

  auto first = loop.spawnVoid(reader->navigateToSentence(100));
  auto second = loop.spawnVoid(reader->navigateToSentence(60));
  loop.runUntil([&] { return *first && *second; });
  const Page& shown = *reader->state().currentPage;
  ASSERT_FALSE(shown.sentences.empty());
  EXPECT_LE(shown.sentences.front().sentenceIdx, 60);
  EXPECT_GE(shown.sentences.back().sentenceIdx, 60);
  EXPECT_EQ(logs.matching("[navigation] superseded"),
            std::vector<std::string>{R"([navigation] superseded — drop {"sentenceIdx":100})"});

  // Turning pages moves from the page shown and stops at either end without asking for a page
  // that does not exist.
  settleRun(*reader);
  const int total = *reader->state().totalPages;
  auto turn = [&](asio::awaitable<void> op) { loop.runUntil([&, done = loop.spawnVoid(std::move(op))] { return *done; }); };
  turn(reader->goToPage(total));
  turn(reader->nextPage());
  EXPECT_EQ(reader->state().currentPage->pageNumber, total);
  turn(reader->prevPage());
  EXPECT_EQ(reader->state().currentPage->pageNumber, total - 1);
  turn(reader->goToPage(1));
  turn(reader->prevPage());
  EXPECT_EQ(reader->state().currentPage->pageNumber, 1);
  turn(reader->nextPage());
  EXPECT_EQ(reader->state().currentPage->pageNumber, 2);
  EXPECT_TRUE(logs.matching("[readerStore] goToPage failed").empty());
  loop.runUntil([&, done = loop.spawnVoid(reader->close())] { return *done; });
}

TEST_F(ReaderControllerTest, MissingProbeFailsTheRunAndClosingMidRunCommitsNothing) {
  EXPECT_EQ(probeKindFor(210'000), ProbeKind::PageRender);
  EXPECT_EQ(probeKindFor(210'001), ProbeKind::Measuring);
  {
    orlavin::testing::LogCapture logs;
    probeMissing = true;
    auto reader = make();
    open(*reader, std::nullopt, std::nullopt);
    reader->setPreferencesReady(true, true);
    clock->advance(50ms);
    loop.runUntil([&] { return !logs.matching("[paginationCacheLoader] compute failed").empty(); });
    EXPECT_NE(logs.matching("[paginationCacheLoader] compute failed")[0].find(
                  "\"error\":\"[paginationCacheLoader] probe DOM not mounted\""),
              std::string::npos);
    EXPECT_EQ(reader->state().paginationState, PaginationState::Building);
    loop.runUntil([&, done = loop.spawnVoid(reader->close())] { return *done; });
  }
  probeMissing = false;
  yieldingProbe = true;
  auto reader = make();
  open(*reader, std::nullopt, std::nullopt);
  reader->setPreferencesReady(true, true);
  clock->advance(50ms);
  loop.runUntil([&] { return reader->state().currentPage.has_value(); });
  loop.runUntil([&, done = loop.spawnVoid(reader->close())] { return *done; });
  // Let the cancelled layout notice its signal.
  for (int i = 0; i < 200; ++i) loop.poll();
  EXPECT_EQ(ok(loop.run(store->getRealMeta("hash-1"))), std::nullopt);
  EXPECT_EQ(reader->state().paginationState, PaginationState::Building);
}

TEST_F(ReaderControllerTest, PagesAroundThePageShownAreKeptInMemory) {
  auto reader = make();
  open(*reader, std::nullopt, std::nullopt, 36);  // small pages: many of them
  reader->setPreferencesReady(true, true);
  clock->advance(50ms);
  settleRun(*reader);
  auto mem = std::dynamic_pointer_cast<PageMemCache>(reader->sentenceReader());
  ASSERT_TRUE(mem);
  const int total = *reader->state().totalPages;
  ASSERT_GT(total, 25);
  loop.runUntil([&, done = loop.spawnVoid(reader->goToPage(15))] { return *done; });
  loop.runUntil([&] { return mem->cachedPages() == 20; });  // 5…25 without 15 itself
  EXPECT_TRUE(mem->isCached(5) && mem->isCached(25) && !mem->isCached(4) && !mem->isCached(26));
  loop.runUntil([&, done = loop.spawnVoid(reader->goToPage(16))] { return *done; });
  loop.runUntil([&] { return mem->isCached(26) && mem->isCached(15); });
  EXPECT_FALSE(mem->isCached(5));  // outside the new window
  loop.runUntil([&, done = loop.spawnVoid(reader->close())] { return *done; });
}

// The search index is the book's, not a layout's: a re-layout marks it building and attaches
// it again, and only closing the reader detaches it.
TEST_F(ReaderControllerTest, ReLayoutsKeepTheSearchIndexAttachedAndClosingDetachesIt) {
  std::vector<std::string> calls;
  searchHooks.markBuilding = [&] { calls.push_back("markBuilding"); };
  searchHooks.attachToBook = [&](std::string bookId, std::string, std::string, SearchHooks::SentenceProvider) {
    calls.push_back("attach " + bookId);
  };
  searchHooks.detach = [&] { calls.push_back("detach"); };
  auto reader = make();
  open(*reader, std::nullopt, std::nullopt);
  reader->setPreferencesReady(true, true);
  clock->advance(50ms);
  settleRun(*reader);
  loop.runUntil([&] { return !calls.empty() && calls.back() == "attach book-1"; });
  for (double fontSize : {24.0, 20.0}) {
    reader->setFont(fontSize, "\"Literata\", serif");
    clock->advance(300ms);
    loop.runUntil([&] {
      const auto& key = reader->state().cachedLayoutKey;
      return key && key->fontSize == fontSize && reader->state().paginationState == PaginationState::Ready;
    });
    settleRun(*reader);
    loop.runUntil([&] { return calls.back() == "attach book-1"; });
  }
  EXPECT_GE(std::count(calls.begin(), calls.end(), "attach book-1"), 3);  // once per layout at least
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "detach"), 0);
  loop.runUntil([&, done = loop.spawnVoid(reader->close())] { return *done; });
  EXPECT_EQ(calls.back(), "detach");
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "detach"), 1);
}

// Read at one size, reopened at another: the stored layout's page numbers mean nothing to the
// new one, so the page shown (and every position saved meanwhile) holds the sentence read.
TEST_F(ReaderControllerTest, ReopeningAtAnotherSizeShowsAndSavesThePlaceRead) {
  yieldingProbe = true;
  for (const auto& [readAt, reopenAt] : {std::pair{24.0, 18.0}, std::pair{18.0, 24.0}}) {
    SCOPED_TRACE(std::to_string(readAt) + " px, then " + std::to_string(reopenAt) + " px");
    auto first = make();
    open(*first, std::nullopt, std::nullopt, readAt);
    first->setPreferencesReady(true, true);
    clock->advance(50ms);
    settleAt(*first, readAt);
    await(first->goToPage(*first->state().totalPages * 2 / 3));
    const Page read = *first->state().currentPage;
    await(first->close());
    ASSERT_FALSE(saved.empty());
    const api::ProgressUpdate place = saved.back();
    ASSERT_EQ(place.rawStart.value_or(-1), read.rawStart);
    saved.clear();

    auto again = make();
    open(*again, text::fromUtf8(place.anchorText), place.rawStart, reopenAt);
    again->setPreferencesReady(true, true);
    clock->advance(50ms);
    settleAt(*again, reopenAt);
    const Page shown = *again->state().currentPage;
    EXPECT_TRUE(holds(shown, read.rawStart)) << "page " << shown.pageNumber << " of the new layout";
    for (const auto& update : saved) {
      ASSERT_TRUE(update.rawStart.has_value());
      EXPECT_TRUE(holds(shown, *update.rawStart)) << "saved " << *update.rawStart;
    }
    await(again->close());
    saved.clear();
  }
}

// What the user does during a layout run wins over the run's own moves: a contents jump made
// while the book is first laid out stays, and a page turn while a re-layout has no page of
// its own to turn from changes nothing.
TEST_F(ReaderControllerTest, TheUsersMovesDuringALayoutRunStay) {
  orlavin::testing::LogCapture logs;
  yieldingProbe = true;
  const std::u16string raw = bookText();
  const int savedAt = static_cast<int>(raw.find(u"Paragraph 5 "));
  auto reader = make();
  open(*reader, u"Paragraph 5 opens here. ", savedAt);
  reader->setPreferencesReady(true, true);
  clock->advance(50ms);
  // Before any page is laid out, a contents jump to sentence 90: it waits for its sentence
  // while the layout passes the saved position.
  loop.runUntil([&] { return reader->state().paginationState == PaginationState::Building; });
  ASSERT_TRUE(logs.matching("[paginate] page committed").empty());
  auto jump = loop.spawnVoid(reader->navigateToSentence(90));
  loop.runUntil([&] { return *jump; });
  settleAt(*reader, 18);
  auto showsJump = [&] {
    const auto& page = *reader->state().currentPage;
    return page.sentences.front().sentenceIdx <= 90 && 90 <= page.sentences.back().sentenceIdx;
  };
  EXPECT_TRUE(showsJump()) << reader->state().currentPage->pageNumber;

  // A re-layout at 24 px: while it runs, the old page is not turned from.
  reader->setFont(24, "\"Literata\", serif");
  clock->advance(300ms);
  loop.runUntil([&] { return reader->state().paginationState == PaginationState::Building || !reader->state().currentPage; });
  await(reader->nextPage());
  settleAt(*reader, 24);
  EXPECT_TRUE(showsJump()) << reader->state().currentPage->pageNumber;
  await(reader->close());
}

// A saved text without a raw offset that only the later tiers find: nothing is shown or saved
// from page 1 while it is looked for.
TEST_F(ReaderControllerTest, ASavedTextWithoutOffsetIsShownOnceFoundNeverPageOneMeanwhile) {
  yieldingProbe = true;
  const std::u16string raw = bookText();
  const int paragraph30 = static_cast<int>(raw.find(u"Paragraph 30 "));
  auto reader = make();
  // Not inside any one sentence's text, so no preview finds it: only the token tier does.
  open(*reader, u"Paragraph 30 opens here, it goes on", std::nullopt);
  reader->setPreferencesReady(true, true);
  clock->advance(50ms);
  settleRun(*reader);
  loop.runUntil([&] { return holds(*reader->state().currentPage, paragraph30); });
  for (const auto& update : saved) {
    ASSERT_TRUE(update.rawStart.has_value());
    EXPECT_GE(*update.rawStart, paragraph30 - 200) << "a position before the one read was saved";
  }
  await(reader->close());
}

// A theme change of the same typography, or the same box again, within the 300 ms of a font
// change leaves that change's layout run to start.
TEST_F(ReaderControllerTest, AnInputThatChangesNothingKeepsTheWaitingRun) {
  auto reader = make();
  open(*reader, std::nullopt, std::nullopt);
  reader->setPreferencesReady(true, true);
  clock->advance(50ms);
  settleRun(*reader);
  reader->setFont(24, "\"Literata\", serif");
  clock->advance(100ms);
  loop.poll();
  reader->setFont(24, "\"Literata\", serif");
  reader->setContentBox(800, 900);
  clock->advance(200ms);
  settleAt(*reader, 24);
  EXPECT_FALSE(reader->state().compileProgress.has_value());
  await(reader->close());
}

}  // namespace
}  // namespace orlavin::layout
