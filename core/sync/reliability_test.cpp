// The offline burst survives being killed: a writer process makes bookmarks while the cloud
// is down and is killed (SIGKILL) at random moments, then restarted, several times; once the
// cloud is back, every write that committed locally reaches the cloud exactly once and the
// local rows match the cloud's. ORLAVIN_SYNC_BURST sets the number of writes (200 by default).

#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "core/api/bookmarks_api.h"
#include "core/sync/sync_test_support.h"

namespace orlavin::sync {
namespace {

using testing::CloudSyncTest;
using testing::must;

#ifdef ORLAVIN_BURST_WRITER
struct Round {
  int lastStarted = -1;  // the last write the writer began, committed or not
  std::set<int> printed;
};

Round runWriter(const std::vector<std::string>& args, int killAfter, std::mt19937& rng) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<std::string> all = {ORLAVIN_BURST_WRITER};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  FILE* out = fdopen(fds[0], "r");
  Round round;
  char line[256];
  bool killed = false;
  // Everything the writer printed before it died is still in the pipe: read to the end.
  while (std::fgets(line, sizeof line, out)) {
    int i = 0;
    if (std::sscanf(line, "start %d", &i) == 1) round.lastStarted = i;
    if (std::sscanf(line, "committed %d", &i) == 1) {
      round.printed.insert(i);
      if (!killed && killAfter > 0 && static_cast<int>(round.printed.size()) == killAfter) {
        // Land somewhere inside a later write: its cloud call, its transaction or a pass.
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(rng)));
        kill(pid, SIGKILL);
        killed = true;
      }
    }
  }
  std::fclose(out);
  int status = 0;
  waitpid(pid, &status, 0);
  return round;
}
#endif

TEST_F(CloudSyncTest, WritesCommittedBeforeAKillAllReachTheCloudOnce) {
#ifndef ORLAVIN_BURST_WRITER
  GTEST_SKIP() << "the burst writer is not part of this build";
#else
  const char* configured = std::getenv("ORLAVIN_SYNC_BURST");
  const int total = configured ? std::atoi(configured) : 200;
  const std::string book = cloudBook();
  const std::string origin = cloud_->origin();
  cloud_->stop();

  const unsigned seed = std::random_device{}();
  std::mt19937 rng(seed);
  int next = 0, rounds = 0, kills = 0, begun = 0;
  std::set<std::string> printed;
  while (next < total) {
    const int remaining = total - next;
    // Up to four kills, then the writer is let finish.
    const int killAfter = kills < 4 && remaining > 1 ? std::uniform_int_distribution<int>(1, remaining - 1)(rng) : 0;
    const std::string prefix = "burst-" + std::to_string(rounds) + "-";
    Round round = runWriter({(dir_.path() / "orlavin.db").string(), origin, userId_, book, prefix,
                             std::to_string(next), std::to_string(remaining)},
                            killAfter, rng);
    for (int i : round.printed) printed.insert(prefix + std::to_string(i));
    // The write begun last may or may not have committed; the check below counts what the
    // file holds, and the next run goes on after it.
    if (round.lastStarted >= next) begun += round.lastStarted - next + 1;
    next = std::max(next + 1, round.lastStarted + 1);
    ++rounds;
    if (killAfter > 0) ++kills;
  }

  std::multiset<std::string> local;
  for (const auto& row : rows("SELECT label FROM hybrid_bookmarks")) local.insert(row.text("label"));
  for (const auto& label : printed) EXPECT_EQ(local.count(label), 1u) << label << " was reported committed";
  const std::size_t pendingBefore = entries().size();
  EXPECT_EQ(pendingBefore, local.size()) << "every committed row has its outbox entry";

  cloud_->start();
  const auto began = std::chrono::steady_clock::now();
  for (int i = 0; i < 5 && !entries().empty(); ++i) replay();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  EXPECT_TRUE(entries().empty());

  std::multiset<std::string> cloud;
  std::set<std::string> cloudIds;
  for (const auto& b : must(h_.run(api::bookmarks::listByBook(h_.client, book)))) {
    cloud.insert(b.label.value_or(""));
    cloudIds.insert(b.id);
  }
  EXPECT_EQ(cloud, local) << "the cloud holds exactly the committed writes, each once";
  std::set<std::string> localIds;
  for (const auto& row : rows("SELECT id FROM hybrid_bookmarks")) localIds.insert(row.text("id"));
  EXPECT_EQ(localIds, cloudIds);

  std::printf("[burst] seed %u: %d writes begun over %d runs (%d killed), %zu committed locally (%zu reported), "
              "%zu replayed in %.2f s (%.0f entries/s)\n",
              seed, begun, rounds, kills, local.size(), printed.size(), pendingBefore, seconds,
              static_cast<double>(pendingBefore) / seconds);
#endif
}

}  // namespace
}  // namespace orlavin::sync
