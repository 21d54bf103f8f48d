#pragma once
// Helpers shared by the tests of this folder.

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/test_dir.h"
#include "core/log/log_facility.h"
#include "core/store/run_blocking.h"
#include "core/store/sqlite_host.h"

namespace orlavin::testing {

// Sends the log facility's records to a file of its own for the duration of a test and reads
// back the messages (the part after the level).
class LogCapture {
 public:
  LogCapture() {
    log::Config config;
    config.toStdout = false;
    config.file = dir_.path() / "test.log";
    log::Facility::instance().configure(config);
  }
  ~LogCapture() { log::Facility::instance().configure(log::Config{}); }

  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    std::ifstream in(dir_.path() / "test.log");
    for (std::string line; std::getline(in, line);) {
      // "[date][time][target][LEVEL] message": the first "] " ends the level.
      auto level = line.find("] ");
      out.push_back(level == std::string::npos ? line : line.substr(level + 2));
    }
    return out;
  }
  // Messages that begin with `prefix`.
  std::vector<std::string> matching(std::string_view prefix) const {
    std::vector<std::string> out;
    for (auto& m : messages()) {
      if (m.rfind(prefix, 0) == 0) out.push_back(m);
    }
    return out;
  }

 private:
  TestDir dir_;
};

template <class T>
T must(Result<T> result) {
  if (!result.ok()) throw std::runtime_error("unexpected failure: " + result.error().message);
  return std::move(result).value();
}
inline void must(Result<void> result) {
  if (!result.ok()) throw std::runtime_error("unexpected failure: " + result.error().message);
}

// Runs an awaitable to completion and fails the test on an error result.
template <class T>
auto await(asio::awaitable<T> task) {
  return must(runBlocking(std::move(task)));
}

}  // namespace orlavin::testing
