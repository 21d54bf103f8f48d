// The six offline-first repositories against the reference cloud service on loopback; the
// service is stopped to cut the network and started again on the same port.

#include <gtest/gtest.h>

#include "core/api/bookmarks_api.h"
#include "core/api/notes_api.h"
#include "core/api/vocabulary_api.h"
#include "core/sync/sync_test_support.h"

namespace orlavin::sync {
namespace {

using testing::CloudSyncTest;
using testing::must;

api::NewNote newNote(const std::string& bookId, const std::string& text, int page = 1) {
  return api::NewNote{bookId, page, "handsome", "T", text, "yellow", 6, 14};
}

api::NewVocabularyEntry newWord(const std::string& bookId, const std::string& word) {
  api::NewVocabularyEntry e;
  e.bookId = bookId;
  e.word = word;
  e.baseForm = word;
  e.language = "en";
  e.page = 1;
  e.meaning = "m";
  e.context = "Emma Woodhouse, handsome";
  e.rawStart = 6;
  return e;
}

TEST_F(CloudSyncTest, BookmarkCreatedOfflineGetsATemporaryIdThenTheCloudsIdAfterReplay) {
  const std::string book = cloudBook();
  cloud_->stop();
  auto local = must(run(services_->bookmarks()->create(book, {3, "Offline", "", 12})));
  EXPECT_TRUE(local.id.starts_with("temp_")) << local.id;
  // The id is the five-character "temp_" prefix followed by a 36-character part, the length of a
  // hyphenated UUID string.
  EXPECT_EQ(local.id.size(), 5u + 36u);
  // The returned record has no user yet. The owning user is kept on the outbox entry instead, as
  // checked below.
  EXPECT_EQ(local.userId, "");
  // The write triggered a pass, which could not reach the cloud: recorded, not counted.
  auto pending = entries();
  ASSERT_EQ(pending.size(), 1u);
  // Zero attempts with an error recorded: an unreachable cloud notes why the pass failed but does
  // not use up the entry's retries.
  EXPECT_EQ(pending[0].attempts, 0);
  EXPECT_TRUE(pending[0].lastError.has_value());
  EXPECT_EQ(pending[0].userId, userId_);

  // Offline, the list comes from the local table and equals the record that create returned.
  auto offline = must(run(services_->bookmarks()->listByBook(book)));
  ASSERT_EQ(offline.size(), 1u);
  EXPECT_EQ(offline[0], local);

  cloud_->start();
  replay();
  EXPECT_TRUE(entries().empty());
  auto cloudList = must(h_.run(api::bookmarks::listByBook(h_.client, book)));
  ASSERT_EQ(cloudList.size(), 1u);
  EXPECT_EQ(cloudList[0].label, "Offline");
  // After the replay the row's temporary id has been swapped for the cloud's id, and the row now
  // carries the signed-in user.
  auto row = rows("SELECT id, user_id FROM hybrid_bookmarks");
  ASSERT_EQ(row.size(), 1u);
  EXPECT_EQ(row[0].text("id"), cloudList[0].id);
  EXPECT_EQ(row[0].text("user_id"), userId_);
  // The replay went through the replay client, so nothing moved the interface.
  EXPECT_TRUE(h_.platform->navigations.empty());
}

TEST_F(CloudSyncTest, NotesOfflineAreListedAfterTheCloudsAndDeletesVanishAtOnce) {
  const std::string book = cloudBook();
  auto first = must(run(services_->notes()->create(newNote(book, "one"))));
  auto second = must(run(services_->notes()->create(newNote(book, "two"))));
  cloud_->stop();
  auto unsent = must(run(services_->notes()->create(newNote(book, "three"))));
  EXPECT_TRUE(unsent.id.starts_with("temp_"));
  cloud_->start();
  // Online, with the offline note still unsent: the cloud's notes, then the unsent one.
  auto listed = must(run(services_->notes()->listByBook(book)));
  // The first two notes were created online and carry cloud ids. The third is only local, and it
  // is appended after the cloud's list.
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0].id, first.id);
  EXPECT_EQ(listed[1].id, second.id);
  EXPECT_EQ(listed[2].id, unsent.id);

  cloud_->stop();
  // Offline delete of a note the cloud already has: the row is only marked deleted, and the delete
  // is queued.
  must(run(services_->notes()->deleteById(first.id)));
  auto offline = must(run(services_->notes()->listByBook(book)));
  ASSERT_EQ(offline.size(), 2u);
  EXPECT_EQ(offline[0].id, second.id);
  // The row is kept with deleted = 1 so that later lists can still hide it until the cloud
  // confirms the delete.
  EXPECT_EQ(rows("SELECT deleted FROM hybrid_notes WHERE id = ?", {first.id}).at(0).integer("deleted"), 1);

  cloud_->start();
  // Listed online before the delete is replayed: the deleted note stays hidden.
  auto beforeReplay = must(run(services_->notes()->listByBook(book)));
  for (const auto& n : beforeReplay) EXPECT_NE(n.id, first.id);
  replay();
  EXPECT_TRUE(entries().empty());
  // A list the cloud made before the delete reached it must not bring the note back: the row
  // stays deleted here until a whole list no longer holds it.
  EXPECT_EQ(rows("SELECT deleted FROM hybrid_notes WHERE id = ?", {first.id}).at(0).integer("deleted"), 1);
  for (const auto& n : must(run(services_->notes()->listByBook(book)))) EXPECT_NE(n.id, first.id);
  // The list made after the delete was replayed no longer holds the note, so only then is the row
  // itself removed.
  EXPECT_TRUE(rows("SELECT id FROM hybrid_notes WHERE id = ?", {first.id}).empty());
  auto cloudNotes = must(h_.run(api::notes::listByBook(h_.client, book)));
  // The cloud is left with "two" and "three", in creation order.
  ASSERT_EQ(cloudNotes.size(), 2u);
  EXPECT_EQ(cloudNotes[1].note, "three");
}

TEST_F(CloudSyncTest, EditsAndDeletesOfAnUnsentRecordFollowItsCreate) {
  const std::string book = cloudBook();
  cloud_->stop();
  auto edited = must(run(services_->notes()->create(newNote(book, "draft"))));
  // The third field, left unset, is kept as it was; only the text and the color change.
  must(run(services_->notes()->update(edited.id, {"final", std::string("green"), std::nullopt})));
  auto dropped = must(run(services_->notes()->create(newNote(book, "never mind", 2))));
  must(run(services_->notes()->deleteById(dropped.id)));
  // The dropped note's create went with it; nothing of it is left to send.
  EXPECT_EQ(entries().size(), 2u);
  // A note that was never sent is removed outright, not marked deleted. Its queued create and
  // delete cancel each other, and the two remaining entries are the edited note's create and
  // update.
  EXPECT_TRUE(rows("SELECT id FROM hybrid_notes WHERE id = ?", {dropped.id}).empty());

  cloud_->start();
  replay();
  EXPECT_TRUE(entries().empty());
  auto cloudNotes = must(h_.run(api::notes::listByBook(h_.client, book)));
  ASSERT_EQ(cloudNotes.size(), 1u);
  // The update was replayed after its create, so the cloud holds the final text and color.
  EXPECT_EQ(cloudNotes[0].note, "final");
  EXPECT_EQ(cloudNotes[0].color, "green");
}

TEST_F(CloudSyncTest, UpdatingAnUnknownNoteFailsAndQueuesNothing) {
  auto updated = run(services_->notes()->update("no-such-note", {"text", std::nullopt, std::nullopt}));
  ASSERT_FALSE(updated.ok());
  // The update fails locally before anything is queued, and the message names the unknown id.
  EXPECT_EQ(updated.error().message, "hybrid notes: cannot update unknown id no-such-note");
  EXPECT_TRUE(entries().empty());
}

TEST_F(CloudSyncTest, OfflineVocabularyListsIgnorePaging) {
  const std::string book = cloudBook();
  for (const char* w : {"handsome", "clever", "rich"}) must(run(services_->vocabulary()->create(newWord(book, w))));
  // Online, page 1 with size 2 returns two entries, while the total still counts all three.
  auto page = must(run(services_->vocabulary()->listByBook(book, 1, 2)));
  EXPECT_EQ(page.entries.size(), 2u);
  EXPECT_EQ(page.total, 3);
  cloud_->stop();
  // Offline, the same page request returns every local entry, because paging is not applied to the
  // table.
  auto offline = must(run(services_->vocabulary()->listByBook(book, 1, 2)));
  EXPECT_EQ(offline.entries.size(), 3u);
  EXPECT_EQ(offline.total, 3);
  // Entries read from the table carry the fixed starting schedule.
  EXPECT_EQ(offline.entries[0].reviewCount, 0);
  EXPECT_EQ(offline.entries[0].easeFactor, 2.5);
  EXPECT_EQ(offline.entries[0].nextReviewAt, offline.entries[0].createdAt);
  // An entry made offline keeps everything that was marked, in its reply and in the local list.
  api::NewVocabularyEntry marked = newWord(book, "woodhouse");
  marked.contextTranslation = "Emma Woodhouse, hübsch";
  marked.nounInfo = {{"gender", "der"}, {"plural", "Woodhouses"}};
  auto local = must(run(services_->vocabulary()->create(marked)));
  EXPECT_TRUE(local.id.starts_with("temp_"));
  EXPECT_EQ(local.rawStart, 6);
  EXPECT_EQ(local.context, "Emma Woodhouse, handsome");
  EXPECT_EQ(local.contextTranslation, "Emma Woodhouse, hübsch");
  EXPECT_EQ(local.nounInfo, marked.nounInfo);
  auto listed = must(run(services_->vocabulary()->listByBook(book, std::nullopt, std::nullopt)));
  ASSERT_EQ(listed.entries.size(), 4u);
  // The cast compares only the VocabularyEntry fields, because the listed entries are a wider type
  // than the record that create returned.
  EXPECT_EQ(static_cast<const api::VocabularyEntry&>(listed.entries[3]), local);
  cloud_->start();
  replay();
  auto online = must(run(services_->vocabulary()->listByBook(book, std::nullopt, std::nullopt)));
  ASSERT_EQ(online.entries.size(), 4u);
  EXPECT_EQ(online.entries[3].rawStart, 6);
  EXPECT_EQ(online.entries[3].context, "Emma Woodhouse, handsome");
}

TEST_F(CloudSyncTest, FiftyWritesMadeWhileTheCloudIsDownAllArriveAndARefusalStopsAfterFive) {
  const std::string book = cloudBook();
  // A note the cloud does not know: its edits are refused with 404.
  must(h_.run(db_->run("INSERT INTO hybrid_notes (id, user_id, book_id, page, highlighted_text, title, note, color, "
                       "created_at, updated_at) VALUES ('gone-elsewhere', ?, ?, 1, 'h', 't', 'n', 'c', 'x', 'x')",
                       {userId_, book})));
  // The row was inserted straight into the table, so the local update succeeds, but the cloud
  // answers 404 for an id it never had.
  must(run(services_->notes()->update("gone-elsewhere", {"edit", std::nullopt, std::nullopt})));
  cloud_->stop();
  for (int i = 0; i < 50; ++i) {
    must(run(services_->bookmarks()->create(book, {i, "b" + std::to_string(i), "", std::nullopt})));
  }
  // Every write triggered a pass; none of them used up an attempt.
  for (const auto& e : entries()) {
    if (e.domain == "bookmarks") {
      EXPECT_EQ(e.attempts, 0);
    }
  }
  cloud_->start();
  // After six passes every bookmark has arrived. The refused update stops at five attempts, so it
  // is no longer retried, and it keeps the cloud's 404 as its last error.
  for (int i = 0; i < 6; ++i) replay();
  EXPECT_EQ(must(h_.run(api::bookmarks::listByBook(h_.client, book))).size(), 50u);
  auto left = entries();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].op, "update");
  EXPECT_EQ(left[0].attempts, 5);
  EXPECT_TRUE(left[0].lastError->find("404") != std::string::npos) << *left[0].lastError;
}

TEST_F(CloudSyncTest, ARefusedCreateIsAFailureAndNothingIsQueued) {
  auto refused = run(services_->bookmarks()->create("no-such-book", {1, "x", "", std::nullopt}));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().status, 404);
  // An online create goes straight to the cloud. When the cloud refuses it, there is no local row
  // and no outbox entry, and the caller gets the cloud's status.
  EXPECT_TRUE(entries().empty());
  EXPECT_TRUE(rows("SELECT id FROM hybrid_bookmarks").empty());
}

TEST_F(CloudSyncTest, ARefusedSessionEndsAReplayWithoutCountingOrLeavingTheScreen) {
  const std::string book = cloudBook();
  cloud_->stop();
  must(run(services_->bookmarks()->create(book, {1, "x", "", std::nullopt})));
  cloud_->start();
  const auto secret = h_.session->secret;
  // The session is made invalid after the entry was queued, so the replay itself is the request
  // that gets refused.
  h_.session->secret = "not-a-session";
  replay();
  auto pending = entries();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].attempts, 0);
  // The session hears of the refusal, with the secret the replay carried; nothing navigates.
  ASSERT_FALSE(h_.session->refusals.empty());
  EXPECT_EQ(h_.session->refusals.back(), (Headers{{"Authorization", "Bearer not-a-session"}}));
  EXPECT_TRUE(h_.platform->navigations.empty());
  h_.session->secret = secret;
  // With the real secret back, the same entry goes out, which shows that the refusal did not set
  // it aside.
  replay();
  EXPECT_TRUE(entries().empty());
}

TEST_F(CloudSyncTest, OfflineShelfShowsOnlyDeviceBooksNewestFirst) {
  cloudBook();
  LocalOnlyBookInput older{"Older", std::nullopt, "de", "Ein Text.", "h1", nlohmann::json::array(), std::nullopt};
  // Device-only books get a "local_" id and take no outbox entry.
  const std::string first = must(run(services_->books()->createLocalOnlyBook(older, userId_)));
  LocalOnlyBookInput newer{"Newer", "A", "en", "A text \xF0\x9F\x98\x80 here.", "h2",
                           nlohmann::json::array({{{"level", 1}, {"title", "One"}}}), std::nullopt};
  const std::string second = must(run(services_->books()->createLocalOnlyBook(newer, userId_)));
  EXPECT_TRUE(first.starts_with("local_"));
  EXPECT_TRUE(entries().empty()) << "a device-only book never goes to the cloud";

  // The search matches neither device book, yet both are listed and counted. The cloud book is
  // absent, as the total of 2 shows.
  auto online = must(run(services_->books()->loadShelf({1, 20, "title", "no match at all", std::nullopt})));
  EXPECT_EQ(online.total, 2);
  ASSERT_EQ(online.books.size(), 2u) << "device books are added to every page, whatever the search";

  cloud_->stop();
  // The offline shelf holds only device books, newest first. The language counts cover their two
  // languages, de and en.
  auto offline = must(run(services_->books()->loadShelf({})));
  ASSERT_EQ(offline.books.size(), 2u);
  EXPECT_EQ(offline.total, 2);
  EXPECT_EQ(offline.books[0].id, second);
  EXPECT_EQ(offline.books[1].id, first);
  EXPECT_EQ(offline.books[0].library, "local");
  EXPECT_EQ(offline.languageCounts.size(), 2u);

  // Progress of a device-only book: kept in the row, not queued.
  must(run(services_->books()->saveProgress({second, "text", 0.5, 7})));
  EXPECT_TRUE(entries().empty());
  auto detail = must(run(services_->books()->loadDetail(second, api::Touch::Yes, {})));
  ASSERT_TRUE(detail.progress);
  EXPECT_EQ(detail.progress->rawStart, 7);
  EXPECT_EQ(detail.toc.size(), 1u);
  auto shelf = must(run(services_->books()->loadShelf({})));
  // The worked numbers: "A text " is 7 UTF-16 units, the emoji is 2 and " here." is 6, which makes
  // 15. The saved start of 7 therefore gives a ratio of 7/15.
  EXPECT_DOUBLE_EQ(*shelf.books[0].progressRatio, 7.0 / 15.0) << "UTF-16 length: the emoji counts two";

  // Renamed, edited and removed on this device only.
  must(run(services_->books()->rename(second, "Renamed")));
  must(run(services_->books()->updateMetadata({second, std::nullopt, "B", std::nullopt, std::nullopt})));
  detail = must(run(services_->books()->loadDetail(second, api::Touch::No, {})));
  EXPECT_EQ(detail.book.title, "Renamed");
  EXPECT_EQ(detail.book.author, "B");
  // A device-only book's settings never ask the cloud (which is down here).
  auto settings = must(run(services_->preferences()->getBookSettings(second)));
  // An empty prefs object comes back, together with the book's current title and language, even
  // though the cloud is down.
  EXPECT_EQ(settings.prefs, nlohmann::json::object());
  EXPECT_EQ(settings.book, (api::BookRef{second, "Renamed", "en"}));
  must(run(services_->preferences()->putBookSettings(second, {{"fontSize", 20}})));
  EXPECT_EQ(must(run(services_->preferences()->getBookSettings(second))).prefs["fontSize"], 20);
  EXPECT_TRUE(entries().empty()) << "nothing about a device-only book is queued";
  must(run(services_->books()->remove(second)));
  EXPECT_TRUE(rows("SELECT id FROM hybrid_books WHERE id = ?", {second}).empty());
  // Removing a device-only book also removes its per-book settings row.
  EXPECT_TRUE(rows("SELECT book_id FROM hybrid_book_settings WHERE book_id = ?", {second}).empty());
}

TEST_F(CloudSyncTest, ACloudBookOpenedOnceOpensOfflineWithItsContentsAndPosition) {
  const std::string book = cloudBook();
  must(run(services_->books()->saveProgress({book, "clever", 0.4, 20})));
  replay();
  EXPECT_TRUE(entries().empty());
  auto online = must(run(services_->books()->loadDetail(book, api::Touch::Yes, {})));
  cloud_->stop();
  // A progress save made offline is queued as one entry and is also written into the cached book
  // row.
  must(run(services_->books()->saveProgress({book, "rich", 0.9, 36})));
  auto offline = must(run(services_->books()->loadDetail(book, api::Touch::Yes, {})));
  EXPECT_EQ(offline.book.content, online.book.content);
  ASSERT_TRUE(offline.progress);
  EXPECT_EQ(offline.progress->rawStart, 36);
  EXPECT_EQ(entries().size(), 1u);
  cloud_->start();
  // Back online before the replay: the cloud still has the older position, the device's
  // newer one is what the book opens at, and the cached copy keeps it.
  auto reopened = must(run(services_->books()->loadDetail(book, api::Touch::Yes, {})));
  ASSERT_TRUE(reopened.progress);
  EXPECT_EQ(reopened.progress->rawStart, 36);
  // The cached row keeps the device's newer start of 36, not the older 20 that the cloud returned.
  EXPECT_EQ(rows("SELECT progress_raw_start FROM hybrid_books WHERE id = ?", {book}).at(0).integer("progress_raw_start"), 36);
  replay();
  auto after = must(h_.run(api::books::loadDetail(h_.client, book, api::Touch::No)));
  EXPECT_EQ(after.progress->rawStart, 36);
  // Removed from the cloud: the copy on this device goes too.
  must(run(services_->books()->remove(book)));
  // Removing a cloud book deletes the local cached row as well.
  EXPECT_TRUE(rows("SELECT id FROM hybrid_books WHERE id = ?", {book}).empty());
}

TEST_F(CloudSyncTest, AGradeGivenOfflineLeavesOneEntryAndAnEmptyAnswer) {
  const std::string book = cloudBook();
  auto word = must(run(services_->vocabulary()->create(newWord(book, "handsome"))));
  api::DueQuery query{book, std::string("noun"), true};
  // This is a separate query object with the same field values, so the offline snapshot is found
  // by those values, not by the object.
  api::DueQuery sameKeys{book, std::string("noun"), true};
  auto online = must(run(services_->review()->fetchDue(query)));
  auto stats = must(run(services_->review()->fetchStats()));
  cloud_->stop();
  // Offline, the grade is queued as one review entry, and the answer is an empty object rather
  // than the cloud's reply.
  auto answer = must(run(services_->review()->submitGrade(word.id, api::ReviewGrade::Know)));
  EXPECT_EQ(answer, nlohmann::json::object());
  auto pending = entries();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].domain, "review");
  EXPECT_EQ(pending[0].op, "submitGrade");
  EXPECT_EQ(pending[0].payload, (nlohmann::json{{"entryId", word.id}, {"grade", "know"}}));
  auto cached = must(run(services_->review()->fetchDue(sameKeys)));
  EXPECT_EQ(cached.count, online.count);
  EXPECT_EQ(must(run(services_->review()->fetchStats())), stats);
  // An empty query was never fetched online, so offline it has no snapshot and the call fails.
  EXPECT_FALSE(run(services_->review()->fetchDue({})).ok()) << "a filter never fetched online has no snapshot";
  cloud_->start();
  replay();
  EXPECT_TRUE(entries().empty());
}

TEST_F(CloudSyncTest, PreferencesAreWrittenLocallyAndReachTheCloud) {
  cloud_->stop();
  // The put answers at once with what was written, even though the cloud is down.
  auto written = must(run(services_->preferences()->putReadingPrefs({{"fontSize", 22}})));
  EXPECT_EQ(written["fontSize"], 22);
  EXPECT_EQ(must(run(services_->preferences()->getReadingPrefs()))["fontSize"], 22);
  cloud_->start();
  replay();
  EXPECT_TRUE(entries().empty());
  // After the replay, the value is read back from the cloud.
  auto fromCloud = must(run(services_->preferences()->getReadingPrefs()));
  EXPECT_EQ(fromCloud["fontSize"], 22);
}

TEST_F(CloudSyncTest, LocalDataBelongsToTheUserWhoMadeIt) {
  const std::string book = cloudBook();
  must(run(services_->preferences()->putReadingPrefs({{"fontSize", 22}})));
  LocalOnlyBookInput input{"Mine", std::nullopt, "en", "Text.", "h", nlohmann::json::array(), std::nullopt};
  must(run(services_->books()->createLocalOnlyBook(input, userId_)));
  replay();
  cloud_->stop();
  must(run(services_->bookmarks()->create(book, {1, "x", "", std::nullopt})));
  const std::string first = userId_;

  // Someone else signs in on this device.
  userId_ = "another-user";
  // The services are rebuilt for the new user, as a new sign-in would do.
  services_ = makeServices();
  EXPECT_TRUE(must(run(services_->books()->loadShelf({}))).books.empty());
  // The stored preferences belong to the first user, so the new user gets a failure rather than
  // that user's values.
  EXPECT_FALSE(run(services_->preferences()->getReadingPrefs()).ok()) << "the first user's preferences are gone";
  replay();
  // The replay runs as the new user and skips the first user's queued bookmark, which stays
  // pending.
  EXPECT_EQ(entries().size(), 1u) << "the first user's change waits for them";

  // Deleting the first user's account removes what they left here.
  must(run(services_->owner().forgetUser(first)));
  // forgetUser removes the first user's outbox entries, bookmarks and books.
  EXPECT_TRUE(entries().empty());
  EXPECT_TRUE(rows("SELECT id FROM hybrid_bookmarks").empty());
  EXPECT_TRUE(rows("SELECT id FROM hybrid_books").empty());
}

TEST_F(CloudSyncTest, EntriesWrittenBeforeEntriesHadAUserGoToTheOnlyUserOrAreDropped) {
  const std::string book = cloudBook();
  // An offline bookmark, its entry as an older release wrote it: without a user.
  auto legacyEntry = [&](const std::string& label) {
    cloud_->stop();
    must(run(services_->bookmarks()->create(book, {1, label, "", std::nullopt})));
    // Clearing user_id makes the queued entry look as if it was written before entries had a user.
    must(h_.run(db_->run("UPDATE outbox SET user_id = ''", {})));
    cloud_->start();
    // The services are rebuilt so that the next start of the application handles the userless
    // entry.
    services_ = makeServices();  // the next start of the application
  };
  // Nobody else has signed in here: the entry is this user's, and it goes out.
  legacyEntry("from an older release");
  replay();
  EXPECT_TRUE(entries().empty());
  EXPECT_EQ(must(h_.run(api::bookmarks::listByBook(h_.client, book))).size(), 1u);

  // Another user was the last one here: nobody can tell whose the entry is, so it is dropped.
  must(h_.run(db_->run("INSERT OR REPLACE INTO hybrid_owner (user_key, user_id) VALUES ('local', 'someone-else')", {})));
  // The owner row now names another user, so this userless entry cannot be given to anyone. It is
  // dropped, and the cloud keeps only the first bookmark.
  legacyEntry("whose?");
  replay();
  EXPECT_TRUE(entries().empty());
  EXPECT_EQ(must(h_.run(api::bookmarks::listByBook(h_.client, book))).size(), 1u);
}

TEST_F(CloudSyncTest, ACreateRefusedFiveTimesIsListedWithTheCloudsReasonAndCanBeDiscarded) {
  cloud_->stop();
  // A bookmark in a book the cloud does not have: every replay is refused.
  auto made = must(run(services_->bookmarks()->create("no-such-book", {2, "Lost", "", std::nullopt})));
  cloud_->start();
  // Each pass is refused with 404. After kMaxAttempts refusals the entry is set aside, and the
  // extra pass shows it stays there.
  for (int i = 0; i < kMaxAttempts + 1; ++i) replay();
  auto listed = must(run(services_->setAside()));
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].domain, "bookmarks");
  EXPECT_EQ(listed[0].op, "create");
  // The summary shown for a set-aside bookmark create is its label.
  EXPECT_EQ(listed[0].summary, "Lost");
  EXPECT_NE(listed[0].reason.find("(HTTP 404)"), std::string::npos) << listed[0].reason;

  // An id that matches no set-aside entry returns false and changes nothing.
  EXPECT_FALSE(must(run(services_->discard(listed[0].id + 1000)))) << "only a set-aside entry can be discarded";
  EXPECT_TRUE(must(run(services_->discard(listed[0].id))));
  EXPECT_TRUE(entries().empty());
  // Discarding a set-aside create also deletes the local record it made.
  EXPECT_TRUE(rows("SELECT id FROM hybrid_bookmarks WHERE id = ?", {made.id}).empty()) << "the record it made goes too";
  EXPECT_TRUE(must(run(services_->setAside())).empty());
}

}  // namespace
}  // namespace orlavin::sync
