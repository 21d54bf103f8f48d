#include "core/app/search_commands.h"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include "core/app/core.h"
#include "core/base/test_dir.h"
#include "core/layout/page.h"
#include "core/search/book_search_service.h"
#include "core/store/run_blocking.h"
#include "core/text/text_chars.h"

namespace orlavin {
namespace {

struct RecordingSink : EventSink {
  std::vector<std::pair<std::string, nlohmann::json>> events;
  void emit(std::string_view event, const nlohmann::json& data) override { events.emplace_back(event, data); }
};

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
    raw += static_cast<int>(s.rawText.size());
    out.push_back(std::move(s));
  }
  return out;
}

// The reader's search over the bridge, with the search service attached the way a
// pagination run attaches it.
class SearchCommandsTest : public ::testing::Test {
 protected:
  TestDir dir;
  asio::io_context loop;
  ServiceRegistry registry;
  bridge::Dispatcher dispatcher;
  net::NetworkThread network;
  net::HttpClient http{registry, network};
  LocalStores stores = makeLocalStores(dir.path() / "orlavin.db");
  KeyValueStore settings{dir.path() / "settings.json"};
  RecordingSink events;
  LifecycleHooks lifecycle;
  CommandContext ctx{loop, registry, dispatcher, http, stores, settings, events, lifecycle,
                     [](std::string_view key) { return std::string(key); }};

  template <class Pred>
  void runUntil(Pred done) {
    for (int i = 0; i < 2000 && !done(); ++i) {
      loop.restart();
      loop.run_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(done()) << "the loop stalled";
  }

  nlohmann::json call(std::string cmd, nlohmann::json args) {
    std::optional<nlohmann::json> reply;
    asio::co_spawn(loop, dispatcher.dispatch(cmd, args), [&](std::exception_ptr, nlohmann::json r) { reply = r; });
    runUntil([&] { return reply.has_value(); });
    return reply.value_or(nullptr);
  }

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
  ASSERT_TRUE(runBlocking(stores.sentenceStore->commit("h", stored, {18, 600, 800, ""}, 2, 7)).ok());
  // …while the index is built from sentences paged two to a page, as after a re-layout that
  // kept the index.
  auto hooks = searchHooksSource(ctx)();
  hooks.attachToBook("b1", "h", "en", []() -> asio::awaitable<Result<std::vector<text::CachedSentence>>> {
    co_return sentences(2);
  });
  runUntil([&] { return lastReady(); });
  EXPECT_EQ(call("search.status", nlohmann::json::object())["result"],
            (nlohmann::json{{"bookId", "b1"}, {"ready", true}}));

  auto reply = call("search.query", {{"bookId", "b1"}, {"query", "walk"}});
  ASSERT_EQ(reply["ok"], true) << reply.dump();
  const auto& results = reply["result"];
  ASSERT_EQ(results.size(), 2u);
  for (const auto& r : results) {
    const int idx = r["firstSentenceIdx"];
    EXPECT_EQ(r["firstPage"], idx + 1) << r.dump();
    EXPECT_EQ(r["pages"], nlohmann::json::array({idx + 1}));
  }
  EXPECT_EQ(call("search.query", {{"bookId", "b1"}, {"query", "  "}})["result"], nlohmann::json::array());
  EXPECT_EQ(call("search.query", {{"bookId", "other"}, {"query", "walk"}})["result"], nlohmann::json::array());

  hooks.markBuilding();
  EXPECT_FALSE(lastReady());
  EXPECT_EQ(call("search.query", {{"bookId", "b1"}, {"query", "walk"}})["result"].size(), 2u);
  hooks.detach();
  EXPECT_EQ(call("search.status", nlohmann::json::object())["result"],
            (nlohmann::json{{"bookId", nullptr}, {"ready", false}}));
}

}  // namespace
}  // namespace orlavin
