/*
 * Checks the review commands end to end against a reference cloud that the test account starts in
 * a temporary directory. Setup uploads a book, creates three vocabulary entries directly through
 * the API client, and signs a fresh core in. The test fetches through the bridge, filtered by book
 * and then by category. It checks that a refusal keeps the cloud's text and status, and that a
 * grade sent through the bridge shows up in the cloud as a review count. When the cloud executable
 * is not in the build, setup skips every test.
 */
#include "core/app/review_commands.h"

#include <gtest/gtest.h>

#include <set>

#include "core/api/books_api.h"
#include "core/api/review_api.h"
#include "core/api/vocabulary_api.h"
#include "core/app/core_test_support.h"
#include "core/base/test_dir.h"

namespace orlavin {
namespace {

using app_testing::call;

// Discards every event the core emits, because these tests read only command replies.
class NoEvents final : public EventSink {
 public:
  void emit(std::string_view, const nlohmann::json&) override {}
};

// A core signed in over the reference cloud, with a book whose vocabulary holds a noun, a
// verb and an adjective.
class ReviewCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef ORLAVIN_CLOUD_EXE
    GTEST_SKIP() << "orlavin-cloud is not part of this build";
#else
    ASSERT_NO_FATAL_FAILURE(account_.start(dir_.path() / "cloud"));
    api::CreateBookRequest upload{"Ein Buch", "Jemand", "de", "Das kleine Haus lief davon.", ""};
    auto created = account_.client.run(api::books::createFromUpload(account_.client.client, upload));
    ASSERT_TRUE(created.ok());
    bookId_ = created->id;
    // Each word is its own base form and has a distinct category, so a category filter selects
    // exactly one word. The ids are kept by word for grading below.
    for (auto [word, category] : {std::pair{"Haus", "noun"}, {"lief", "verb"}, {"kleine", "adjective"}}) {
      api::NewVocabularyEntry entry;
      entry.bookId = bookId_;
      entry.word = word;
      entry.baseForm = word;
      entry.language = "de";
      entry.meaning = std::string(word) + " meaning";
      entry.posCategory = category;
      auto made = account_.client.run(api::vocabulary::create(account_.client.client, entry));
      ASSERT_TRUE(made.ok());
      ids_[word] = made->id;
    }
    // The core keeps its data in a sibling of the cloud's directory and talks to the cloud at the
    // account's origin. Its data directory must exist before the core starts.
    CoreConfig config{dir_.path() / "app", account_.origin()};
    std::filesystem::create_directories(config.dataDir);
    core_ = std::make_unique<Core>(std::move(config), events_);
    core_->start();
    ASSERT_NO_FATAL_FAILURE(account_.signIn(*core_));
#endif
  }

  // Calls review.fetch with the given arguments and collects the words of the cards into a set,
  // because the command shuffles its result.
  std::set<std::string> fetchedWords(nlohmann::json args) {
    auto reply = call(*core_, "review.fetch", std::move(args));
    EXPECT_EQ(reply["ok"], true) << reply.dump();
    std::set<std::string> words;
    for (const auto& card : reply["result"]) words.insert(card["word"].get<std::string>());
    return words;
  }

  TestDir dir_;
  app_testing::CloudAccount account_{"reviewer", "a-long-password-1"};
  NoEvents events_;
  std::unique_ptr<Core> core_;
  std::string bookId_;
  std::map<std::string, std::string> ids_;
};

TEST_F(ReviewCommandsTest, FetchesByBookAndCategoryRefusalsKeepTheirTextAndAGradeReachesTheCloud) {
  // The first fetch returns all three words of the book. Adding the adjective category narrows the
  // result to the single adjective.
  EXPECT_EQ(fetchedWords({{"bookId", bookId_}, {"showAll", true}}), (std::set<std::string>{"Haus", "lief", "kleine"}));
  EXPECT_EQ(fetchedWords({{"bookId", bookId_}, {"posCategory", "adjective"}, {"showAll", true}}), (std::set<std::string>{"kleine"}));
  // A refusal fails with the cloud's own text.
  const auto missing = call(*core_, "review.fetch", {{"bookId", "no-such-book"}, {"showAll", true}});
  EXPECT_EQ(missing["error"]["message"], "Book not found");
  EXPECT_EQ(missing["error"]["status"], 404);

  // The grade is read back through the API client, bypassing the core. Only the graded entry
  // should have a review count of one.
  EXPECT_EQ(call(*core_, "review.grade", {{"entryId", ids_["Haus"]}, {"grade", "know"}})["ok"], true);
  auto due = account_.client.run(api::review::fetchDue(account_.client.client, api::DueQuery{bookId_, std::nullopt, true}));
  ASSERT_TRUE(due.ok());
  for (const auto& entry : due->entries) EXPECT_EQ(entry.reviewCount, entry.word == "Haus" ? 1 : 0) << entry.word;
  // A grade text that names no grade is refused with the invalid-argument code rather than mapped
  // to a grade.
  EXPECT_EQ(call(*core_, "review.grade", {{"entryId", ids_["Haus"]}, {"grade", "sometimes"}})["error"]["code"], "invalid-argument");
}

}  // namespace
}  // namespace orlavin
