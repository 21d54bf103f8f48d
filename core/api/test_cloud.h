#pragma once
// Test support: the reference cloud service started as its own process on a free loopback
// port, stopped when the object goes. Tests that include this define ORLAVIN_CLOUD_EXE
// through `orlavin_use_cloud_in_tests(<target>)`; without it origin() stays empty.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

extern char** environ;

namespace orlavin::api::testing {

// The service process; its stdout is read until it names the port it listens on.
class CloudProcess {
 public:
  // `extra` is added to the service's command line (--updates DIR, say).
  explicit CloudProcess(const std::filesystem::path& dir, std::vector<std::string> extra = {}) {
#ifdef ORLAVIN_CLOUD_EXE
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const std::string data = (dir / "data").string(), mail = (dir / "mail").string();
    std::vector<std::string> args = {ORLAVIN_CLOUD_EXE, "--listen", "127.0.0.1:0", "--data", data, "--mail-dir", mail};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    out_ = fdopen(fds[0], "r");
    const std::regex listening(R"(listening on (http://127\.0\.0\.1:\d+))");
    char line[4096];
    while (pid_ && out_ && std::fgets(line, sizeof line, out_)) {
      std::cmatch m;
      if (std::regex_search(line, m, listening)) {
        origin_ = m[1];
        break;
      }
    }
#else
    (void)dir;
    (void)extra;
#endif
  }
  ~CloudProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
    if (out_) std::fclose(out_);
  }
  const std::string& origin() const { return origin_; }

 private:
  pid_t pid_ = 0;
  FILE* out_ = nullptr;
  std::string origin_;
};

}  // namespace orlavin::api::testing
