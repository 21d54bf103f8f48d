/*
 * Tests the logging path from a log call's arguments to the file and the relay. `serializeArgs`
 * turns mixed arguments into a record, and `hostPayload` renders that record as the file line.
 * `LogRelay` runs with an injected sender, clock and timer so that its rate limit and
 * dropped-record summaries can be stepped by hand. `mirrorRequest` is checked to write local lines
 * only. `DesktopLogger` is checked to write through the configured file facility and to relay only
 * explicit reports.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/base/atomic_file.h"
#include "core/base/test_dir.h"
#include "core/log/log_facility.h"
#include "core/logger/desktop_logger.h"
#include "core/logger/log_relay.h"
#include "core/logger/serializer.h"

namespace orlavin::logging {
namespace {

using nlohmann::json;

// The error gives its message to the text and its stack to `stack`, while the JSON object goes
// into both the text and the one-element context list.
TEST(LogSerializer, ErrorsTextsAndRecordsFollowTheRules) {
  auto record = serializeArgs({ErrorArg{"boom", "TypeError", "at f (a.js:1)"}, json{{"bookId", "b1"}}});
  EXPECT_EQ(record.message, R"(boom {"bookId":"b1"})");
  EXPECT_EQ(record.stack, "at f (a.js:1)");
  EXPECT_EQ(*record.context, json::parse(R"([{"bookId":"b1"}])"));
  // Message, line break, stack, then " | " and the JSON of the one-element context list.
  EXPECT_EQ(hostPayload(record), "boom {\"bookId\":\"b1\"}\nat f (a.js:1) | [{\"bookId\":\"b1\"}]");

  // Each case gives the joined message and whether any argument reached `context`; text,
  // `Undefined` and null never do, while numbers and arrays do.
  struct Case {
    std::vector<LogArg> args;
    const char* message;
    bool hasContext;
  } cases[] = {
      {{std::string("[paginate] done")}, "[paginate] done", false},
      {{Undefined{}, json(nullptr)}, "undefined null", false},
      {{ErrorArg{"", "RangeError", std::nullopt}}, "RangeError", false},
      {{ErrorArg{"", "", std::nullopt}}, "Error", false},
      {{std::string("[x]"), json(42), json::array({1, 2})}, "[x] 42 [1,2]", true},
      {{json(std::string("bad \xff utf8"))}, "\"bad \xef\xbf\xbd utf8\"", true},
  };
  for (const auto& c : cases) {
    auto r = serializeArgs(c.args);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(r.context.has_value(), c.hasContext) << c.message;
    EXPECT_NO_THROW((void)hostPayload(r));
  }
  // A record with text only and no stack or context is written as the bare message, with no
  // separator added.
  EXPECT_EQ(hostPayload(serializeArgs({std::string("plain")})), "plain");
}

// The relay gets a sender that collects bodies, a clock that reads `now` in seconds, and a
// scheduler that stores callbacks instead of running them, so each test decides when time passes
// and when the timer fires.
struct RelayFixture : ::testing::Test {
  double now = 100.0;
  std::vector<json> sent;
  std::vector<std::function<void()>> scheduled;
  LogRelay relay{[this](json r) { sent.push_back(std::move(r)); }, [this] { return now; },
                 [this](std::chrono::milliseconds delay, std::function<void()> fn) {
                   // Every summary the relay schedules must be asked for with a 2000 ms delay.
                   EXPECT_EQ(delay.count(), 2000);
                   scheduled.push_back(std::move(fn));
                 }};
  // Each report carries an address, so the tests can check that the relay passes it on.
  void report(const std::string& m) { relay.submit(LogLevel::Error, LogRecord{m, std::nullopt, std::nullopt}, "orlavin://localhost/read/b1"); }
};

// Five tokens let r0–r4 through, r5 is dropped and counted, and exactly one summary timer is
// scheduled for the drop.
TEST_F(RelayFixture, SixReportsAtOnceSendFiveThenOneSummary) {
  for (int i = 0; i < 6; ++i) report("r" + std::to_string(i));
  ASSERT_EQ(sent.size(), 5u);
  EXPECT_EQ(sent[0], json::parse(R"({"level":"error","message":"r0","url":"orlavin://localhost/read/b1"})"));
  ASSERT_EQ(scheduled.size(), 1u);
  // The clock moves past the 2000 ms delay before the stored callback runs, as a real timer would.
  now += 2.0;
  scheduled[0]();
  ASSERT_EQ(sent.size(), 6u);
  EXPECT_EQ(sent[5], json::parse(R"({"level":"warn","message":"clientLogger dropped 1 records due to rate limit","url":"orlavin://localhost/read/b1"})"));
  // The count starts again; a summary with nothing dropped sends nothing.
  scheduled[0]();
  EXPECT_EQ(sent.size(), 6u);
}

// The query holds a secret, and the relayed `url` must end before `?`, so neither the query nor
// the `#top` fragment leaves the process.
TEST_F(RelayFixture, TheReportedAddressLosesItsQueryAndFragment) {
  relay.submit(LogLevel::Error, LogRecord{"r", std::nullopt, std::nullopt},
               "orlavin://localhost/reset-password?userId=u1&secret=s3cr3t#top");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["url"], "orlavin://localhost/reset-password");
}

// Trace: five bursts use all five tokens; one second refills two, so only two of three "later" are
// sent (7); sixty seconds would refill 120 but the bucket holds five, so five of six "again" are
// sent (12).
TEST_F(RelayFixture, TokensRefillTwoPerSecondUpToFive) {
  for (int i = 0; i < 5; ++i) report("burst");
  now += 1.0;  // two tokens back
  for (int i = 0; i < 3; ++i) report("later");
  EXPECT_EQ(sent.size(), 7u);
  now += 60.0;  // never more than five
  for (int i = 0; i < 6; ++i) report("again");
  EXPECT_EQ(sent.size(), 12u);
}

// Seven submits exceed the five tokens, so the drop path that schedules a summary also runs, and
// both the throwing sender and the throwing scheduler must be absorbed inside `submit`.
TEST(LogRelay, AFailingSenderDoesNotReachTheCaller) {
  LogRelay relay([](json) { throw std::runtime_error("offline"); }, monotonicSeconds,
                 [](std::chrono::milliseconds, std::function<void()>) { throw std::runtime_error("no timer"); });
  for (int i = 0; i < 7; ++i) EXPECT_NO_THROW(relay.submit(LogLevel::Info, {"m", std::nullopt, std::nullopt}, std::nullopt));
}

// Fails the test if anything relays, which proves that `mirrorRequest` only writes local lines.
struct CapturingLogger : ClientLogger {
  std::vector<std::pair<LogLevel, LogRecord>> records;
  void log(LogLevel level, const LogRecord& r) override { records.emplace_back(level, r); }
  void report(LogLevel, const LogRecord&, const std::optional<std::string>&) override { FAIL() << "mirror must not relay"; }
};

// A cloud reply gives one Info line with the request as context, even on a 401. A successful
// non-API request gives nothing. A failure with an error text and no status gives an Error line
// whatever the address.
TEST(RequestMirror, OneInfoLinePerCloudReplyAndErrorsForEveryFailure) {
  CapturingLogger logger;
  mirrorRequest(logger, {"http://127.0.0.1:8787/api/v1/books/b1/notes", "GET", 401, std::nullopt, 12}, true);
  ASSERT_EQ(logger.records.size(), 1u);
  EXPECT_EQ(logger.records[0].first, LogLevel::Info);
  EXPECT_EQ(logger.records[0].second.context->at(0),
            json::parse(R"({"url":"http://127.0.0.1:8787/api/v1/books/b1/notes","method":"GET","status":401,"ok":false,"durationMs":12})"));
  EXPECT_EQ(logger.records[0].second.message.rfind("[fetch] ", 0), 0u);

  mirrorRequest(logger, {"https://fonts.example/x.woff2", "GET", 200, std::nullopt, 3}, false);
  EXPECT_EQ(logger.records.size(), 1u);  // not an API address: no line
  mirrorRequest(logger, {"https://fonts.example/x.woff2", "GET", std::nullopt, "Could not connect", 3}, false);
  ASSERT_EQ(logger.records.size(), 2u);
  EXPECT_EQ(logger.records[1].first, LogLevel::Error);
  EXPECT_EQ(logger.records[1].second.context->at(0)["error"], "Could not connect");
}

// The facility is set to Info, so Debug lines never reach the file. Warn lines carry the JSON in
// the text and again after " | ". `report` both writes the line and relays it.
TEST(DesktopLogger, PlainDebugStaysOutOfTheFileReportsAreRelayed) {
  TestDir dir;
  auto file = dir.path() / "Orlavin.log";
  ASSERT_TRUE(log::Facility::instance().configure({log::Level::Info, false, file, log::kMaxFileBytes}));
  std::vector<json> relayed;
  auto relay = std::make_shared<LogRelay>([&](json r) { relayed.push_back(r); }, monotonicSeconds,
                                          [](std::chrono::milliseconds, std::function<void()>) {});
  DesktopLogger logger(relay);
  logWith(logger, LogLevel::Debug, "[anchorService] hidden");
  logWith(logger, LogLevel::Warn, "[anchorService] shown", json{{"page", 3}});
  logger.report(LogLevel::Error, serializeArgs({std::string("[paginate] failed")}));
  // Reconfiguring without a file ends writes to it before the text is read back.
  log::Facility::instance().configure({log::Level::Info, false, std::nullopt, log::kMaxFileBytes});

  auto text = readWholeFile(file).valueOr("");
  EXPECT_EQ(text.find("hidden"), std::string::npos);
  EXPECT_NE(text.find("[core][WARN] [anchorService] shown {\"page\":3} | [{\"page\":3}]\n"), std::string::npos);
  EXPECT_NE(text.find("[core][ERROR] [paginate] failed\n"), std::string::npos);
  ASSERT_EQ(relayed.size(), 1u);  // plain calls never reach the relay
  EXPECT_EQ(relayed[0]["message"], "[paginate] failed");
}

}  // namespace
}  // namespace orlavin::logging
