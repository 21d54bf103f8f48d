// The reading session end to end in the core: a book created on the reference cloud service,
// opened through the bridge commands, laid out by the page-render probe (answered here as
// the interface would) or by the measuring probe, navigated, and its position saved.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "core/api/auth_api.h"
#include "core/api/books_api.h"
#include "core/api/test_cloud.h"
#include "core/app/core.h"
#include "core/app/core_test_support.h"
#include "core/app/interface_stand_in.h"
#include "core/base/test_dir.h"
#include "core/measure/font_source.h"
#include "core/measure/test_fonts.h"
#include "core/net/test_harness.h"
#include "core/store/run_blocking.h"
#include "core/store/sqlite_host.h"

namespace orlavin {
namespace {

using namespace std::chrono_literals;

using app_testing::call;
using app_testing::InterfaceStandIn;
using app_testing::pageShown;
using app_testing::ready;

std::string paragraphs(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) {
    text += "Paragraph " + std::to_string(i) + " begins here. It has a second sentence that runs on a little. ";
    text += "And a third one closes it.\n\n";
  }
  return text;
}

class ReaderSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef ORLAVIN_CLOUD_EXE
    GTEST_SKIP() << "orlavin-cloud is not part of this build";
#else
    ASSERT_NO_FATAL_FAILURE(account_.start(dir_.path() / "cloud"));
#endif
  }

  std::string createBook(const std::string& text, const std::string& language = "en") {
    api::CreateBookRequest upload{"A Book", "Someone", language, text, ""};
    auto created = account_.client.run(api::books::createFromUpload(account_.client.client, upload));
    EXPECT_TRUE(created.ok()) << (created.ok() ? "" : created.error().message);
    return created.ok() ? created->id : "";
  }

  void startCore(std::shared_ptr<const measure::FontSource> fonts = nullptr) {
    CoreConfig config{dir_.path() / "app", account_.origin(), "orlavin://localhost", nullptr, std::move(fonts)};
    std::filesystem::create_directories(config.dataDir);
    core_ = std::make_unique<Core>(std::move(config), ui_);
    ui_.core = core_.get();
    core_->start();
    ASSERT_NO_FATAL_FAILURE(account_.signIn(*core_));
  }

  // Opens the book and feeds the layout inputs as the reading screen does.
  nlohmann::json open(const std::string& bookId) {
    auto opened = call(*core_, "reader.open", {{"bookId", bookId}});
    if (opened["ok"] != true) return opened;
    call(*core_, "reader.setProbeMounted", {{"mounted", true}});
    call(*core_, "reader.setContentBox", {{"width", 664}, {"height", 856}});
    call(*core_, "reader.setTypography", {{"fontSize", 18}, {"fontFamily", ""}, {"theme", "light"}});
    call(*core_, "reader.setPreferencesReady", {{"user", true}, {"book", true}});
    return opened;
  }

  TestDir dir_;
  app_testing::CloudAccount account_{"reader", "secret-one"};
  InterfaceStandIn ui_;
  std::unique_ptr<Core> core_;
};

TEST_F(ReaderSessionTest, PageRenderProbeLaysOutAShortBookAndNavigationFollows) {
  const std::string bookId = createBook(paragraphs(40));
  startCore();
  auto opened = open(bookId);
  ASSERT_EQ(opened["ok"], true) << opened.dump();
  EXPECT_EQ(opened["result"]["book"]["title"], "A Book");
  EXPECT_FALSE(opened["result"]["book"].contains("content"));
  EXPECT_TRUE(opened["result"]["rawStart"].is_null());

  ASSERT_TRUE(ui_.waitForReader(ready)) << ui_.fields().dump() << " probes: " << ui_.probes();
  auto f = ui_.fields();
  const int total = f["totalPages"];
  EXPECT_GT(total, 5);
  // A page's candidates travel in one request: a round trip or two per page, not one per sentence.
  EXPECT_LE(ui_.probes(), 2 * total);
  EXPECT_GT(ui_.candidates(), 100);
  EXPECT_EQ(pageShown(f), 1);
  EXPECT_EQ(f["cachedLayoutKey"]["pageWidth"], 600);
  EXPECT_EQ(f["cachedLayoutKey"]["pageHeight"], 800);
  ASSERT_FALSE(f["classifiedParagraphs"].empty());
  EXPECT_EQ(f["classifiedParagraphs"][0]["display"].get<std::string>().rfind("Paragraph 1 begins", 0), 0u);

  EXPECT_EQ(call(*core_, "reader.nextPage")["ok"], true);
  EXPECT_EQ(pageShown(ui_.fields()), 2);
  EXPECT_EQ(call(*core_, "reader.goToPage", {{"pageNumber", total + 1}})["ok"], true);
  EXPECT_EQ(pageShown(ui_.fields()), 2) << "a page beyond the last leaves the page shown";
  EXPECT_EQ(call(*core_, "reader.goToPage", {{"pageNumber", total}})["ok"], true);
  EXPECT_EQ(pageShown(ui_.fields()), total);
  EXPECT_EQ(call(*core_, "reader.nextPage")["ok"], true);
  EXPECT_EQ(pageShown(ui_.fields()), total) << "the last page turns no further";
  EXPECT_EQ(call(*core_, "reader.prevPage")["ok"], true);
  EXPECT_EQ(pageShown(ui_.fields()), total - 1);
  EXPECT_EQ(call(*core_, "reader.navigateToSentence", {{"sentenceIdx", 0}})["ok"], true);
  EXPECT_EQ(pageShown(ui_.fields()), 1);
  EXPECT_EQ(call(*core_, "reader.prevPage")["ok"], true);
  EXPECT_EQ(pageShown(ui_.fields()), 1) << "the first page turns no further back";
  EXPECT_EQ(call(*core_, "reader.goToPage", {{"pageNumber", 3}})["ok"], true);
  const int rawStart = ui_.fields()["currentPage"]["rawStart"];

  // Closing saves the position at once, even inside the throttle window: the reopened book
  // has it, and the stored pagination serves its page without measuring again.
  EXPECT_EQ(call(*core_, "reader.close")["ok"], true);
  const int measured = ui_.probes();
  ASSERT_EQ(open(bookId)["result"]["rawStart"], rawStart);
  ASSERT_TRUE(ui_.waitForReader([](const nlohmann::json& f) { return ready(f) && pageShown(f) == 3; }))
      << ui_.fields().dump();
  // The position reaches the cloud through the outbox.
  std::optional<int> cloudRawStart;
  for (int i = 0; i < 100 && cloudRawStart != rawStart; ++i) {
    auto detail = account_.client.run(api::books::loadDetail(account_.client.client, bookId, api::Touch::No));
    ASSERT_TRUE(detail.ok());
    if (detail->progress) cloudRawStart = detail->progress->rawStart;
    if (cloudRawStart != rawStart) std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(cloudRawStart, rawStart);
  EXPECT_EQ(ui_.probes(), measured);
}

TEST_F(ReaderSessionTest, APositionPendingWhenTheApplicationEndsIsStoredBeforeTheCoreStops) {
  const std::string bookId = createBook(paragraphs(40));
  startCore();
  ASSERT_EQ(open(bookId)["ok"], true);
  ASSERT_TRUE(ui_.waitForReader(ready)) << ui_.fields().dump();
  // The first page's position is saved at once; turns within the save interval wait.
  EXPECT_EQ(call(*core_, "reader.goToPage", {{"pageNumber", 2}})["ok"], true);
  EXPECT_EQ(call(*core_, "reader.goToPage", {{"pageNumber", 3}})["ok"], true);
  const int rawStart = ui_.fields()["currentPage"]["rawStart"];
  // Without the cloud only what is stored on this device can keep the page.
  account_.cloud.reset();
  EXPECT_TRUE(core_->flushBeforeExit());
  core_.reset();

  SqliteHost db(dir_.path() / "app" / "orlavin.db");
  auto rows = runBlocking(db.queryAll("SELECT progress_raw_start FROM hybrid_books WHERE id = ?", {bookId}));
  ASSERT_TRUE(rows.ok() && rows->size() == 1u);
  EXPECT_EQ(rows->front().optionalInteger("progress_raw_start"), rawStart);
  auto queued = runBlocking(db.queryAll("SELECT 1 AS found FROM outbox WHERE op_type = 'saveProgress' "
                                        "AND json_extract(payload, '$.body.rawStart') = ?",
                                        {static_cast<std::int64_t>(rawStart)}));
  ASSERT_TRUE(queued.ok());
  EXPECT_FALSE(queued->empty()) << "the position waits in the outbox for the cloud";
}

TEST_F(ReaderSessionTest, FailuresAreClearAndLoseNothing) {
  const std::string bookId = createBook(paragraphs(3));
  startCore();
  // Nothing open yet.
  EXPECT_EQ(call(*core_, "reader.nextPage")["error"]["message"], "no book is open in the reader");
  // A book that does not exist.
  EXPECT_EQ(call(*core_, "reader.open", {{"bookId", "no-such-book"}})["ok"], false);
  // A probe area that never answers is not waited for once the reader closes.
  ui_.answerProbes = false;
  ASSERT_EQ(open(bookId)["ok"], true);
  ASSERT_TRUE(ui_.waitForProbe());
  EXPECT_EQ(call(*core_, "reader.close")["ok"], true);
  // A late answer for the closed session is ignored.
  EXPECT_EQ(call(*core_, "reader.probeResult", {{"requestId", 1}, {"fitCount", 1}})["ok"], true);
}

TEST_F(ReaderSessionTest, AThemeOfAnotherTypographyLaysTheBookOutAgainAtThePlaceRead) {
  const std::string bookId = createBook(paragraphs(40));
  startCore();
  ASSERT_EQ(open(bookId)["ok"], true);
  ASSERT_TRUE(ui_.waitForReader(ready)) << ui_.fields().dump();
  EXPECT_EQ(call(*core_, "reader.goToPage", {{"pageNumber", 4}})["ok"], true);
  const int rawStart = ui_.fields()["currentPage"]["rawStart"];
  auto storedTypography = [&] {
    SqliteHost db(dir_.path() / "app" / "orlavin.db");
    auto rows = runBlocking(db.queryAll("SELECT typography FROM sentence_meta"));
    return rows.ok() && rows->size() == 1u ? rows->front().text("typography") : std::string("?");
  };
  EXPECT_EQ(storedTypography(), "book");

  struct Switch {
    const char* theme;
    bool laysOut;
    const char* typography;
  };
  for (const Switch& change : {Switch{"washi", false, "book"}, Switch{"dark", true, "plain"}, Switch{"kanagawa", false, "plain"},
                               Switch{"light", true, "book"}}) {
    SCOPED_TRACE(change.theme);
    const int before = ui_.probes();
    call(*core_, "reader.setTypography", {{"fontSize", 18}, {"fontFamily", ""}, {"theme", change.theme}});
    if (change.laysOut) {
      for (int i = 0; i < 600 && !(storedTypography() == change.typography && ready(ui_.fields())); ++i) {
        std::this_thread::sleep_for(50ms);
      }
    } else {
      std::this_thread::sleep_for(600ms);  // longer than the scheduler's wait before a run
    }
    ASSERT_TRUE(ready(ui_.fields())) << ui_.fields().dump();
    EXPECT_EQ(ui_.probes() > before, change.laysOut);
    EXPECT_EQ(storedTypography(), change.typography);
    // The page shown still starts where the reader was.
    EXPECT_EQ(ui_.fields()["currentPage"]["rawStart"], rawStart);
  }
}

TEST_F(ReaderSessionTest, MeasuringProbeLaysOutALongBookWithoutAskingTheInterface) {
  if (!measure::testing::haveFontPackages()) GTEST_SKIP() << "the interface's font packages are not installed";
  std::ifstream in(std::string(ORLAVIN_CORPUS_DIR) + "/en-moby-dick-gutenberg.txt", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(text.size(), 300'000u);
  text.resize(text.find('\n', 260'000) + 1);  // comfortably over the 210,000-unit line, faster than the whole book
  const std::string bookId = createBook(text);
  startCore(std::make_shared<measure::testing::PackageFontSource>());
  ASSERT_EQ(open(bookId)["ok"], true);
  ASSERT_TRUE(ui_.waitForReader(ready, 120s)) << ui_.fields().dump();
  EXPECT_GT(ui_.fields()["totalPages"].get<int>(), 100);
  EXPECT_EQ(ui_.probes(), 0);
  EXPECT_EQ(call(*core_, "reader.goToPage", {{"pageNumber", 50}})["ok"], true);
  EXPECT_EQ(pageShown(ui_.fields()), 50);
}

}  // namespace
}  // namespace orlavin
