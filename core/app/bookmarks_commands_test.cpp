// Bookmarks end to end in the core: a book on the reference cloud service, opened and laid out
// through the reader's commands (the page-render probe answered here as the interface would),
// bookmarks added, recognised, deleted and opened through the bridge commands in one layout and
// another, with the cloud cut off and brought back where the test needs it.

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "core/api/bookmarks_api.h"
#include "core/app/core.h"
#include "core/app/core_test_support.h"
#include "core/app/cloud_reader_test.h"
#include "core/app/interface_stand_in.h"
#include "core/base/test_dir.h"
#include "core/sync/sync_test_support.h"

namespace orlavin {
namespace {

using namespace std::chrono_literals;
using app_testing::call;
using app_testing::InterfaceStandIn;
using app_testing::pageShown;
using app_testing::pageText;
using app_testing::ready;

// Three hundred paragraphs of about 75 characters: some sixty pages of 400 characters.
std::string bookText() { return app_testing::numberedParagraphs(300); }

// The raw offset of the first sentence of the page shown.
int pageRawStart(const nlohmann::json& fields) { return fields["currentPage"]["sentences"][0]["rawStart"].get<int>(); }

class BookmarksCommandsTest : public app_testing::CloudReaderTest {
 protected:
  BookmarksCommandsTest() : CloudReaderTest(bookText()) {}

  api::Bookmark cloudBookmark(int page, std::string anchorText, std::optional<int> rawStart) {
    auto created = client_.run(api::bookmarks::create(client_.client, bookId_, {page, "", std::move(anchorText), rawStart}));
    EXPECT_TRUE(created.ok());
    return created.ok() ? *created : api::Bookmark{};
  }
  std::vector<api::Bookmark> cloudList() {
    auto listed = client_.run(api::bookmarks::listByBook(client_.client, bookId_));
    EXPECT_TRUE(listed.ok());
    return listed.ok() ? *listed : std::vector<api::Bookmark>{};
  }
  std::vector<api::Bookmark> cloudListOnce(const std::function<bool(const std::vector<api::Bookmark>&)>& done) {
    return app_testing::eventually([&] { return cloudList(); }, done);
  }

  nlohmann::json reader() {
    auto reply = call(*core_, "bookmarks.reader", {{"bookId", bookId_}});
    EXPECT_EQ(reply["ok"], true) << reply.dump();
    return reply["result"];
  }

  // The last state the core reported, once it says the position shown is (or is not) bookmarked.
  nlohmann::json reported(bool bookmarked) {
    EXPECT_TRUE(ui_.waitForState("bookmarks.readerChanged",
                                 [&](const nlohmann::json& s) { return s["pageBookmarked"] == bookmarked; }))
        << ui_.state("bookmarks.readerChanged").dump();
    return ui_.state("bookmarks.readerChanged");
  }
};

TEST_F(BookmarksCommandsTest, ABookmarkMadeOnPage40At18PxOpensThePageOfItsPassageAt24PxAndStillReadsPage40) {
  ASSERT_NO_FATAL_FAILURE(openBook());
  ASSERT_GE(ui_.fields()["totalPages"].get<int>(), 45);
  EXPECT_TRUE(reader()["bookmarks"].empty());
  EXPECT_EQ(call(*core_, "bookmarks.reader", {{"bookId", "another-book"}})["error"]["code"], "not-found");
  ASSERT_NO_FATAL_FAILURE(goToPage(40));
  const int rawStart = pageRawStart(ui_.fields());
  const std::string opening = ui_.fields()["currentPage"]["sentences"][0]["displayText"];

  auto added = call(*core_, "bookmarks.add", {{"bookId", bookId_}, {"label", "   "}});
  ASSERT_EQ(added["ok"], true) << added.dump();
  EXPECT_EQ(added["result"]["page"], 40);
  EXPECT_EQ(added["result"]["rawStart"], rawStart);
  EXPECT_EQ(added["result"]["anchorText"], opening);
  EXPECT_TRUE(added["result"]["label"].is_null()) << "a blank label is stored as none";
  const std::string id = added["result"]["id"];
  auto state = reader();
  ASSERT_EQ(state["bookmarks"].size(), 1u);
  EXPECT_EQ(state["bookmarks"][0]["title"], "Page 40");
  EXPECT_EQ(state["bookmarks"][0]["excerpt"], opening.substr(0, 80));
  EXPECT_EQ(state["bookmarks"][0]["current"], true);
  EXPECT_EQ(state["pageBookmarked"], true);
  EXPECT_EQ(state["currentBookmarkId"], id);
  EXPECT_EQ(ui_.state("bookmarks.readerChanged"), state);

  // Turning the page leaves the bookmark behind; turning back finds it.
  ASSERT_NO_FATAL_FAILURE(goToPage(41));
  EXPECT_TRUE(reported(false)["currentBookmarkId"].is_null());
  ASSERT_NO_FATAL_FAILURE(goToPage(40));
  EXPECT_EQ(reported(true)["currentBookmarkId"], id);

  // 24 px: bigger type, fewer characters a page, the passage on a later page that begins
  // before it. The button no longer claims the page; the bookmark still opens its passage.
  ui_.pageChars = 290;
  setFontSize(24);
  ASSERT_TRUE(ui_.waitForReader([](const nlohmann::json& f) { return ready(f) && f["totalPages"].get<int>() > 70; }))
      << ui_.fields().dump();
  ASSERT_NE(pageRawStart(ui_.fields()), rawStart) << "the fixture must move the page start";
  state = reported(false);
  EXPECT_EQ(state["bookmarks"][0]["current"], false);
  ASSERT_NO_FATAL_FAILURE(goToPage(1));
  auto jumped = call(*core_, "bookmarks.jump", {{"bookmarkId", id}});
  ASSERT_EQ(jumped["ok"], true) << jumped.dump();
  const int page = jumped["result"];
  EXPECT_GT(page, 40);
  EXPECT_EQ(pageShown(ui_.fields()), page);
  EXPECT_NE(pageText(ui_.fields()).find(opening), std::string::npos) << "the page holds the bookmarked sentence";
  EXPECT_EQ(reader()["bookmarks"][0]["title"], "Page 40");
  EXPECT_EQ(reader()["bookmarks"][0]["bookmark"]["page"], 40);
  auto removed = call(*core_, "bookmarks.removeCurrent", {{"bookId", bookId_}});
  ASSERT_EQ(removed["ok"], true) << removed.dump();
  EXPECT_EQ(removed["result"], false) << "the page shown is not the bookmark's";
  EXPECT_EQ(reader()["bookmarks"].size(), 1u);

  // Back at 18 px the page begins with the sentence again: the button removes the bookmark.
  ui_.pageChars = 400;
  setFontSize(18);
  ASSERT_TRUE(ui_.waitForReader([](const nlohmann::json& f) { return ready(f) && f["totalPages"].get<int>() < 70; }));
  jumped = call(*core_, "bookmarks.jump", {{"bookmarkId", id}});
  ASSERT_EQ(jumped["ok"], true) << jumped.dump();
  EXPECT_EQ(jumped["result"], 40);
  EXPECT_TRUE(reported(true)["bookmarks"][0]["current"]);
  removed = call(*core_, "bookmarks.removeCurrent", {{"bookId", bookId_}});
  ASSERT_EQ(removed["ok"], true) << removed.dump();
  EXPECT_EQ(removed["result"], true);
  EXPECT_TRUE(reported(false)["bookmarks"].empty());
  EXPECT_TRUE(cloudListOnce([](const auto& l) { return l.empty(); }).empty());
}

TEST_F(BookmarksCommandsTest, TheSameOpeningTextElsewhereInTheBookIsNotThePagesBookmark) {
  // The cloud holds a bookmark made where the text of page 1's first sentence stood at another
  // offset (as it would in a book whose chapters open alike), and one made before offsets.
  const auto first = text_.substr(0, text_.find(". ") + 1);
  const auto elsewhere = cloudBookmark(30, first, 20000);
  const auto old = cloudBookmark(7, "Paragraph 99 begins here.", std::nullopt);
  ASSERT_NO_FATAL_FAILURE(openBook());
  ASSERT_EQ(pageShown(ui_.fields()), 1);
  auto state = reader();
  ASSERT_EQ(state["bookmarks"].size(), 2u);
  EXPECT_EQ(state["pageBookmarked"], false);
  auto removed = call(*core_, "bookmarks.removeCurrent", {{"bookId", bookId_}});
  ASSERT_EQ(removed["ok"], true) << removed.dump();
  EXPECT_EQ(removed["result"], false);
  EXPECT_EQ(cloudList().size(), 2u) << "nothing was deleted elsewhere in the book";

  // Without an offset the stored page is all there is: the jump opens it, and the text marks it
  // once it begins the page shown.
  auto jumped = call(*core_, "bookmarks.jump", {{"bookmarkId", old.id}});
  ASSERT_EQ(jumped["ok"], true) << jumped.dump();
  EXPECT_EQ(jumped["result"], 7);
  EXPECT_EQ(pageShown(ui_.fields()), 7);
  EXPECT_EQ(call(*core_, "bookmarks.jump", {{"bookmarkId", "no-such-bookmark"}})["error"]["code"], "not-found");
  (void)elsewhere;
}

TEST_F(BookmarksCommandsTest, ABookmarkAddedWhileNoPageIsShownStoresPage1AndJumpsUseStoredPagesUntilTheLayoutIsReady) {
  // Its offset lies on a page far from its stored one in any layout this test makes.
  const auto stored = cloudBookmark(12, "Paragraph 260 begins here.", static_cast<int>(text_.find("Paragraph 260 ")));
  ui_.answerProbes = false;
  ASSERT_NO_FATAL_FAILURE(openBook(false));
  ASSERT_TRUE(ui_.waitForProbe());
  EXPECT_EQ(pageShown(ui_.fields()), 0);
  ASSERT_EQ(reader()["bookmarks"].size(), 1u);

  auto added = call(*core_, "bookmarks.add", {{"bookId", bookId_}});
  ASSERT_EQ(added["ok"], true) << added.dump();
  EXPECT_EQ(added["result"]["page"], 1);
  EXPECT_EQ(reader()["bookmarks"].size(), 2u);
  auto listed = cloudList();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[1].page, 1);

  // A jump before the layout is ready asks for the stored page.
  auto jumping = std::async(std::launch::async, [&] { return call(*core_, "bookmarks.jump", {{"bookmarkId", stored.id}}); });
  // Gives the jump time to reach the core before the layout can finish (it waits there for
  // its page).
  std::this_thread::sleep_for(300ms);
  ui_.releaseProbes();
  auto jumped = jumping.get();
  ASSERT_EQ(jumped["ok"], true) << jumped.dump();
  EXPECT_EQ(jumped["result"], 12);
  ASSERT_TRUE(ui_.waitForReader(ready));
  EXPECT_EQ(pageShown(ui_.fields()), 12);

  // Once the layout is ready, the offset decides.
  jumped = call(*core_, "bookmarks.jump", {{"bookmarkId", stored.id}});
  ASSERT_EQ(jumped["ok"], true) << jumped.dump();
  EXPECT_GT(jumped["result"].get<int>(), 40);
  EXPECT_NE(pageText(ui_.fields()).find("Paragraph 260 begins here."), std::string::npos);
}

TEST_F(BookmarksCommandsTest, ABookmarkAddedOfflineShowsAtOnceAndItsDeleteReachesTheCloudAfterItIsSent) {
  ASSERT_NO_FATAL_FAILURE(openBook());
  ASSERT_TRUE(reader()["bookmarks"].empty());
  ASSERT_NO_FATAL_FAILURE(goToPage(5));
  cloud_->stop();

  auto added = call(*core_, "bookmarks.add", {{"bookId", bookId_}, {"label", "offline"}});
  ASSERT_EQ(added["ok"], true) << added.dump();
  const std::string tempId = added["result"]["id"];
  EXPECT_TRUE(tempId.starts_with("temp_"));
  auto shown = ui_.state("bookmarks.readerChanged");
  ASSERT_EQ(shown["bookmarks"].size(), 1u);
  EXPECT_EQ(shown["bookmarks"][0]["title"], "offline");
  EXPECT_EQ(shown["currentBookmarkId"], tempId);

  cloud_->start();
  core_->networkOnline();
  ASSERT_TRUE(ui_.waitForState("bookmarks.readerChanged", [&](const nlohmann::json& s) {
    return s["bookmarks"].size() == 1 && s["bookmarks"][0]["bookmark"]["id"] != tempId;
  })) << ui_.state("bookmarks.readerChanged").dump();
  const auto listed = cloudList();
  ASSERT_EQ(listed.size(), 1u);
  auto state = reader();
  EXPECT_EQ(state["bookmarks"][0]["bookmark"]["id"], listed[0].id);
  EXPECT_EQ(state["currentBookmarkId"], listed[0].id);
  EXPECT_EQ(listed[0].page, 5);
  EXPECT_EQ(listed[0].label, "offline");

  ASSERT_EQ(call(*core_, "bookmarks.delete", {{"bookmarkId", listed[0].id}})["ok"], true);
  EXPECT_TRUE(reader()["bookmarks"].empty());
  EXPECT_EQ(reader()["pageBookmarked"], false);
  EXPECT_TRUE(cloudListOnce([](const auto& l) { return l.empty(); }).empty());
}

}  // namespace
}  // namespace orlavin
