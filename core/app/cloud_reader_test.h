#pragma once
// A reading session against the reference cloud, for tests of the whole core: the cloud
// service started in a temporary folder with a user "reader" and one English book of the
// test's text, and a core signed in as that user whose interface is the stand-in.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <memory>
#include <string>
#include <utility>

#include "core/api/auth_api.h"
#include "core/api/books_api.h"
#include "core/app/command_test_support.h"
#include "core/app/core.h"
#include "core/app/core_test_support.h"
#include "core/app/interface_stand_in.h"
#include "core/base/test_dir.h"
#include "core/net/test_harness.h"
#include "core/sync/sync_test_support.h"

namespace orlavin::app_testing {

// `count` paragraphs of about 75 characters, numbered from 1, each its own paragraph.
inline std::string numberedParagraphs(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) {
    text += "Paragraph " + std::to_string(i) + " begins here. It has a second sentence that runs on a little.\n\n";
  }
  return text;
}

// What `fetch` answers once `done` holds for it, asked every 100 ms for up to 10 s (changes
// sent through the outbox reach the cloud later); its last answer otherwise.
template <typename Fetch, typename Done>
auto eventually(Fetch fetch, Done done) -> decltype(fetch()) {
  for (int i = 0; i < 100; ++i) {
    auto answer = fetch();
    if (done(answer)) return answer;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return fetch();
}

class CloudReaderTest : public ::testing::Test {
 protected:
  explicit CloudReaderTest(std::string text) : text_(std::move(text)) {}

  void SetUp() override {
#ifndef ORLAVIN_CLOUD_EXE
    GTEST_SKIP() << "orlavin-cloud is not part of this build";
#else
    cloud_ = std::make_unique<sync::testing::CloudProcess>(dir_.path() / "cloud");
    ASSERT_FALSE(cloud_->port().empty()) << "orlavin-cloud did not start";
    client_.registry.setApiOrigin(origin());
    auto registered = client_.run(api::auth::registerUser(client_.client, "reader", "reader@example.org", "secret-one"));
    ASSERT_TRUE(registered.ok() && registered->ok);
    api::CreateBookRequest upload{"A Book", "Someone", "en", text_, ""};
    auto created = client_.run(api::books::createFromUpload(client_.client, upload));
    ASSERT_TRUE(created.ok());
    bookId_ = created->id;
#endif
  }

  std::string origin() const { return "http://127.0.0.1:" + cloud_->port(); }

  // What a test adds to the core's configuration before it starts.
  virtual void adjustConfig(CoreConfig&) {}

  // Starts the core and signs in.
  void startCore() {
    CoreConfig config{dir_.path() / "app", origin()};
    adjustConfig(config);
    std::filesystem::create_directories(config.dataDir);
    core_ = std::make_unique<Core>(std::move(config), ui_);
    ui_.core = core_.get();
    core_->start();
    ASSERT_EQ(call(*core_, "auth.login", {{"identity", "reader"}, {"password", "secret-one"}})["ok"], true);
  }

  // Starts the core signed in and opens the book at 18 px in a 664 × 856 page; waits for its
  // layout when asked.
  void openBook(bool waitForLayout = true) {
    ASSERT_NO_FATAL_FAILURE(startCore());
    ASSERT_EQ(call(*core_, "reader.open", {{"bookId", bookId_}})["ok"], true);
    call(*core_, "reader.setProbeMounted", {{"mounted", true}});
    call(*core_, "reader.setContentBox", {{"width", 664}, {"height", 856}});
    setFontSize(18);
    call(*core_, "reader.setPreferencesReady", {{"user", true}, {"book", true}});
    if (waitForLayout) {
      ASSERT_TRUE(ui_.waitForReader(ready)) << ui_.fields().dump();
    }
  }

  void setFontSize(int px) {
    call(*core_, "reader.setTypography", {{"fontSize", px}, {"fontFamily", ""}, {"theme", "light"}});
  }

  void goToPage(int page) {
    ASSERT_EQ(call(*core_, "reader.goToPage", {{"pageNumber", page}})["ok"], true);
    ASSERT_TRUE(ui_.waitForReader([&](const nlohmann::json& f) { return pageShown(f) == page; }));
  }

  TestDir dir_;
  std::unique_ptr<sync::testing::CloudProcess> cloud_;
  net::testing::ClientHarness client_;
  const std::string text_;
  std::string bookId_;
  InterfaceStandIn ui_;  // outlives the core, which emits to it
  std::unique_ptr<Core> core_;
};

}  // namespace orlavin::app_testing
