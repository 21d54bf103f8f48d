/*
 * Drives the anchor code against a real SQLite sentence store on a test loop. A five-sentence book
 * whose raw content is the concatenation of the sentences' raw texts serves as the fixture. The
 * cases cover each resolution tier and the orphan case, a resolution delayed until the cache is
 * ready, a never-read book, progress arithmetic, surrogate-safe anchor truncation, word
 * tokenisation, and the auto-save throttle and flush. A fake sink records every save and beacon
 * for inspection.
 */
#include "core/layout/anchor_service.h"

#include <gtest/gtest.h>

#include "core/base/test_dir.h"
#include "core/layout/anchor_auto_save.h"
#include "core/layout/anchor_tokens.h"
#include "core/layout/layout_test_support.h"
#include "core/store/sentence_store.h"
#include "core/store/store_test_support.h"
#include "core/text/text_chars.h"

namespace orlavin::layout {
namespace {

using testing::cached;
using testing::Loop;
using testing::ok;

const LayoutKey kLayout{18, 536, 644, ""};

class AnchorTest : public ::testing::Test {
 protected:
  TestDir dir;
  std::shared_ptr<SqliteHost> host = std::make_shared<SqliteHost>(dir.path() / "orlavin.db");
  std::shared_ptr<SqliteSentenceStore> store = std::make_shared<SqliteSentenceStore>(host);
  Loop loop;
  std::vector<text::CachedSentence> book = cached({{u"Call me Ishmael. "},
                                                   {u"Some years ago never mind how long precisely. "},
                                                   {u"I thought I would sail about. ", 1},
                                                   {u"It is a way I have of driving off the spleen. ", 1},
                                                   {u"Whenever I find myself growing grim about the mouth."}},
                                                  {1, 1, 2, 2, 3}, "h");
  // Built from the same sentences as the cache, so offsets into raw and the sentences' raw starts
  // refer to the same text.
  std::shared_ptr<const std::u16string> raw = [this] {
    std::u16string r;
    for (auto& s : book) r += s.rawText;
    return std::make_shared<const std::u16string>(r);
  }();
  std::vector<api::ProgressUpdate> saved;
  std::vector<api::ProgressUpdate> beacons;

  // Records each update. The beacon always reports success, so the refusal branch is not exercised
  // here.
  PositionSink sink() {
    PositionSink s;
    s.save = [this](api::ProgressUpdate u) -> asio::awaitable<Result<void>> {
      saved.push_back(std::move(u));
      co_return success();
    };
    s.beacon = [this](const api::ProgressUpdate& u) {
      beacons.push_back(u);
      return true;
    };
    return s;
  }
  // With commit, the book is appended and compute completion is reported for 3 pages, giving a
  // ready cache. Without commit, the cache stays not ready, which the retry test relies on.
  std::shared_ptr<SentenceCacheService> cache(bool commit) {
    auto c = std::make_shared<SentenceCacheService>(store, "h");
    ok(loop.run(c->init()));
    if (commit) {
      for (const auto& s : book) c->appendSentence(s);
      ok(loop.run(c->notifyComputeComplete(3, kLayout)));
    }
    return c;
  }
  std::shared_ptr<AnchorService> anchors(std::shared_ptr<SentenceCacheService> c) {
    return std::make_shared<AnchorService>(loop.ctx.get_executor(), "book-1", std::move(c), raw, sink());
  }
};

TEST_F(AnchorTest, SavedPositionsResolveThroughTheTiersInOrder) {
  auto ready = cache(true);
  struct Case {
    const char* name;
    std::u16string text;
    std::optional<int> rawStart;
    std::string tier;  // the logged tier
    int sentenceIdx;
  };
  // s3 + 2 lies inside sentence 3, so tier 1 picks sentence 3 even though the text names sentence
  // 0.
  const int s3 = book[3].rawStart;
  const std::vector<Case> cases = {
      {"raw start wins over the text", u"Call me Ishmael.", s3 + 2, "rawStart-exact", 3},
      {"a raw start alone takes its sentence's text", u"", s3 + 2, "rawStart-exact", 3},
      {"trimmed text inside a sentence", u"  I thought I would  ", std::nullopt, "displayText-includes", 2},
      {"sentence cut differently, 6 tokens", u"way I have of driving off somewhere", std::nullopt, "token-align", 3},
      {"exactly 3 tokens in a row", u"myself growing grim zzz", std::nullopt, "token-align", 4},
      {"only 2 tokens in a row fall to the raw content", u"precisely. I thought", std::nullopt,
       "rawContent-indexOf", 1},
      {"found nowhere", u"nothing of the kind here", std::nullopt, "no-match", -1},
  };
  // Each case gets a fresh service and log capture, so exactly one "resolved" line is expected per
  // case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    orlavin::testing::LogCapture logs;
    saved.clear();
    auto service = anchors(ready);
    // Spins the loop until the restore coroutine has finished, including any backfill save it
    // started.
    loop.runUntil([&, done = loop.spawnVoid(service->setByRestoreState(c.text, c.rawStart))] { return *done; });
    auto resolved = logs.matching("[anchorService] resolved");
    ASSERT_EQ(resolved.size(), 1u);
    EXPECT_NE(resolved[0].find("\"tier\":\"" + c.tier + "\""), std::string::npos) << resolved[0];
    EXPECT_NE(resolved[0].find("\"phase\":\"ready-scan\""), std::string::npos);
    if (c.sentenceIdx < 0) {
      // An orphan: no anchor, no raw start, nothing saved.
      EXPECT_EQ(service->current(), kEmptyAnchor);
      EXPECT_EQ(service->rawStart(), std::nullopt);
      EXPECT_TRUE(saved.empty());
      continue;
    }
    const std::u16string expectedText =
        c.text.empty() ? anchorTextOf(book[static_cast<std::size_t>(c.sentenceIdx)].displayText) : c.text;
    EXPECT_EQ(service->current(), (Anchor{expectedText, c.sentenceIdx}));
    EXPECT_FALSE(anchorIsEmpty(service->current()));
    // A given raw start is kept as is and nothing is saved. Only a backfilled raw start triggers a
    // save.
    if (c.rawStart) {
      EXPECT_EQ(service->rawStart(), c.rawStart);
      EXPECT_TRUE(saved.empty());
    } else {
      // The raw start is filled in from the sentence and saved once more.
      const int expected = book[static_cast<std::size_t>(c.sentenceIdx)].rawStart;
      EXPECT_EQ(service->rawStart(), expected);
      ASSERT_EQ(saved.size(), 1u);
      EXPECT_EQ(saved[0].rawStart, expected);
      EXPECT_EQ(saved[0].bookId, "book-1");
      // The saved text is the one passed in, not the sentence's full display text.
      EXPECT_EQ(saved[0].anchorText, text::toUtf8(c.text));
    }
  }
}

TEST_F(AnchorTest, PositionSavedWhileComputingResolvesWhenTheCacheBecomesReady) {
  orlavin::testing::LogCapture logs;
  auto building = cache(false);
  auto service = anchors(building);
  // The cache is not ready, so the anchor only holds the text; resolution waits for the Ready
  // notification below.
  loop.runUntil([&, done = loop.spawnVoid(service->setByRestoreState(u"sail about", std::nullopt))] { return *done; });
  EXPECT_EQ(service->current(), (Anchor{u"sail about", -1}));

  for (const auto& s : book) building->appendSentence(s);
  ok(loop.run(building->notifyComputeComplete(3, kLayout)));
  // Waits for the retry to resolve "sail about" to sentence 2 and for the backfilled raw start to
  // be saved.
  loop.runUntil([&] { return service->current().sentenceIdx == 2 && !saved.empty(); });
  EXPECT_EQ(service->rawStart(), book[2].rawStart);
  EXPECT_NE(logs.matching("[anchorService] resolved")[0].find("retry-scan"), std::string::npos);
}

TEST_F(AnchorTest, NeverReadBookHasNoAnchorAndSavesNothing) {
  auto service = anchors(cache(true));
  loop.runUntil([&, done = loop.spawnVoid(service->setByRestoreState(u"", std::nullopt))] { return *done; });
  EXPECT_EQ(service->current(), kEmptyAnchor);
  // Saving with an empty anchor and no raw start must not reach the sink.
  ok(loop.run(service->save()));
  EXPECT_TRUE(saved.empty());
  orlavin::testing::LogCapture logs;
  service->beacon();
  EXPECT_TRUE(beacons.empty());
  EXPECT_EQ(logs.matching("[beacon]"), std::vector<std::string>{"[beacon] skip: no anchor or rawStart"});
}

TEST_F(AnchorTest, ProgressIsTheRawStartShareOfTheBook) {
  // Replaced before anchors() is called, so each new service sees 200000 units. Expected results:
  // 50000 gives 0.25, 250000 is clamped to 1.0, and both no raw start and 0 give 0.
  raw = std::make_shared<const std::u16string>(200'000, u'x');
  struct Case {
    std::optional<int> rawStart;
    double progress;
  };
  for (const Case& c : std::vector<Case>{{50'000, 0.25}, {250'000, 1.0}, {std::nullopt, 0.0}, {0, 0.0}}) {
    auto service = anchors(cache(false));
    service->hydrate(u"x", 0, c.rawStart);
    EXPECT_DOUBLE_EQ(service->progress(), c.progress);
  }
}

TEST_F(AnchorTest, AnchorTextKeepsSurrogatePairsWhole) {
  // 199 units plus an emoji puts a high surrogate at index 199, so the cut falls back to 199. 300
  // 'b' units are cut to exactly 200.
  std::u16string text(199, u'a');
  text += u"\U0001F600tail";
  EXPECT_EQ(anchorTextOf(text).size(), 199u);
  EXPECT_EQ(anchorTextOf(std::u16string(300, u'b')).size(), 200u);
  EXPECT_EQ(anchorTextOf(u"short"), u"short");
}

TEST(AnchorTokens, WordTokensKeepContractionsAndLowerCase) {
  // The expected tokens show lower-casing, the curly apostrophe turned into an ASCII one, and
  // punctuation and the dash dropped.
  auto tokens = tokenizeWithSpans(u"Don\u2019t STOP l'eau, 42x — caf\u00E9!");
  std::vector<std::u16string> texts;
  for (auto& t : tokens) texts.push_back(t.text);
  EXPECT_EQ(texts, (std::vector<std::u16string>{u"don't", u"stop", u"l'eau", u"42x", u"caf\u00E9"}));
  // "Don’t STOP " is 11 units long, so the third token starts at 11.
  EXPECT_EQ(tokens[2].start, 11);
  // The shared run is "b c d", of length 3; the lone "a" in the other text does not extend it.
  EXPECT_EQ(longestRun(tokenizeWithSpans(u"a b c d"), tokenizeWithSpans(u"x b c d a")), 3);
}

// Timeline: page 1 at 0 ms is saved at once. Page 2 at 1000 ms arms a timer for 5000 ms, and page
// 3 at 2000 ms replaces it with one of 3000 ms, again ending at 5000 ms. So nothing is saved at
// 4999 ms, and r3 is saved at 5000 ms. Page 2 at 6000 ms stays pending until flush saves it, after
// which nothing else is scheduled.
TEST_F(AnchorTest, AutoSaveThrottlesToOnePerWindowAndFlushesWhenClosing) {
  auto ready = cache(true);
  auto service = anchors(ready);
  auto clock = std::make_shared<ManualClock>();
  AnchorAutoSave autoSave(loop.ctx.get_executor(), clock);
  std::vector<Page> pages;
  for (int p = 1; p <= 3; ++p) pages.push_back(ok(loop.run(ready->getPage(p))));
  // Polls the loop first, so detached saves started by the timer or by update have run before the
  // check.
  auto savedRawStarts = [&] {
    loop.poll();
    std::vector<std::optional<int>> out;
    for (auto& s : saved) out.push_back(s.rawStart);
    return out;
  };
  const int r1 = pages[0].rawStart, r2 = pages[1].rawStart, r3 = pages[2].rawStart;

  autoSave.update(service, pages[0]);  // the first page shown is saved at once
  EXPECT_EQ(savedRawStarts(), (std::vector<std::optional<int>>{r1}));

  clock->advance(std::chrono::milliseconds(1000));
  autoSave.update(service, pages[1]);
  clock->advance(std::chrono::milliseconds(1000));
  autoSave.update(service, pages[2]);
  EXPECT_EQ(service->current().sentenceIdx, pages[2].sentences.front().sentenceIdx);
  clock->advance(std::chrono::milliseconds(2999));
  EXPECT_EQ(savedRawStarts().size(), 1u);
  clock->advance(std::chrono::milliseconds(1));  // the end of the window: the last page of the burst
  EXPECT_EQ(savedRawStarts(), (std::vector<std::optional<int>>{r1, r3}));

  clock->advance(std::chrono::milliseconds(1000));
  autoSave.update(service, pages[1]);
  EXPECT_TRUE(autoSave.savePending());
  autoSave.onHidden();  // the unload-safe send goes out, and the throttled save stays pending
  ASSERT_EQ(beacons.size(), 1u);
  EXPECT_EQ(beacons[0].rawStart, r2);
  EXPECT_TRUE(autoSave.savePending());

  // flush runs the pending r2 save itself and returns only when no counted saves remain.
  loop.runUntil([&, done = loop.spawnVoid(autoSave.flush())] { return *done; });
  EXPECT_EQ(savedRawStarts(), (std::vector<std::optional<int>>{r1, r3, r2}));
  EXPECT_FALSE(autoSave.savePending());
  clock->advance(std::chrono::milliseconds(20'000));
  EXPECT_EQ(savedRawStarts().size(), 3u);
}

}  // namespace
}  // namespace orlavin::layout
