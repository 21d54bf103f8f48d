/*
 * Exercises the page layout engine against BudgetProbe, whose page holds a fixed budget of units,
 * each sentence costing its length (and, with a second constructor argument, an extra cost per
 * paragraph). Sentences come from shapes built by the `marked` and `cached` helpers. The tests
 * check that the page-boundary walk closes pages on overflow, headings and oversized sentences,
 * and that the batched walk gives the same pages as the walk sentence by sentence. Further tests
 * cover the paragraph-classification steps, what paginate emits, commits and logs, cancellation
 * and probe failure, page-number-only repagination, chapter-break collection, and a full book from
 * the corpus directory.
 */
#include "core/layout/page_layout.h"

#include <gtest/gtest.h>

#include "core/layout/budget_probe.h"
#include "core/layout/chapter_breaks.h"
#include "core/layout/layout_test_support.h"
#include "core/store/run_blocking.h"
#include "core/store/store_test_support.h"
#include "core/text/text_chars.h"
#include "core/text/toc_detector.h"

#include <fstream>
#include <sstream>

namespace orlavin::layout {
namespace {

using testing::marked;
using testing::SentenceShape;
using testing::units;

// A body sentence of n units in the given paragraph; `heading` builds one of n 'H' units with the
// chapter-heading flag set, which makes the walk open a page before it.
SentenceShape len(int n, int paragraph = 0) { return SentenceShape{units(n), paragraph}; }
SentenceShape heading(int n, int paragraph = 0) { return SentenceShape{units(n, u'H'), paragraph, true}; }

// Runs the boundary walk with a token that is never stopped and returns the page ranges in
// emission order; `must` fails the test if the walk returns an error.
std::vector<PageRange> ranges(const std::vector<SentenceShape>& shapes, BudgetProbe& probe) {
  auto sentences = marked(shapes);
  std::vector<PageRange> out;
  PageRangeSink sink = [&](PageRange r) { out.push_back(r); };
  auto op = streamPageBoundaries(sentences, probe, std::stop_token{}, std::move(sink));
  orlavin::testing::must(runBlocking(std::move(op)));
  return out;
}

// One table row: the shapes laid out, the page ranges expected, and how many measurements the
// probe must have taken, which shows that headings opening a page are not measured and that
// seeding a probe costs no measurement.
struct BoundaryCase {
  const char* name;
  std::vector<SentenceShape> sentences;
  std::vector<PageRange> pages;
  int measurements;
};

// Worked case "a heading seeds the probe": 3 is measured and fits; heading(8) at position 1 closes
// {0,1} unmeasured and seeds the probe with 8; the next 3 makes 11 > 10 and closes {1,2}; the end
// closes {2,3}. That gives two measurements in all.
TEST(PageLayout, PageBoundariesFollowFitHeadingsAndOversizedSentences) {
  // Page budget 10 units; a sentence of n units costs n.
  const std::vector<BoundaryCase> cases = {
      {"empty book", {}, {}, 0},
      {"all fit", {len(3), len(3), len(3)}, {{0, 3}}, 3},
      {"overflow opens the next page", {len(4), len(4), len(4)}, {{0, 2}, {2, 3}}, 3},
      {"exact fit fits", {len(5), len(5), len(5)}, {{0, 2}, {2, 3}}, 3},
      {"oversized sentence after others is alone", {len(3), len(20), len(3)}, {{0, 1}, {1, 2}, {2, 3}}, 3},
      {"oversized first sentence is alone", {len(20), len(3)}, {{0, 1}, {1, 2}}, 2},
      {"heading first in the book adds no break", {heading(3), len(3)}, {{0, 2}}, 2},
      {"heading opens a page without being measured", {len(3), heading(3), len(3)}, {{0, 1}, {1, 3}}, 2},
      {"two headings in a row", {len(3), heading(3), heading(3), len(3)}, {{0, 1}, {1, 2}, {2, 4}}, 2},
      {"overflowed sentence followed by a heading stays alone",
       {len(6), len(6), heading(3), len(3)},
       {{0, 1}, {1, 2}, {2, 4}},
       3},
      {"a heading seeds the probe", {len(3), heading(8), len(3)}, {{0, 1}, {1, 2}, {2, 3}}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BudgetProbe probe(10);
    EXPECT_EQ(ranges(c.sentences, probe), c.pages);
    EXPECT_EQ(probe.measurements(), c.measurements);
    // clear runs once at the end of every uncancelled walk, even for the empty book, where the
    // first reach reports no sentence and the loop breaks at once.
    EXPECT_EQ(probe.clears(), 1);
  }
}

// A budget probe that asks for its candidates in batches of `batch`.
class BatchedBudgetProbe final : public StreamingProbe {
 public:
  // Wraps a budget probe so that page sizes match the reference walk, while the walk sees a
  // batching probe.
  BatchedBudgetProbe(int budget, int paragraphCost, int batch) : inner_(budget, paragraphCost), batch_(batch) {}
  asio::awaitable<Result<bool>> appendAndCheck(ProbeSentence sentence) override {
    auto op = inner_.appendAndCheck(std::move(sentence));
    co_return co_await std::move(op);
  }
  // Counts each batch request and checks that batchSize never hands over more candidates than
  // preferredBatch allows; the fitting itself is left to the base class implementation.
  asio::awaitable<Result<int>> appendWhileFits(std::vector<ProbeSentence> candidates) override {
    ++batches_;
    EXPECT_LE(static_cast<int>(candidates.size()), batch_);
    auto op = StreamingProbe::appendWhileFits(std::move(candidates));
    co_return co_await std::move(op);
  }
  // Any value above 1 sends walkPages to walkPagesInBatches; every batch size tried below is at
  // least 2.
  int preferredBatch() const override { return batch_; }
  void reset(std::vector<ProbeSentence> seed) override { inner_.reset(std::move(seed)); }
  void clear() override { inner_.clear(); }
  int batches() const { return batches_; }

 private:
  BudgetProbe inner_;
  int batch_;
  int batches_ = 0;
};

// Each book is compared page by page with the walk of a plain BudgetProbe of the same budget and
// paragraph cost, which is the reference.
TEST(PageLayout, BatchedMeasuringGivesTheSamePagesAsSentenceBySentence) {
  // Books of short and long sentences, several to a paragraph, headings (some in a row, some
  // first on a page), sentences taller than a page, and blank ones.
  std::vector<std::vector<SentenceShape>> books;
  for (unsigned seed = 1; seed <= 12; ++seed) {
    std::vector<SentenceShape> book;
    // A linear congruential sequence seeded per book, so every run builds the same twelve books.
    unsigned x = seed * 2654435761u;
    int paragraph = 0;
    for (int i = 0; i < 400; ++i) {
      x = x * 1103515245u + 12345u;
      // r is in 0..99: below 30 a new paragraph starts; below 4 a heading of 1 to 12 units in a
      // paragraph of its own; 4–5 a 120-unit sentence, taller than the 100-unit page; 6–7 a blank
      // sentence; otherwise 1 to 40 units.
      const unsigned r = (x >> 8) % 100;
      if (r < 30) ++paragraph;
      if (r < 4) book.push_back(heading(1 + static_cast<int>(x >> 20) % 12, ++paragraph));
      else if (r < 6) book.push_back(len(120, paragraph));
      else if (r < 8) book.push_back(len(0, paragraph));
      else book.push_back(len(1 + static_cast<int>(x >> 16) % 40, paragraph));
    }
    books.push_back(std::move(book));
  }
  for (std::size_t b = 0; b < books.size(); ++b) {
    SCOPED_TRACE("book " + std::to_string(b));
    BudgetProbe single(100, 7);
    const auto expected = ranges(books[b], single);
    // More than ten pages, so that batches cross many page boundaries.
    ASSERT_GT(expected.size(), 10u);
    // Batch 2 and 5 force many small requests per page; 64 and 256 let batchSize's page-and-a-half
    // estimate set the size.
    for (int batch : {2, 5, 64, 256}) {
      SCOPED_TRACE("batch " + std::to_string(batch));
      BatchedBudgetProbe probe(100, 7, batch);
      auto sentences = marked(books[b]);
      std::vector<PageRange> out;
      auto op = streamPageBoundaries(sentences, probe, std::stop_token{}, [&](PageRange r) { out.push_back(r); });
      orlavin::testing::must(runBlocking(std::move(op)));
      EXPECT_EQ(out, expected);
      // Batches big enough for a page cost one or two requests a page.
      if (batch >= 64) {
        EXPECT_LE(probe.batches(), 2 * static_cast<int>(expected.size()));
      }
    }
  }
}

// For every split of each page into a base and candidates, the steps applied one by one to the
// base's classification must rebuild the classification of every longer prefix.
TEST(PageLayout, ParagraphStepsRebuildEveryPrefixOfTheCandidatePage) {
  auto s = [](int paragraph, std::u16string text) { return ProbeSentence{paragraph, std::move(text)}; };
  // Page texts: headings that stop being headings as their paragraph grows, blank groups
  // between paragraphs, drop caps after headings, a blank group that later gains text.
  const std::vector<std::vector<ProbeSentence>> pages = {
      {s(0, u"CHAPTER I."), s(0, u" Down the Rabbit-Hole "), s(1, u"Alice was beginning. "), s(1, u"So she was.")},
      {s(0, u"Some text. "), s(1, u"\n"), s(2, u"Chapter 2"), s(3, u"  "), s(4, u"After the heading. "),
       s(4, u"More."), s(5, u"Part IV"), s(5, u""), s(6, u" "), s(6, u"Late text.")},
      {s(7, u""), s(7, u"x"), s(8, u"CHAPTER XII. "), s(8, u"Alice's Evidence and a very long title that is no "
                                                      u"heading any more once it grows this long")},
  };
  for (std::size_t p = 0; p < pages.size(); ++p) {
    const auto& page = pages[p];
    for (std::size_t split = 0; split <= page.size(); ++split) {
      SCOPED_TRACE("page " + std::to_string(p) + " base " + std::to_string(split));
      std::span<const ProbeSentence> all(page);
      auto classify = [&](std::size_t count) {
        return text::buildClassifiedParagraphs(all.first(count));
      };
      // One step per candidate: `keep` is how many paragraphs of the previous result survive, and
      // `add` lists those that follow them.
      auto steps = classifiedParagraphSteps(all.first(split), all.subspan(split));
      ASSERT_EQ(steps.size(), page.size() - split);
      auto drawn = classify(split);
      for (std::size_t k = 0; k < steps.size(); ++k) {
        // A step only truncates and appends, so it can never keep more paragraphs than are drawn.
        ASSERT_LE(steps[k].keep, static_cast<int>(drawn.size()));
        drawn.resize(static_cast<std::size_t>(steps[k].keep));
        for (const auto& a : steps[k].add) drawn.push_back(a);
        const auto expected = classify(split + k + 1);
        ASSERT_EQ(drawn.size(), expected.size()) << "step " << k;
        for (std::size_t i = 0; i < expected.size(); ++i) {
          EXPECT_EQ(drawn[i].display, expected[i].display) << "step " << k << " paragraph " << i;
          EXPECT_EQ(drawn[i].type, expected[i].type) << "step " << k << " paragraph " << i;
          EXPECT_EQ(drawn[i].pageDisplayStart, expected[i].pageDisplayStart) << "step " << k << " paragraph " << i;
          EXPECT_EQ(drawn[i].prevIsHeading, expected[i].prevIsHeading) << "step " << k << " paragraph " << i;
        }
      }
    }
  }
}

// With a budget of 10, each 10-unit sentence fits exactly alone, and the next one overflows, so 45
// sentences make 45 one-sentence pages: sentence i is on page i+1.
TEST(PageLayout, PaginateNumbersSentencesCommitsPagesAndLogsSomePages) {
  orlavin::testing::LogCapture logs;
  std::vector<SentenceShape> shapes;
  for (int i = 0; i < 45; ++i) shapes.push_back(len(10));
  auto sentences = marked(shapes);
  const std::string hash = "abc";
  std::vector<text::CachedSentence> emitted;
  std::vector<std::pair<int, int>> commits;
  BudgetProbe probe(10);
  text::SentenceFeed feed(sentences);
  text::PageLayoutRequest request{feed, hash, std::stop_token{},
                                  [&](text::CachedSentence s) { emitted.push_back(std::move(s)); },
                                  [&](int page, int last) {
                                    // Every sentence of the page arrives before its commit.
                                    EXPECT_EQ(emitted.back().sentenceIdx, last);
                                    commits.emplace_back(page, last);
                                  }};
  auto op = paginate(std::move(request), probe);
  orlavin::testing::must(runBlocking(std::move(op)));

  ASSERT_EQ(emitted.size(), 45u);
  for (int i = 0; i < 45; ++i) {
    EXPECT_EQ(emitted[static_cast<std::size_t>(i)].sentenceIdx, i);
    EXPECT_EQ(emitted[static_cast<std::size_t>(i)].pageNumber, i + 1);
    EXPECT_EQ(emitted[static_cast<std::size_t>(i)].contentHash, "abc");
    // The raw offsets from `marked` pass through paginate unchanged.
    EXPECT_EQ(emitted[static_cast<std::size_t>(i)].rawStart, i * 10);
  }
  ASSERT_EQ(commits.size(), 45u);
  EXPECT_EQ(commits[44], std::make_pair(45, 44));
  // logsPage keeps pages 1–3 and every twentieth, so 20 and 40 of the 45; the JSON keys print in
  // sorted order.
  EXPECT_EQ(logs.matching("[paginate] page committed"),
            (std::vector<std::string>{
                R"([paginate] page committed {"pageNumber":1,"sentenceCount":1,"startSentence":0})",
                R"([paginate] page committed {"pageNumber":2,"sentenceCount":1,"startSentence":1})",
                R"([paginate] page committed {"pageNumber":3,"sentenceCount":1,"startSentence":2})",
                R"([paginate] page committed {"pageNumber":20,"sentenceCount":1,"startSentence":19})",
                R"([paginate] page committed {"pageNumber":40,"sentenceCount":1,"startSentence":39})"}));
  EXPECT_EQ(logs.matching("[paginate] done"), std::vector<std::string>{R"([paginate] done {"pageCount":45})"});
}

TEST(PageLayout, CancellationMidRunEmitsNothingMoreAndNeverCompletes) {
  orlavin::testing::LogCapture logs;
  std::vector<SentenceShape> shapes;
  for (int i = 0; i < 10; ++i) shapes.push_back(len(6));
  auto sentences = marked(shapes);
  auto stored = testing::cached(shapes, std::vector<int>(10, 1));
  const std::string hash = "abc";

  // Both entry points share walkPages and the same stop checks, so one expectation serves both.
  for (bool repaginating : {false, true}) {
    SCOPED_TRACE(repaginating ? "repaginate" : "paginate");
    std::stop_source stop;
    BudgetProbe probe(10);
    // The third measurement is answered after the stop was requested.
    probe.beforeMeasure([&](int n) {
      if (n == 3) stop.request_stop();
      return success();
    });
    std::vector<int> emitted;
    bool completed = false;
    if (repaginating) {
      RepaginateArgs args{stored, probe, stop.get_token(),
                          [&](text::CachedSentence s) { emitted.push_back(s.sentenceIdx); },
                          [&](int) -> asio::awaitable<Result<void>> {
                            completed = true;
                            co_return success();
                          }};
      auto op = repaginate(std::move(args));
      orlavin::testing::must(runBlocking(std::move(op)));
    } else {
      text::SentenceFeed feed(sentences);
      text::PageLayoutRequest request{feed, hash, stop.get_token(),
                                      [&](text::CachedSentence s) { emitted.push_back(s.sentenceIdx); },
                                      [&](int, int) {}};
      auto op = paginate(std::move(request), probe);
      orlavin::testing::must(runBlocking(std::move(op)));
    }
    // Sentence 0 closed with the second measurement; the page closed by the third is dropped.
    EXPECT_EQ(emitted, std::vector<int>{0});
    EXPECT_FALSE(completed);
    EXPECT_EQ(probe.measurements(), 3);
    EXPECT_EQ(probe.clears(), 0);  // a cancelled run leaves the probe as it was
  }
  EXPECT_TRUE(logs.matching("[paginate] done").empty());
  EXPECT_TRUE(logs.matching("[repaginate] done").empty());
}

// The second measurement fails; paginate must hand back that error as it is, rather than success
// or a partial result.
TEST(PageLayout, ProbeFailureFailsTheRun) {
  auto sentences = marked({len(3), len(3), len(3)});
  const std::string hash = "abc";
  BudgetProbe probe(10);
  probe.beforeMeasure([](int n) { return n == 2 ? Result<void>(Error::of("measuring worker died: unknown")) : success(); });
  text::SentenceFeed feed(sentences);
  // An empty onPageCommitted is allowed, since paginate calls it only when set.
  text::PageLayoutRequest request{feed, hash, std::stop_token{}, [](text::CachedSentence) {}, {}};
  auto op = paginate(std::move(request), probe);
  Result<void> result = runBlocking(std::move(op));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "measuring worker died: unknown");
}

TEST(PageLayout, RepaginateReplacesOnlyPageNumbers) {
  orlavin::testing::LogCapture logs;
  // Every stored sentence starts on page 1 with hash "h"; sentence 2's altered displayToRaw checks
  // that fields other than pageNumber pass through untouched.
  auto stored = testing::cached({len(4), len(4, 1), len(4, 1), heading(2, 2), len(2, 2)}, {1, 1, 1, 1, 1}, "h");
  stored[2].displayToRaw = {0, 1, 2, 2};
  std::vector<text::CachedSentence> out;
  int total = -1;
  BudgetProbe probe(10);
  RepaginateArgs args{stored, probe, std::stop_token{}, [&](text::CachedSentence s) { out.push_back(std::move(s)); },
                      [&](int pages) -> asio::awaitable<Result<void>> {
                        total = pages;
                        co_return success();
                      }};
  auto op = repaginate(std::move(args));
  orlavin::testing::must(runBlocking(std::move(op)));
  // Trace with budget 10: 4 and 4 fit and the third 4 overflows, closing {0,2}; the heading at 3
  // closes {2,3} and seeds the probe with 2; the last 2 fits, and {3,5} closes at the end, which
  // gives pages 1,1,2,3,3.
  EXPECT_EQ(total, 3);
  ASSERT_EQ(out.size(), stored.size());
  const std::vector<int> pages = {1, 1, 2, 3, 3};
  for (std::size_t i = 0; i < out.size(); ++i) {
    text::CachedSentence expected = stored[i];
    expected.pageNumber = pages[i];
    EXPECT_EQ(out[i].pageNumber, expected.pageNumber);
    EXPECT_EQ(out[i].sentenceIdx, expected.sentenceIdx);
    EXPECT_EQ(out[i].displayToRaw, expected.displayToRaw);
    EXPECT_EQ(out[i].rawStart, expected.rawStart);
    EXPECT_EQ(out[i].contentHash, "h");
  }
  EXPECT_EQ(logs.matching("[repaginate] done"), std::vector<std::string>{R"([repaginate] done {"pageCount":3})"});

  // Nothing to lay out: a total of 0, and the probe is never asked.
  std::vector<text::CachedSentence> none;
  BudgetProbe untouched(10);
  int emptyTotal = -1;
  RepaginateArgs empty{none, untouched, std::stop_token{}, [](text::CachedSentence) {},
                       [&](int pages) -> asio::awaitable<Result<void>> {
                         emptyTotal = pages;
                         co_return success();
                       }};
  auto emptyOp = repaginate(std::move(empty));
  orlavin::testing::must(runBlocking(std::move(emptyOp)));
  EXPECT_EQ(emptyTotal, 0);
  // An empty list returns before the walk, so the probe is not even cleared.
  EXPECT_EQ(untouched.measurements() + untouched.resets() + untouched.clears(), 0);
}

// As the cases show, chapterBreaksOf ignores the order of entries and gives one break for
// duplicate indices; an empty contents list gives no break.
TEST(ChapterBreaks, CloseAndInvalidBreaksCollapse) {
  struct Case {
    std::vector<int> indices;
    std::vector<int> breaks;
  };
  const std::vector<Case> cases = {
      {{3, 7, 9, 20}, {7, 20}},
      {{20, 9, 3, 7}, {7, 20}},
      {{0, 5}, {5}},
      {{0, -2, 4}, {}},
      {{7, 7, 12}, {7, 12}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    std::vector<text::TocEntry> toc;
    for (int i : c.indices) toc.push_back(text::TocEntry{"t", 1, i});
    EXPECT_EQ(chapterBreaksOf(toc), c.breaks);
  }
  // Without contents entries, collectChapterBreaks finds no break in plain text.
  EXPECT_TRUE(collectChapterBreaks(u"One. Two. Three.", {}).empty());
}

// ORLAVIN_CORPUS_DIR comes from the build; the size check catches a missing or truncated file
// before the layout is judged.
TEST(PageLayout, PrintedContentsListTakesAFewPagesAndEveryChapterOpensOne) {
  std::ifstream in(std::string(ORLAVIN_CORPUS_DIR) + "/en-moby-dick-gutenberg.txt", std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  const std::u16string raw = text::fromUtf8(bytes.str());
  ASSERT_GT(raw.size(), 1'000'000u);
  // As the reader opens it: contents detected at import, breaks from them, then the marks.
  const std::vector<int> breaks = collectChapterBreaks(raw, text::resolveToc(raw, std::nullopt, "eng"));
  auto sentences = text::sentencesFromRawAs<text::ChapterMarkedSentence>(raw);
  text::classifyInPlace(raw, sentences);
  text::markChapterHeadingsInPlace(sentences, breaks);

  // About a 600 × 670 px page of 18 px text: 1,300 characters, a paragraph costing a line.
  BudgetProbe probe(1300, 70);
  std::vector<PageRange> pages;
  auto op = streamPageBoundaries(sentences, probe, std::stop_token{}, [&](PageRange r) { pages.push_back(r); });
  orlavin::testing::must(runBlocking(std::move(op)));

  // "CHAPTER 1. " begins twice: in the printed contents list, then where the book begins;
  // the front matter (etymology, extracts) lies between them.
  int listStart = -1;
  int bodyStart = -1;
  // The first sentence starting "CHAPTER 1. " is the contents list and the second is the start of
  // the body; the loop stops once it has both.
  for (std::size_t i = 0; i < sentences.size() && bodyStart < 0; ++i) {
    if (!sentences[i].displayText.starts_with(u"CHAPTER 1. ")) continue;
    (listStart < 0 ? listStart : bodyStart) = static_cast<int>(i);
  }
  ASSERT_GT(bodyStart, listStart);
  int listEnd = listStart;
  for (int i = listStart; i < bodyStart; ++i)
    if (sentences[static_cast<std::size_t>(i)].displayText.starts_with(u"CHAPTER ")) listEnd = i;
  // 1-based page of a sentence by linear scan; 0 when no range holds it.
  auto pageOf = [&](int sentence) {
    for (std::size_t p = 0; p < pages.size(); ++p)
      if (pages[p].start <= sentence && sentence < pages[p].end) return static_cast<int>(p) + 1;
    return 0;
  };
  // Counts the pages in the body whose first sentence starts a chapter; the expected 135 means
  // that each chapter heading opened a page.
  int chapterPages = 0;
  for (const PageRange& page : pages)
    if (page.start >= bodyStart && sentences[static_cast<std::size_t>(page.start)].displayText.starts_with(u"CHAPTER "))
      ++chapterPages;
  // 136 lines of contents on a dozen pages, not one page per line; every chapter of the
  // book still opens a page.
  EXPECT_LE(pageOf(listEnd) - pageOf(listStart) + 1, 15);
  // The body's first chapter must be the first sentence of its page, and not follow the front
  // matter on the same page.
  EXPECT_EQ(pages[static_cast<std::size_t>(pageOf(bodyStart)) - 1].start, bodyStart);
  EXPECT_EQ(chapterPages, 135);
}

}  // namespace
}  // namespace orlavin::layout
