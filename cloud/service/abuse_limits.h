#pragma once
// Limits that keep one address or one account from wearing the service down: request rates of
// the open routes (registration, guests, recovery mail, client logs, sign-in), the storage a
// user may fill, and how long idle guest accounts are kept. Counters live in the database, so
// every node of one PostgreSQL store counts alike.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cloud/store/sql.h"

namespace orlavin::cloud {

// At most `count` requests per fixed window of `seconds`; a count of 0 turns the limit off.
struct RateLimit {
  std::int64_t count = 0;
  std::int64_t seconds = 60;
  bool enabled() const { return count > 0 && seconds > 0; }
};

struct AbuseLimits {
  RateLimit registerPerAddress{5, 60};
  RateLimit guestPerAddress{5, 60};
  RateLimit recoveryPerAddress{5, 60};
  RateLimit recoveryPerAccount{3, 3600};  // mails to one e-mail address
  RateLimit clientLogPerAddress{120, 60};
  RateLimit clientLogPerAccount{120, 60};
  RateLimit signInPerAddress{30, 60};
  // Book text and covers one user may store.
  std::int64_t storageQuotaBytes = std::int64_t{2} * 1024 * 1024 * 1024;
  // Guest accounts with no write for this long are deleted with all their records.
  std::int64_t guestIdleDays = 30;
};

// Sets one rate limit from "NAME=COUNT/SECONDS" (NAME: register, guest, recovery,
// recovery-account, client-log, client-log-account, signin); "NAME=0" turns it off.
Result<void> setRateLimit(AbuseLimits& limits, std::string_view option);
// The names setRateLimit knows, for the usage text.
const char* rateLimitNames();

// Counts one request in `bucket` (for example "register|addr:127.0.0.1") in one atomic
// statement. Returns the seconds to wait when the request is over the limit, nothing when it
// may go on. Must run inside a write transaction that commits even when the answer is 429.
Result<std::optional<std::int64_t>> countRequest(SqlConnection& db, const std::string& bucket, const RateLimit& limit);

// Bytes as a short text for messages: "2 GiB", "512 MiB", "1000 bytes".
std::string sizeText(std::int64_t bytes);

}  // namespace orlavin::cloud
