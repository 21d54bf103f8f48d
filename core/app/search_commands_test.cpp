/*
 * Checks that search results are paged by the stored layout, not by the sentences the index was
 * built from, and that readiness follows the service's hooks. The stored sentences under hash "h"
 * have one sentence per page. The attached loader returns the same five sentences two to a page,
 * so matches for "walk" must report page idx+1. Blank queries and queries for another book give
 * empty lists. Marking the index as building keeps earlier matches queryable, and detaching clears
 * the status.
 */
#include "core/app/search_commands.h"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include "core/app/command_test_support.h"
#include "core/layout/page.h"
#include "core/search/book_search_service.h"
#include "core/store/run_blocking.h"
#include "core/text/text_chars.h"

namespace orlavin {
namespace {

// Builds the five sentences under content hash "h", with raw and display offsets running on
// together and perPage sentences to a page. With perPage 2, sentences 0 to 4 land on pages 1, 1,
// 2, 2, 3.
std::vector<text::CachedSentence> sentences(int perPage) {
  const char* texts[] = {"The sea was calm.", "Nothing moved.", "They went walking.", "Night fell.", "I walk alone."};
  std::vector<text::CachedSentence> out;
  int raw = 0;
  for (int i = 0; i < 5; ++i) {
    text::CachedSentence s;
    s.contentHash = "h";
    s.sentenceIdx = i;
    s.displayText = text::fromUtf8(texts[i]);
    s.rawText = s.displayText + u" ";
    s.rawStart = raw;
    s.displayStart = raw;
    s.pageNumber = i / perPage + 1;
    // Each raw text is the display text plus one space, so the next sentence starts one past the
    // end of the previous display text.
    raw += static_cast<int>(s.rawText.size());
    out.push_back(std::move(s));
  }
  return out;
}

// The reader's search over the bridge, with the search service attached the way a
// pagination run attaches it.
class SearchCommandsTest : public ::testing::Test, public app_testing::CommandHarness {
 protected:
  // Scans the emitted events from the newest and answers the ready flag of the last
  // search.indexReady. It answers false when none has been emitted.
  bool lastReady() const {
    for (auto it = events.events.rbegin(); it != events.events.rend(); ++it) {
      if (it->first == "search.indexReady") return it->second["ready"].get<bool>();
    }
    return false;
  }
};

TEST_F(SearchCommandsTest, ResultsArePagedByTheCurrentLayoutAndReadinessIsPublished) {
  registerSearchCommands(ctx);
  // The layout on disk now has one sentence per page…
  std::vector<SentenceStore::CachedSentence> stored;
  for (const auto& s : sentences(1)) stored.push_back(layout::toStoreSentence(s));
  // Commits under the same hash the service attaches below, so the query handler reads these
  // one-per-page boundaries.
  ASSERT_TRUE(runBlocking(stores.sentenceStore->commit("h", stored, {18, 600, 800, ""}, 2, 7)).ok());
  // …while the index is built from sentences paged two to a page, as after a re-layout that
  // kept the index.
  auto hooks = search::searchHooksFor(services.search, loop.get_executor());
  hooks.attachToBook("b1", "h", "en", []() -> asio::awaitable<Result<std::vector<text::CachedSentence>>> {
    co_return sentences(2);
  });
  // Drives the loop until the index build publishes ready.
  runUntil([&] { return lastReady(); });
  EXPECT_EQ(call("search.status", nlohmann::json::object())["result"],
            (nlohmann::json{{"bookId", "b1"}, {"ready", true}}));

  auto reply = call("search.query", {{"bookId", "b1"}, {"query", "walk"}});
  ASSERT_EQ(reply["ok"], true) << reply.dump();
  const auto& results = reply["result"];
  ASSERT_EQ(results.size(), 2u);
  for (const auto& r : results) {
    const int idx = r["firstSentenceIdx"];
    // In the stored layout, sentence i is on page i+1, where the index's own pages would give
    // i/2+1. For example, sentence 4 gives page 5 rather than 3.
    EXPECT_EQ(r["firstPage"], idx + 1) << r.dump();
    EXPECT_EQ(r["pages"], nlohmann::json::array({idx + 1}));
  }
  // A query of only spaces, and a query for a book other than the attached one, each answer an
  // empty list rather than an error.
  EXPECT_EQ(call("search.query", {{"bookId", "b1"}, {"query", "  "}})["result"], nlohmann::json::array());
  EXPECT_EQ(call("search.query", {{"bookId", "other"}, {"query", "walk"}})["result"], nlohmann::json::array());

  hooks.markBuilding();
  EXPECT_FALSE(lastReady());
  // Marking the index as building publishes not-ready, yet queries still find the two matches.
  EXPECT_EQ(call("search.query", {{"bookId", "b1"}, {"query", "walk"}})["result"].size(), 2u);
  hooks.detach();
  EXPECT_EQ(call("search.status", nlohmann::json::object())["result"],
            (nlohmann::json{{"bookId", nullptr}, {"ready", false}}));
}

}  // namespace
}  // namespace orlavin
