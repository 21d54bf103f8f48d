#pragma once
// Sends `report` records to the cloud's log relay under a token bucket: at most kBurst records
// at once, refilled at kRefillPerSec. Records beyond it are dropped and counted; one summary
// record ("clientLogger dropped «n» records due to rate limit") follows 2,000 ms after the
// first drop, bypassing the bucket. Sending failures are ignored; nothing is retried.
//
// Thread-safe.

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "core/base/json.h"
#include "core/registry/ports.h"

namespace orlavin::logging {

class LogRelay {
 public:
  static constexpr double kBurst = 5;
  static constexpr double kRefillPerSec = 2;
  static constexpr std::chrono::milliseconds kDropSummaryDelay{2000};

  using Sender = std::function<void(nlohmann::json record)>;      // POST /api/v1/client-logs
  using Clock = std::function<double()>;                           // monotonic seconds
  using Scheduler = std::function<void(std::chrono::milliseconds, std::function<void()>)>;

  LogRelay(Sender send, Clock now, Scheduler schedule);

  void submit(LogLevel level, const LogRecord& record, const std::optional<std::string>& url);

 private:
  void sendSummary();

  Sender send_;
  Clock now_;
  Scheduler schedule_;
  std::mutex mutex_;
  double tokens_ = kBurst;      // guarded by mutex_
  double lastRefill_ = 0;      // guarded by mutex_
  int dropped_ = 0;            // guarded by mutex_
  bool summaryPending_ = false;  // guarded by mutex_
  std::optional<std::string> lastUrl_;  // guarded by mutex_
};

// A steady clock in seconds.
double monotonicSeconds();

}  // namespace orlavin::logging
