// Changes made on this device that the cloud has not had yet, against the reference cloud
// service on loopback: they outweigh the cloud's older answers until they are replayed, a
// change the cloud keeps refusing holds nothing else back, and a temporary id still held after
// its create was replayed reaches the cloud's record.

#include <gtest/gtest.h>

#include <functional>

#include "core/api/bookmarks_api.h"
#include "core/api/notes_api.h"
#include "core/api/preferences_api.h"
#include "core/api/vocabulary_api.h"
#include "core/sync/sync_test_support.h"

namespace orlavin::sync {
namespace {

using testing::CloudSyncTest;
using testing::must;

// Larger than the cloud accepts (413): every replay of it is refused.
nlohmann::json oversizedPrefs() { return {{"fontSize", 99}, {"fontFamily", std::string(70'000, 'x')}}; }

// Builds a vocabulary entry for the given book whose rawStart starts at 6, so the offset patches
// below (to 20 or 25) can be told apart from the value the record was created with.
api::NewVocabularyEntry newWord(const std::string& bookId) {
  api::NewVocabularyEntry e;
  e.bookId = bookId;
  e.word = "handsome";
  e.baseForm = "handsome";
  e.language = "en";
  e.page = 1;
  e.meaning = "m";
  e.rawStart = 6;
  return e;
}

// The helpers read straight from the cloud through `h_.client`, bypassing the repositories, so a
// test can compare what the cloud holds with what the local copy returns.
class LocalChangesTest : public CloudSyncTest {
 protected:
  nlohmann::json cloudPrefs() { return must(h_.run(api::preferences::getReadingPrefs(h_.client))); }
  nlohmann::json cloudSettings(const std::string& book) {
    return must(h_.run(api::preferences::getBookSettings(h_.client, book))).prefs;
  }
  std::optional<int> cloudPosition(const std::string& book) {
    // A book the cloud holds no progress for yields nullopt, which becomes JSON null in the case
    // tables and so never equals an expected number.
    auto detail = must(h_.run(api::books::loadDetail(h_.client, book, api::Touch::No)));
    return detail.progress ? detail.progress->rawStart : std::nullopt;
  }
  std::vector<api::Note> cloudNotes(const std::string& book) { return must(h_.run(api::notes::listByBook(h_.client, book))); }
  std::vector<api::VocabularyEntry> cloudWords(const std::string& book) {
    return must(h_.run(api::vocabulary::listByBook(h_.client, book))).entries;
  }
  // Returns -1 on an empty outbox; since -1 is below kMaxAttempts, the replay loop keeps going and
  // the assertion after it fails rather than passing vacuously.
  int attemptsOfOldest() {
    auto pending = entries();
    return pending.empty() ? -1 : pending.front().attempts;
  }
};

// Saves of a whole record (preferences, a book's settings, its position) the cloud refuses: one
// set aside never outweighs the cloud's answers, and none holds back a later valid save.
TEST_F(LocalChangesTest, ARefusedChangeSetAsideHoldsNothingBackAndNeverOutweighsTheCloud) {
  // Each kind of whole-record save is given as callables: a save the cloud refuses, a valid save
  // of 22, a direct write to the cloud standing for another device, a read of the cloud, and a
  // read through the repository.
  struct Case {
    const char* name;
    std::function<void(const std::string& book)> refused;
    std::function<void(const std::string& book)> accepted;                // sets 22
    std::function<void(const std::string& book, int value)> elsewhere;    // another device
    std::function<nlohmann::json(const std::string& book)> inCloud;
    std::function<nlohmann::json(const std::string& book)> throughRepository;
  };
  auto& prefs = services_->preferences();
  auto& books = services_->books();
  const std::vector<Case> cases = {
      {"reading preferences",
       [&](const std::string&) { must(run(prefs->putReadingPrefs(oversizedPrefs()))); },
       [&](const std::string&) { must(run(prefs->putReadingPrefs({{"fontSize", 22}}))); },
       [&](const std::string&, int v) { must(h_.run(api::preferences::putReadingPrefs(h_.client, {{"fontSize", v}}))); },
       [&](const std::string&) { return cloudPrefs()["fontSize"]; },
       [&](const std::string&) { return must(run(prefs->getReadingPrefs()))["fontSize"]; }},
      {"book settings",
       [&](const std::string& b) { must(run(prefs->putBookSettings(b, oversizedPrefs()))); },
       [&](const std::string& b) { must(run(prefs->putBookSettings(b, {{"fontSize", 22}}))); },
       [&](const std::string& b, int v) { must(h_.run(api::preferences::putBookSettings(h_.client, b, {{"fontSize", v}}))); },
       [&](const std::string& b) { return cloudSettings(b)["fontSize"]; },
       [&](const std::string& b) { return must(run(prefs->getBookSettings(b))).prefs["fontSize"]; }},
      {"reading position",
       [&](const std::string& b) {
         // Loaded first because saveProgress writes the position into the book's cached row.
         must(run(books->loadDetail(b, api::Touch::No, {})));  // the cached copy the position is kept in
         must(run(books->saveProgress({b, "rich", 1.5, 30})));  // a ratio above 1: refused with 400
       },
       [&](const std::string& b) { must(run(books->saveProgress({b, "clever", 0.5, 22}))); },
       [&](const std::string& b, int v) { must(h_.run(api::books::saveProgress(h_.client, {b, "Emma", 0.1, v}))); },
       [&](const std::string& b) { return nlohmann::json(cloudPosition(b)); },
       [&](const std::string& b) {
         return nlohmann::json(must(run(books->loadDetail(b, api::Touch::No, {}))).progress->rawStart);
       }},
  };
  // Each case gets a fresh cloud book, so outbox entries or settings left by an earlier case
  // cannot affect this one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string book = cloudBook();
    // Refused until set aside; from then on the cloud's answers win over it.
    c.refused(book);
    // Replays until the oldest entry has been tried kMaxAttempts times; the 2 * kMaxAttempts bound
    // keeps the loop finite if a pass does not count an attempt, and the assertion then requires
    // exactly kMaxAttempts.
    for (int i = 0; i < 2 * kMaxAttempts && attemptsOfOldest() < kMaxAttempts; ++i) replay();
    ASSERT_EQ(attemptsOfOldest(), kMaxAttempts);
    // The other device writes 40, which differs from the refused value (99 or 30), so the read
    // below shows whether the set-aside entry still overrode the cloud.
    c.elsewhere(book, 40);
    EXPECT_EQ(c.throughRepository(book), 40) << "a set-aside change counted as one still to be sent";

    // Five more refused saves, then a valid one: it reaches the cloud in the pass its own save
    // asked for, and the older values go (sent later, they would undo it).
    for (int i = 0; i < 5; ++i) c.refused(book);
    // No replay() follows, so the check below only passes if this save's own pass sends it ahead
    // of the five refused entries queued before it.
    c.accepted(book);
    EXPECT_EQ(c.inCloud(book), 22) << "the valid save waited behind the refused ones";
    // An empty outbox shows that the refused entries were dropped along with the valid one being
    // sent, not left to undo it later.
    EXPECT_TRUE(entries().empty());
  }
}

// A change queued here, read back from the cloud before it is replayed: the reader sees the
// change, the local copy keeps it, and the replay then gives it to the cloud.
TEST_F(LocalChangesTest, AQueuedChangeSurvivesARefreshFromTheCloudUntilItIsReplayed) {
  // `online` makes the record while the cloud is up and returns the id the other callables need:
  // empty for reading preferences, the book id for settings, and the record id for notes and
  // words.
  struct Case {
    const char* name;
    std::function<std::string(const std::string& book)> online;               // the record, made online
    std::function<void(const std::string& id)> offline;                         // the change, queued
    std::function<nlohmann::json(const std::string& book, const std::string& id)> refreshed;  // read online
    std::function<nlohmann::json(const std::string& book, const std::string& id)> inCloud;
    nlohmann::json expected;
  };
  auto& prefs = services_->preferences();
  auto& notes = services_->notes();
  auto& words = services_->vocabulary();
  // Both lookups return JSON null when the id is absent, so a lost record fails the comparison
  // instead of throwing.
  auto noteText = [](const std::vector<api::Note>& list, const std::string& id) {
    for (const auto& n : list)
      if (n.id == id) return nlohmann::json(n.note);
    return nlohmann::json();
  };
  auto rawStartOf = [](const auto& list, const std::string& id) {
    for (const auto& e : list)
      if (e.id == id) return nlohmann::json(e.rawStart);
    return nlohmann::json();
  };
  const std::vector<Case> cases = {
      {"reading preferences",
       [&](const std::string&) {
         // 18 is stored online and 24 is queued offline, so a refresh that took the cloud's older
         // copy would show 18.
         must(run(prefs->putReadingPrefs({{"fontSize", 18}})));
         return std::string();
       },
       [&](const std::string&) { must(run(prefs->putReadingPrefs({{"fontSize", 24}}))); },
       [&](const std::string&, const std::string&) { return must(run(prefs->getReadingPrefs()))["fontSize"]; },
       [&](const std::string&, const std::string&) { return cloudPrefs()["fontSize"]; },
       24},
      {"book settings",
       [&](const std::string& b) {
         must(run(prefs->putBookSettings(b, {{"fontSize", 18}})));
         return b;
       },
       [&](const std::string& b) { must(run(prefs->putBookSettings(b, {{"fontSize", 24}}))); },
       [&](const std::string& b, const std::string&) { return must(run(prefs->getBookSettings(b))).prefs["fontSize"]; },
       [&](const std::string& b, const std::string&) { return cloudSettings(b)["fontSize"]; },
       24},
      {"book settings reset",
       [&](const std::string& b) {
         // Settings must exist in the cloud before the reset, so the expected empty object can
         // only come from the queued delete.
         must(run(prefs->putBookSettings(b, {{"fontSize", 18}})));
         return b;
       },
       [&](const std::string& b) { must(run(prefs->deleteBookSettings(b))); },
       [&](const std::string& b, const std::string&) { return must(run(prefs->getBookSettings(b))).prefs; },
       [&](const std::string& b, const std::string&) { return cloudSettings(b); },
       nlohmann::json::object()},
      {"note edit",
       [&](const std::string& b) { return must(run(notes->create({b, 1, "handsome", "T", "first", "yellow", 6, 14}))).id; },
       [&](const std::string& id) { must(run(notes->update(id, {"edited", std::nullopt, std::nullopt}))); },
       [&](const std::string& b, const std::string& id) { return noteText(must(run(notes->listByBook(b))), id); },
       [&](const std::string& b, const std::string& id) { return noteText(cloudNotes(b), id); },
       "edited"},
      {"vocabulary offset patch",
       [&](const std::string& b) { return must(run(words->create(newWord(b)))).id; },
       [&](const std::string& id) { must(run(words->patchRawStart(id, 20))); },
       [&](const std::string& b, const std::string& id) {
         return rawStartOf(must(run(words->listByBook(b, std::nullopt, std::nullopt))).entries, id);
       },
       [&](const std::string& b, const std::string& id) { return rawStartOf(cloudWords(b), id); },
       20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string book = cloudBook();
    const std::string id = c.online(book);
    // Nothing is queued, so the online write has already reached the cloud before it is stopped.
    ASSERT_TRUE(entries().empty());
    cloud_->stop();
    c.offline(id);
    cloud_->start();
    // The first read, with the cloud back, may fetch and merge the cloud's older copy; the second
    // read checks that this merge did not overwrite the stored local change.
    EXPECT_EQ(c.refreshed(book, id), c.expected) << "the cloud's older copy won";
    EXPECT_EQ(c.refreshed(book, id), c.expected) << "the refresh overwrote the local copy";
    // The local and cloud values are compared only after the replay, so each must agree with the
    // change that was queued offline.
    replay();
    EXPECT_TRUE(entries().empty());
    EXPECT_EQ(c.inCloud(book, id), c.expected);
    EXPECT_EQ(c.refreshed(book, id), c.expected);
  }
}

// A record made offline, replayed (it has the cloud's id now), then changed by a caller that
// still holds its temporary id: the change reaches the cloud's record, nothing is refused.
TEST_F(LocalChangesTest, ATemporaryIdStillHeldAfterTheReplayReachesTheCloudsRecord) {
  // Each case creates a record while offline, then changes it by its temporary id after the
  // replay; `inCloud` reads the outcome from the cloud, and `expected` is what the change should
  // leave there.
  struct Case {
    const char* name;
    std::function<std::string(const std::string& book)> createOffline;
    std::function<void(const std::string& tempId)> change;
    std::function<nlohmann::json(const std::string& book)> inCloud;
    nlohmann::json expected;
  };
  auto& bookmarks = services_->bookmarks();
  auto& notes = services_->notes();
  auto& words = services_->vocabulary();
  // Captured by reference so that the grade case's change can store submitGrade's result for its
  // inCloud to read; submitGrade's result stands for the cloud's answer because the grade has no
  // direct cloud reader here.
  nlohmann::json graded;
  const std::vector<Case> cases = {
      {"bookmark delete",
       [&](const std::string& b) { return must(run(bookmarks->create(b, {3, "Here", "", 12}))).id; },
       [&](const std::string& id) { must(run(bookmarks->deleteById(id))); },
       [&](const std::string& b) { return nlohmann::json(must(h_.run(api::bookmarks::listByBook(h_.client, b))).size()); },
       0},
      {"note delete",
       [&](const std::string& b) { return must(run(notes->create({b, 1, "handsome", "T", "n", "yellow", 6, 14}))).id; },
       [&](const std::string& id) { must(run(notes->deleteById(id))); },
       [&](const std::string& b) { return nlohmann::json(cloudNotes(b).size()); },
       0},
      {"note edit",
       [&](const std::string& b) { return must(run(notes->create({b, 1, "handsome", "T", "n", "yellow", 6, 14}))).id; },
       [&](const std::string& id) { must(run(notes->update(id, {"edited", std::nullopt, std::nullopt}))); },
       [&](const std::string& b) { return nlohmann::json(cloudNotes(b).at(0).note); },
       "edited"},
      {"vocabulary delete",
       [&](const std::string& b) { return must(run(words->create(newWord(b)))).id; },
       [&](const std::string& id) { must(run(words->deleteById(id))); },
       [&](const std::string& b) { return nlohmann::json(cloudWords(b).size()); },
       0},
      {"vocabulary offset patch",
       [&](const std::string& b) { return must(run(words->create(newWord(b)))).id; },
       [&](const std::string& id) { must(run(words->patchRawStart(id, 25))); },
       [&](const std::string& b) { return nlohmann::json(cloudWords(b).at(0).rawStart); },
       25},
      {"grade of a word",
       [&](const std::string& b) { return must(run(words->create(newWord(b)))).id; },
       [&](const std::string& id) { graded = must(run(services_->review()->submitGrade(id, api::ReviewGrade::Know))); },
       [&](const std::string&) { return graded["entry"]["reviewCount"]; },  // the cloud's answer for its record
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string book = cloudBook();
    cloud_->stop();
    // Created with the cloud stopped, so the repository hands back a `temp_` id, which the
    // assertion below requires.
    const std::string tempId = c.createOffline(book);
    ASSERT_TRUE(tempId.starts_with("temp_"));
    cloud_->start();
    // This replay gives the record its cloud id, and the empty outbox confirms the create was sent
    // before the change is made.
    replay();
    ASSERT_TRUE(entries().empty());
    // The caller still holds tempId; if the change were sent under that id, the cloud would refuse
    // it and leave it in the outbox.
    c.change(tempId);
    replay();
    EXPECT_TRUE(entries().empty()) << "the change was refused: it named the temporary id";
    EXPECT_EQ(c.inCloud(book), c.expected);
  }
}

TEST_F(LocalChangesTest, RemovingACloudBookDropsItsQueuedPositionAndSettings) {
  const std::string book = cloudBook();
  // A second book whose queued position must survive the removal, showing that only the removed
  // book's entries go.
  const std::string kept = cloudBook("Persuasion");
  // Caches the book so that the offline saveProgress has a row to write the position into.
  must(run(services_->books()->loadDetail(book, api::Touch::No, {})));
  cloud_->stop();
  must(run(services_->books()->saveProgress({book, "clever", 0.4, 20})));
  // A put followed by a delete, both queued offline, so the removed book has more than one kind of
  // settings entry for remove to drop.
  must(run(services_->preferences()->putBookSettings(book, {{"fontSize", 20}})));
  must(run(services_->preferences()->deleteBookSettings(book)));
  must(run(services_->books()->saveProgress({kept, "Anne", 0.1, 3})));
  cloud_->start();
  // The cloud is up again, so this is a cloud removal; the queued entries for book must go with
  // it.
  must(run(services_->books()->remove(book)));
  auto left = entries();
  // Exactly one entry may remain, and its body must name the kept book, not the removed one.
  ASSERT_EQ(left.size(), 1u) << "the removed book's changes can only be refused now";
  EXPECT_EQ(left[0].payload["body"]["bookId"], kept);
}

}  // namespace
}  // namespace orlavin::sync
