/*
 * Runs compileSentences to completion on a private io_context with a fixed-size page layout,
 * recording every appended sentence, progress report and completion call and the final result. The
 * tests check numbering, paging, chapter marks, progress order, three kinds of cancellation,
 * agreement with the whole-list path, and that layout errors pass through. The last two tests call
 * runEnrichmentStages directly and check the messages it posts.
 */
#include "core/text/sentence_compiler.h"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <optional>

#include "core/text/enrichment_worker.h"
#include "core/text/text_chars.h"

namespace orlavin::text {
namespace {

// A layout stage whose probe fits a fixed number of sentences on every page. It reads the
// feed as the real layout does: one sentence at a time, waiting for those not yet cleaned.
PageLayoutStage fixedPages(int perPage) {
  // Pages hold perPage sentences each, numbered from 1; the last page may be shorter.
  return [perPage](PageLayoutRequest req) -> asio::awaitable<Result<void>> {
    auto executor = co_await asio::this_coro::executor;
    int page = 0;
    for (int start = 0;; start += perPage) {
      int end = start;
      while (end < start + perPage) {
        // Waits until sentence end can be read; a false answer ends the page, and on an empty page
        // it ends the layout.
        auto reach = req.sentences.reach(static_cast<std::size_t>(end));
        Result<bool> held = co_await std::move(reach);
        if (!held) co_return held.takeError();
        if (!held.value()) break;
        ++end;
      }
      if (end == start) break;
      ++page;
      for (int i = start; i < end; ++i) {
        // The stop is checked before each emit, so only sentences emitted before it reach
        // appendSentence.
        if (req.stop.stop_requested()) co_return success();
        CachedSentence c;
        static_cast<ChapterMarkedSentence&>(c) = req.sentences[static_cast<std::size_t>(i)];
        c.contentHash = req.contentHash;
        c.sentenceIdx = i;
        c.pageNumber = page;
        req.emit(std::move(c));
      }
      // Called after the page's last emit, with that sentence's index.
      req.onPageCommitted(page, end - 1);
      auto yield = asio::post(executor, asio::use_awaitable);  // other work runs between pages
      co_await std::move(yield);
    }
    co_return success();
  };
}

// Begins with "Title page.\n\n", then adds paragraphs of two sentences, each ended by a Windows
// paragraph break. A heading "CHAPTER A", "CHAPTER B" and so on goes before every 50th paragraph,
// so 300 paragraphs give six headings.
std::u16string bookText(int paragraphs) {
  std::u16string text = u"Title page.\n\n";
  for (int i = 0; i < paragraphs; ++i) {
    if (i % 50 == 0) text += u"CHAPTER " + std::u16string(1, static_cast<char16_t>(u'A' + i / 50)) + u"\n\n";
    text += u"The first sentence of this paragraph. The second one ends it.\r\n\r\n";
  }
  return text;
}

struct Compiled {
  std::vector<CachedSentence> appended;
  std::vector<CompileProgress> progress;
  std::vector<int> completed;
  std::optional<Result<void>> result;
};

// Wraps the caller's onProgress so a test can both record progress and react to it.
Compiled compile(CompileArgs args) {
  Compiled run;
  args.appendSentence = [&](CachedSentence s) { run.appended.push_back(std::move(s)); };
  args.onProgress = [&, user = args.onProgress](const CompileProgress& p) {
    run.progress.push_back(p);
    if (user) user(p);
  };
  args.notifyComplete = [&](int pages) -> asio::awaitable<void> {
    run.completed.push_back(pages);
    co_return;
  };
  asio::io_context io;
  // An exception from the coroutine is rethrown out of io.run; otherwise the result is stored.
  // io.run returns once no work is left.
  asio::co_spawn(io, compileSentences(std::move(args)), [&](std::exception_ptr e, Result<void> r) {
    if (e) std::rethrow_exception(e);
    run.result = std::move(r);
  });
  io.run();
  return run;
}

TEST(SentenceCompiler, CompilesLaysOutAndCompletesOnce) {
  CompileArgs args;
  args.rawContent = bookText(300);
  args.contentHash = "hash-1";
  args.tocBreakIndices = {3};
  args.layout = fixedPages(7);
  Compiled run = compile(std::move(args));
  ASSERT_TRUE(run.result && run.result->ok());
  const int n = static_cast<int>(run.appended.size());
  ASSERT_GE(n, 600);
  for (int i = 0; i < n; ++i) {
    const CachedSentence& s = run.appended[static_cast<std::size_t>(i)];
    EXPECT_EQ(s.sentenceIdx, i);
    // Seven per page: sentence 6 lands on page 1 and sentence 7 on page 2.
    EXPECT_EQ(s.pageNumber, i / 7 + 1);
    EXPECT_EQ(s.contentHash, "hash-1");
  }
  // Exactly one completion call carrying ceil(n / 7); for n = 601 that is 607 / 7 = 86.
  EXPECT_EQ(run.completed, std::vector<int>{(n + 6) / 7});
  // Index 3 is listed in tocBreakIndices.
  EXPECT_TRUE(run.appended[3].isChapterHeading);  // a break index
  EXPECT_FALSE(run.appended[0].isChapterHeading);
  int headings = 0;
  for (const auto& s : run.appended) headings += s.isChapterHeading && s.displayText.starts_with(u"CHAPTER") ? 1 : 0;
  EXPECT_EQ(headings, 5);  // "CHAPTER A" is sentence 2: too close to the start to open a page
  // Windows paragraph breaks gave paragraphs.
  EXPECT_GT(run.appended.back().paragraphIdx, 300);
}

TEST(SentenceCompiler, ProgressNeverGoesBackwards) {
  CompileArgs args;
  args.rawContent = bookText(300);
  args.layout = fixedPages(10);
  Compiled run = compile(std::move(args));
  ASSERT_TRUE(run.result && run.result->ok());
  ASSERT_FALSE(run.progress.empty());
  // Percentages never decrease across stages, and each one stays inside its stage's weight range.
  for (std::size_t i = 1; i < run.progress.size(); ++i) EXPECT_GE(run.progress[i].percent, run.progress[i - 1].percent);
  bool classifyTicks = false;
  for (const auto& p : run.progress) {
    StageWeights w = stageWeights(p.stage);
    EXPECT_GE(p.percent, w.from);
    EXPECT_LE(p.percent, w.to);
    // Set only by a Classify report strictly between the start and the end of that stage.
    classifyTicks |= p.stage == CompileStage::Classify && p.done > 0 && p.done < p.total;
  }
  EXPECT_TRUE(classifyTicks);
  EXPECT_EQ(run.progress.front().percent, 0);
  EXPECT_EQ(run.progress.back(), pipelineComplete());
}

TEST(SentenceCompiler, CancelDuringLayoutStoresNothing) {
  std::stop_source stop;
  int stoppedAfter = -1;
  CompileArgs args;
  args.rawContent = bookText(100);
  args.signal = stop.get_token();
  args.layout = fixedPages(5);
  args.onProgress = [&](const CompileProgress& p) {
    // Stops on the first layout report, which arrives only once the feed is complete, and keeps
    // its done value.
    if (p.stage == CompileStage::Paginate && stoppedAfter < 0) {
      stoppedAfter = p.done;
      stop.request_stop();
    }
  };
  Compiled run = compile(std::move(args));
  ASSERT_TRUE(run.result && run.result->ok());
  ASSERT_GE(stoppedAfter, 0);
  EXPECT_TRUE(run.completed.empty());
  // Only the sentences up to the reported one were stored; the stop blocks both later emits and
  // appendSentence.
  EXPECT_EQ(run.appended.size(), static_cast<std::size_t>(stoppedAfter + 1));  // nothing after the stop
  EXPECT_NE(run.progress.back().percent, 100);
}

TEST(SentenceCompiler, LayoutStartsBeforeCleaningEndsAndMatchesTheWholeList) {
  // Long enough for several batches; headings, Windows paragraph breaks and blank runs
  // fall on both sides of batch cuts.
  std::u16string text = u"Contents\r\n\r\n";
  // Forty short chapter lines before the book put headings and Windows breaks on both sides of
  // batch cuts.
  for (int i = 1; i <= 40; ++i) text += u"CHAPTER " + fromUtf8(std::to_string(i)) + u". A title.\r\n\r\n";
  text += bookText(2000);
  // Reference result from the whole-list path: segmentation, classification and chapter marking,
  // all in place.
  std::vector<ChapterMarkedSentence> whole = sentencesFromRawAs<ChapterMarkedSentence>(text);
  classifyInPlace(text, whole);
  markChapterHeadingsInPlace(whole, std::vector<int>{7});

  int laidOutBeforeAllCleaned = 0;
  CompileArgs args;
  args.rawContent = text;
  args.tocBreakIndices = {7};
  auto pages = fixedPages(9);
  args.layout = [&](PageLayoutRequest req) {
    // Counts pages committed while the feed was still incomplete, then forwards to the original
    // callback.
    req.onPageCommitted = [&, inner = req.onPageCommitted, feed = &req.sentences](int page, int last) {
      if (!feed->complete()) ++laidOutBeforeAllCleaned;
      inner(page, last);
    };
    return pages(std::move(req));
  };
  Compiled run = compile(std::move(args));
  ASSERT_TRUE(run.result && run.result->ok());
  EXPECT_GT(laidOutBeforeAllCleaned, 0);
  // Batched delivery must match the whole-list path record for record and field by field.
  ASSERT_EQ(run.appended.size(), whole.size());
  for (std::size_t i = 0; i < whole.size(); ++i) {
    SCOPED_TRACE(i);
    const ChapterMarkedSentence& got = run.appended[i];
    ASSERT_EQ(got.displayText, whole[i].displayText);
    ASSERT_EQ(got.displayToRaw, whole[i].displayToRaw);
    ASSERT_EQ(got.rawStart, whole[i].rawStart);
    ASSERT_EQ(got.displayStart, whole[i].displayStart);
    ASSERT_EQ(got.paragraphIdx, whole[i].paragraphIdx);
    ASSERT_EQ(got.isChapterHeading, whole[i].isChapterHeading);
  }
}

TEST(SentenceCompiler, CancelDuringEnrichmentFailsAsAborted) {
  std::stop_source stop;
  CompileArgs args;
  args.rawContent = bookText(3000);
  args.signal = stop.get_token();
  args.layout = fixedPages(5);
  // Stops on the very first progress report, while the worker is still cleaning the 3000-paragraph
  // book.
  args.onProgress = [&](const CompileProgress&) { stop.request_stop(); };
  Compiled run = compile(std::move(args));
  ASSERT_TRUE(run.result);
  ASSERT_FALSE(run.result->ok());
  EXPECT_EQ(run.result->error().message, "[enrichmentClient] aborted");
  EXPECT_TRUE(run.appended.empty());
  EXPECT_TRUE(run.completed.empty());
}

TEST(SentenceCompiler, CancelBeforeEnrichmentReturnsQuietly) {
  std::stop_source stop;
  bool laidOut = false;
  CompileArgs args;
  args.rawContent = bookText(10);
  args.signal = stop.get_token();
  // fontsReady is awaited first, so a stop requested inside it ends the compilation before the
  // worker or the layout starts.
  args.fontsReady = [&]() -> asio::awaitable<void> {
    stop.request_stop();
    co_return;
  };
  args.layout = [&](PageLayoutRequest) -> asio::awaitable<Result<void>> {
    laidOut = true;
    co_return success();
  };
  Compiled run = compile(std::move(args));
  ASSERT_TRUE(run.result && run.result->ok());
  EXPECT_FALSE(laidOut);
  // There is no progress at all, because no stage reporter was ever called.
  EXPECT_TRUE(run.progress.empty());
}

TEST(SentenceCompiler, LayoutFailureFailsTheCompilation) {
  CompileArgs args;
  args.rawContent = bookText(3);
  // A layout error is returned as it is and prevents the completion call.
  args.layout = [](PageLayoutRequest) -> asio::awaitable<Result<void>> { co_return Error::of("probe failed"); };
  Compiled run = compile(std::move(args));
  ASSERT_TRUE(run.result && !run.result->ok());
  EXPECT_EQ(run.result->error().message, "probe failed");
  EXPECT_TRUE(run.completed.empty());
}

TEST(EnrichmentWorker, PostsStagesInOrderThenDone) {
  std::vector<EnrichmentMessage> messages;
  // u"Hello.\n\nWorld" is 13 raw units and 3 sentences, the last one in paragraph 1.
  runEnrichmentStages(EnrichmentInit{u"Hello.\n\nWorld", {}}, {}, [&](EnrichmentMessage m) { messages.push_back(std::move(m)); });
  ASSERT_EQ(messages.size(), 7u);
  auto is = [&](std::size_t i, CompileStage stage, int done, int total) {
    return messages[i].kind == EnrichmentMessage::Kind::Progress && messages[i].stage == stage && messages[i].done == done &&
           messages[i].total == total;
  };
  EXPECT_TRUE(is(0, CompileStage::Sanitize, 0, 1));
  ASSERT_EQ(messages[1].kind, EnrichmentMessage::Kind::Batch);
  EXPECT_EQ(messages[1].sentences.size(), 3u);
  EXPECT_EQ(messages[1].sentences[2].paragraphIdx, 1);
  EXPECT_TRUE(is(2, CompileStage::Classify, 13, 13));  // raw units cleaned so far
  EXPECT_TRUE(is(3, CompileStage::Classify, 3, 3));
  EXPECT_TRUE(is(4, CompileStage::Mark, 0, 1));
  EXPECT_TRUE(is(5, CompileStage::Mark, 1, 1));
  EXPECT_EQ(messages[6].kind, EnrichmentMessage::Kind::Done);
}

TEST(EnrichmentWorker, StoppedWorkerSendsNoAnswer) {
  std::stop_source stop;
  stop.request_stop();
  std::vector<EnrichmentMessage> messages;
  std::u16string text;
  for (int i = 0; i < 2000; ++i) text += u"A sentence. ";
  runEnrichmentStages(EnrichmentInit{text, {}}, stop.get_token(), [&](EnrichmentMessage m) { messages.push_back(std::move(m)); });
  // A worker stopped beforehand may post other messages, but never Done.
  for (const auto& m : messages) EXPECT_NE(m.kind, EnrichmentMessage::Kind::Done);
}

}  // namespace
}  // namespace orlavin::text
