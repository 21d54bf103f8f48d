// The client against the reference cloud service, started as its own process on a free
// loopback port. Skipped when the service was not built with this tree.

#include <gtest/gtest.h>

#include "core/api/auth_api.h"
#include "core/api/bookmarks_api.h"
#include "core/api/books_api.h"
#include "core/api/notes_api.h"
#include "core/base/test_dir.h"
#include "core/api/test_cloud.h"
#include "core/net/test_harness.h"

namespace orlavin::api {
namespace {

using net::testing::ClientHarness;
using testing::CloudProcess;

// Each test gets its own directory, cloud process and client harness. SetUp points the harness
// registry at the started process's origin before any request is made.
class CloudServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef ORLAVIN_CLOUD_EXE
    GTEST_SKIP() << "orlavin-cloud is not part of this build";
#else
    cloud_ = std::make_unique<CloudProcess>(dir_.path());
    // An empty origin means the process never came up, so the test stops before any request.
    ASSERT_FALSE(cloud_->origin().empty()) << "orlavin-cloud did not start";
    h_.registry.setApiOrigin(cloud_->origin());
#endif
  }

  TestDir dir_;
  std::unique_ptr<CloudProcess> cloud_;
  ClientHarness h_;
};

TEST_F(CloudServiceTest, AccountLifecycleAndBooksAgainstTheRealService) {
  HttpClient& http = h_.client;
  // Registration must succeed as a call, carry ok from the cloud, and leave a session secret that
  // the following calls rely on.
  auto registered = h_.run(auth::registerUser(http, "reader1", "reader1@example.org", "secret-one"));
  ASSERT_TRUE(registered.ok()) << registered.error().message;
  ASSERT_TRUE(registered->ok) << registered->body;
  ASSERT_TRUE(h_.session->secret);

  auto me = h_.run(auth::fetchCurrentUser(http));
  ASSERT_TRUE(me.ok()) << me.error().message;
  ASSERT_TRUE(me->has_value());
  EXPECT_EQ((*me)->username, "reader1");
  EXPECT_FALSE((*me)->isGuest);

  // After logout the secret is gone, and fetchCurrentUser answers with no user rather than an
  // error.
  ASSERT_TRUE(h_.run(auth::logout(http)).ok());
  EXPECT_FALSE(h_.session->secret);
  auto signedOut = h_.run(auth::fetchCurrentUser(http));
  ASSERT_TRUE(signedOut.ok()) << signedOut.error().message;
  EXPECT_FALSE(signedOut->has_value());

  // A wrong password is a cloud refusal, so the call succeeds with ok false and status 401.
  // Sign-in then works with the e-mail as identity.
  auto wrong = h_.run(auth::login(http, "reader1", "wrong-password"));
  ASSERT_TRUE(wrong.ok());
  EXPECT_FALSE(wrong->ok);
  EXPECT_EQ(wrong->status, 401);
  auto login = h_.run(auth::login(http, "reader1@example.org", "secret-one"));
  ASSERT_TRUE(login.ok());
  ASSERT_TRUE(login->ok) << login->body;

  // Only title, author, language, text and hash are set, so toc is empty and no isbn or cover
  // fields go out.
  CreateBookRequest upload{"Emma", "Jane Austen", "en", "Emma Woodhouse, handsome, clever, and rich.", "d41d8cd98f00b204e9800998ecf8427e"};
  auto created = h_.run(books::createFromUpload(http, upload));
  ASSERT_TRUE(created.ok()) << created.error().message << " " << created.error().body.value_or("");
  const std::string bookId = created->id;

  // A lang of "all" is dropped from the query, so the shelf should hold just the uploaded book.
  auto shelf = h_.run(books::loadShelf(http, {1, 20, "recent", "", "all"}));
  ASSERT_TRUE(shelf.ok()) << shelf.error().message;
  ASSERT_EQ(shelf->books.size(), 1u);
  EXPECT_EQ(shelf->books[0].id, bookId);
  EXPECT_EQ(shelf->books[0].author, "Jane Austen");

  // Progress at rawStart 6 is saved first so that loadDetail's reply carries it.
  ASSERT_TRUE(h_.run(books::saveProgress(http, {bookId, "handsome", 0.5, 6})).ok());
  auto detail = h_.run(books::loadDetail(http, bookId, Touch::Yes));
  ASSERT_TRUE(detail.ok()) << detail.error().message;
  EXPECT_EQ(detail->book.content, upload.text);
  ASSERT_TRUE(detail->progress);
  EXPECT_EQ(detail->progress->rawStart, 6);

  // The empty anchor text is left out of the request, so the stored bookmark has none.
  auto bookmark = h_.run(bookmarks::create(http, bookId, {1, "Start", "", std::nullopt}));
  ASSERT_TRUE(bookmark.ok()) << bookmark.error().message;
  auto marks = h_.run(bookmarks::listByBook(http, bookId));
  ASSERT_TRUE(marks.ok());
  ASSERT_EQ(marks->size(), 1u);
  EXPECT_FALSE((*marks)[0].anchorText);

  auto note = h_.run(notes::create(http, {bookId, 1, "clever", "", "A note", "yellow", 18, 24}));
  ASSERT_TRUE(note.ok()) << note.error().message << " " << note.error().body.value_or("");
  // Only the note text is changed; the colour given at creation must survive this partial update.
  auto updated = h_.run(notes::update(http, note->id, {"Changed", std::nullopt, std::nullopt}));
  ASSERT_TRUE(updated.ok()) << updated.error().message;
  EXPECT_EQ(updated->note, "Changed");
  EXPECT_EQ(updated->color, "yellow");

  // A request on a data path without a session: refused as unauthenticated. No session was
  // sent, so there is none to end.
  ASSERT_TRUE(h_.run(auth::logout(http)).ok());
  auto refused = h_.run(books::loadShelf(http, {}));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().status, 401);
  EXPECT_EQ(refused.error().code, ErrorCode::Unauthenticated);
  EXPECT_TRUE(h_.session->refusals.empty());
  EXPECT_TRUE(h_.platform->navigations.empty());

  // The unload-time send reaches the service with the session and is drained at shutdown.
  ASSERT_TRUE(h_.run(auth::login(http, "reader1", "secret-one")).ok());
  // The beacon only queues the send. Shutting down the network thread with a ten-second limit lets
  // it go out; a fresh network thread and client must then read rawStart 38 and anchor "rich".
  EXPECT_TRUE(books::saveProgressBeacon(http, {bookId, "rich", 0.9, 38}));
  h_.network->shutdown(std::chrono::seconds(10));
  net::NetworkThread fresh;
  HttpClient again(h_.registry, fresh);
  auto after = h_.run(books::loadDetail(again, bookId, Touch::No));
  ASSERT_TRUE(after.ok()) << after.error().message;
  ASSERT_TRUE(after->progress);
  EXPECT_EQ(after->progress->rawStart, 38);
  EXPECT_EQ(after->progress->anchorText, "rich");
}

}  // namespace
}  // namespace orlavin::api
