/*
 * Tests the log facility through its process-wide instance. A fixture points it at a fresh
 * temporary file, each test writes lines and reads the file back, and TearDown detaches the file
 * so later tests never write into a removed directory. Standard output is off in every configured
 * case.
 */
#include "core/log/log_facility.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>
#include <vector>

#include "core/base/atomic_file.h"
#include "core/base/test_dir.h"

namespace orlavin::log {
namespace {

TEST(LogFacility, LineFormatIsUtcWithTargetAndLevel) {
  // 2026-01-02 03:04:05 UTC
  auto when = std::chrono::system_clock::from_time_t(1767323045);
  // Brackets inside the message are written as they are.
  EXPECT_EQ(formatLine(when, "webview", Level::Warn, "[paginate] done"),
            "[2026-01-02][03:04:05][webview][WARN] [paginate] done\n");
}

struct FacilityFixture : ::testing::Test {
  TestDir dir;
  // Two folders that do not exist yet, so configure() must create the parents.
  std::filesystem::path file = dir.path() / "logs" / "deep" / "Orlavin.log";
  Facility& facility = Facility::instance();

  void configure(std::uint64_t cap = kMaxFileBytes) {
    ASSERT_TRUE(facility.configure(Config{Level::Info, false, file, cap}));
  }
  std::string contents() { return readWholeFile(file).valueOr(""); }
  void TearDown() override { facility.configure(Config{Level::Info, false, std::nullopt, kMaxFileBytes}); }
};

TEST_F(FacilityFixture, InfoAndAboveReachTheFileDebugDoesNot) {
  configure();
  facility.write(Level::Debug, "webview", "hidden");
  facility.write(Level::Trace, "webview", "hidden too");
  facility.write(Level::Info, "webview", "shown");
  facility.write(Level::Error, "webview", "bad");
  auto text = contents();
  EXPECT_EQ(text.find("hidden"), std::string::npos);
  EXPECT_TRUE(std::regex_search(text, std::regex(R"(^\[\d{4}-\d\d-\d\d\]\[\d\d:\d\d:\d\d\]\[webview\]\[INFO\] shown\n)")));
  EXPECT_NE(text.find("[webview][ERROR] bad\n"), std::string::npos);
}

TEST_F(FacilityFixture, FileIsBegunAfreshWhenTheNextLineWouldPassTheCap) {
  const std::string message(40, 'x');
  // The stamp has a fixed width, so a line formatted now has the same length as the lines written
  // later.
  const auto lineSize = formatLine(std::chrono::system_clock::now(), "t", Level::Info, message).size();
  // With line length L, the third line gives 2L + L = 3L, which is not over the cap, so it stays.
  // The fourth gives 3L + L > 3L, so the file is removed first.
  configure(lineSize * 3);  // exactly three lines fit
  for (int i = 0; i < 3; ++i) facility.write(Level::Info, "t", message);
  EXPECT_EQ(contents().size(), lineSize * 3);
  facility.write(Level::Info, "t", message);
  EXPECT_EQ(contents().size(), lineSize);  // one file only, holding just the newest line
  int files = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(file.parent_path())) ++files;
  EXPECT_EQ(files, 1);
}

TEST_F(FacilityFixture, AnOversizedLineStillLandsInAnEmptyFile) {
  // The file does not exist yet, so nothing is removed and the line is written even though it is
  // longer than 10 bytes.
  configure(10);
  facility.write(Level::Info, "t", "a line longer than the cap");
  EXPECT_NE(contents().find("a line longer than the cap"), std::string::npos);
}

TEST_F(FacilityFixture, LinesFromManyThreadsAreWrittenWholeAndOnce) {
  configure();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) facility.write(Level::Info, "t", "thread " + std::to_string(t) + " line " + std::to_string(i));
    });
  for (auto& th : threads) th.join();
  auto text = contents();
  // Each match must be a complete line. An interleaved write would break a match and bring the
  // count below 4 × 200 = 800.
  std::regex line(R"(\[[^\]]+\]\[[^\]]+\]\[t\]\[INFO\] thread \d line \d+\n)");
  auto count = std::distance(std::sregex_iterator(text.begin(), text.end(), line), std::sregex_iterator());
  EXPECT_EQ(count, 800);
}

TEST_F(FacilityFixture, UncreatableDirectoryIsReported) {
  auto blocker = dir.path() / "plain-file";
  ASSERT_TRUE(writeFileAtomically(blocker, "x").ok());
  std::string error;
  // A regular file sits where a folder must be created, so create_directories fails.
  EXPECT_FALSE(facility.configure(Config{Level::Info, false, blocker / "logs" / "Orlavin.log", kMaxFileBytes}, &error));
  EXPECT_NE(error.find("cannot create log directory"), std::string::npos);
}

// The relative path works because only the last two folders above the file are looked at.
TEST(LogTarget, NamesTheModuleOfTheWritingSourceFile) {
  const std::pair<const char*, const char*> rows[] = {
      {"/work/main/core/layout/reader_controller.cpp", "layout"},
      {"../../../core/sync/outbox.cpp", "sync"},  // relative, as a cached build compiles
      {"core/app/core.cpp", "app"},
      {"/src/orlavin/host/gtk/gtk_shell.cpp", "host"},
      {"/src/orlavin/host/app.cpp", "host"},
      {"cloud/service/auth_routes.cpp", "cloud"},
      {"/src/tools/commands/import.cpp", "tool"},
      {"/home/core/work/bench/reader_bench.cpp", "orlavin"},  // "core" above the tree is not a module
      {"main.cpp", "orlavin"},
  };
  for (const auto& [file, target] : rows) EXPECT_EQ(targetOfSource(file), target) << file;
}

TEST_F(FacilityFixture, ConvenienceLinesCarryTheirModule) {
  configure();
  // This test file sits in core/log, so its own call is tagged "log".
  info("hello");
  EXPECT_NE(contents().find("[log][INFO] hello"), std::string::npos) << contents();
}

TEST(LogLevel, ParsesTheInterfaceLevels) {
  EXPECT_EQ(parseLevel("debug"), Level::Debug);
  EXPECT_EQ(parseLevel("warn"), Level::Warn);
  EXPECT_FALSE(parseLevel("WARN").has_value());
}

}  // namespace
}  // namespace orlavin::log
