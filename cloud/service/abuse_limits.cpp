/*
 * Turns --rate-limit options into fields of an AbuseLimits, counts requests against those limits
 * in the database, and formats byte counts for messages. setRateLimit splits NAME=COUNT/SECONDS,
 * finds the field through limitNamed and overwrites it only when every number parses, so a bad
 * option leaves the limits as they were. countRequest takes one such RateLimit per request: a
 * single upsert on rate_counters either adds a hit to the bucket's fixed window or restarts it,
 * and the hit count it returns decides whether a wait is reported.
 */
#include "cloud/service/abuse_limits.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <chrono>

#include "cloud/service/util.h"

namespace orlavin::cloud {
namespace {

// Unknown names, an empty one included, give nullptr, which setRateLimit reports as a usage error;
// these names must match the list in rateLimitNames.
RateLimit* limitNamed(AbuseLimits& limits, std::string_view name) {
  if (name == "register") return &limits.registerPerAddress;
  if (name == "guest") return &limits.guestPerAddress;
  if (name == "recovery") return &limits.recoveryPerAddress;
  if (name == "recovery-account") return &limits.recoveryPerAccount;
  if (name == "client-log") return &limits.clientLogPerAddress;
  if (name == "client-log-account") return &limits.clientLogPerAccount;
  if (name == "signin") return &limits.signInPerAddress;
  return nullptr;
}

// Only a non-empty, fully consumed, non-negative decimal passes: "", "12x" and "-1" all fail.
bool readNumber(std::string_view text, std::int64_t& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size() && out >= 0;
}

}  // namespace

const char* rateLimitNames() { return "register, guest, recovery, recovery-account, client-log, client-log-account, signin"; }

Result<void> setRateLimit(AbuseLimits& limits, std::string_view option) {
  auto equals = option.find('=');
  RateLimit* limit = equals == std::string_view::npos ? nullptr : limitNamed(limits, option.substr(0, equals));
  if (!limit) return Error::of("--rate-limit wants NAME=COUNT/SECONDS with NAME one of " + std::string(rateLimitNames()));
  std::string_view value = option.substr(equals + 1);
  auto slash = value.find('/');
  std::int64_t count = 0;
  // Without "/SECONDS" the window stays as it was: "register=10" on the default {5, 60} gives {10,
  // 60}.
  std::int64_t seconds = limit->seconds;
  // With no slash, substr(0, npos) is the whole value, so "signin=0" sets count 0 and the limit is
  // off.
  if (!readNumber(value.substr(0, slash), count) ||
      (slash != std::string_view::npos && (!readNumber(value.substr(slash + 1), seconds) || seconds == 0)))
    return Error::of("--rate-limit " + std::string(option) + ": COUNT and SECONDS must be whole numbers (SECONDS above 0)");
  limit->count = count;
  limit->seconds = seconds;
  return success();
}

Result<std::optional<std::int64_t>> countRequest(SqlConnection& db, const std::string& bucket, const RateLimit& limit) {
  if (!limit.enabled()) return std::optional<std::int64_t>();
  const auto now = std::chrono::system_clock::now();
  const std::string nowText = isoTime(now);
  const std::string expired = isoTime(now - std::chrono::seconds(limit.seconds));
  // One statement both counts and reads, so two nodes never both see the last free slot. A
  // window that has run out starts again with this request.
  ORLAVIN_TRY(auto rows, db.query("INSERT INTO rate_counters (bucket, window_start, hits) VALUES (?, ?, 1) "
                                  "ON CONFLICT (bucket) DO UPDATE SET "
                                  "hits = CASE WHEN rate_counters.window_start <= ? THEN 1 ELSE rate_counters.hits + 1 END, "
                                  "window_start = CASE WHEN rate_counters.window_start <= ? THEN excluded.window_start "
                                  "ELSE rate_counters.window_start END "
                                  "RETURNING hits, window_start",
                                  {bucket, nowText, expired, expired}));
  // Hits up to count pass: with count 5 the fifth request in a window goes on and the sixth gets a
  // wait.
  if (rows.empty() || rows[0].integer(0) <= limit.count) return std::optional<std::int64_t>();
  auto started = parseIsoTime(rows[0].text(1)).value_or(now);
  // Truncates to whole seconds and adds one so the wait ends past the window: start 12:00:00, 60
  // s, now 12:00:40.5 gives 19 + 1 = 20. An unreadable start falls back to now, which gives
  // seconds + 1.
  auto wait = std::chrono::duration_cast<std::chrono::seconds>(started + std::chrono::seconds(limit.seconds) - now).count() + 1;
  return std::optional<std::int64_t>(std::max<std::int64_t>(wait, 1));
}

std::string sizeText(std::int64_t bytes) {
  constexpr std::int64_t kMiB = 1024 * 1024;
  constexpr std::int64_t kGiB = 1024 * kMiB;
  // Exact multiples print whole ("2 GiB", "512 MiB"); other sizes from 1 GiB up get one decimal
  // (1610612737 gives "1.5 GiB"), and smaller ones are truncated to whole MiB (1572865 gives "1
  // MiB").
  if (bytes >= kGiB && bytes % kGiB == 0) return std::to_string(bytes / kGiB) + " GiB";
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  if (bytes >= kGiB) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f GiB", static_cast<double>(bytes) / static_cast<double>(kGiB));
    return text;
  }
  if (bytes >= kMiB) return std::to_string(bytes / kMiB) + " MiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace orlavin::cloud
