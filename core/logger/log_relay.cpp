/*
 * Rate-limits report records for the cloud with a token bucket that refills lazily on each submit,
 * and gathers the drops into one delayed summary.
 */
#include "core/logger/log_relay.h"

#include <algorithm>

#include "core/logger/serializer.h"

namespace orlavin::logging {

double monotonicSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

LogRelay::LogRelay(Sender send, Clock now, Scheduler schedule)
    : send_(std::move(send)), now_(std::move(now)), schedule_(std::move(schedule)) {
  lastRefill_ = now_();
}

void LogRelay::submit(LogLevel level, const LogRecord& record, const std::optional<std::string>& url) {
  bool sendNow = false;
  bool scheduleSummary = false;
  {
    std::lock_guard lock(mutex_);
    if (url) lastUrl_ = url;
    const double now = now_();
    // Example: with 0.4 tokens and 0.5 s since the last submit, the bucket holds 0.4 + 0.5 × 2 =
    // 1.4, so the record is sent and 0.4 remains. After a long pause the cap holds the bucket at
    // 5.
    tokens_ = std::min(kBurst, tokens_ + (now - lastRefill_) * kRefillPerSec);
    lastRefill_ = now;
    if (tokens_ >= 1) {
      tokens_ -= 1;
      sendNow = true;
    } else {
      ++dropped_;
      if (!summaryPending_) summaryPending_ = scheduleSummary = true;
    }
  }
  // Sending and scheduling happen after the lock is released, because a scheduler that ran the
  // callback at once would otherwise lock mutex_ again in sendSummary.
  try {
    if (sendNow) send_(relayRecord(level, record, url));
    if (scheduleSummary) schedule_(kDropSummaryDelay, [this] { sendSummary(); });
  } catch (...) {
    // Logging never fails its caller.
  }
}

void LogRelay::sendSummary() {
  int dropped;
  std::optional<std::string> url;
  {
    std::lock_guard lock(mutex_);
    dropped = dropped_;
    dropped_ = 0;
    // Clearing the flag lets the next drop schedule a fresh summary.
    summaryPending_ = false;
    url = lastUrl_;
  }
  if (dropped <= 0) return;
  LogRecord summary{"clientLogger dropped " + std::to_string(dropped) + " records due to rate limit", std::nullopt,
                    std::nullopt};
  try {
    send_(relayRecord(LogLevel::Warn, summary, url));
  } catch (...) {
  }
}

}  // namespace orlavin::logging
