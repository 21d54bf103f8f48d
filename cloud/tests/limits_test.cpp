// Abuse limits with their default settings: request rates per address and per account (429
// with Retry-After), the storage quota (413 with a text the desktop shows), the purge of idle
// guests, and the sign-in failure count under parallel guesses.

#include <fstream>
#include <regex>
#include <thread>

#include "cloud/tests/cloud_fixture.h"

namespace orlavin::cloud::testing {
namespace {

// CloudLimits applies the default AbuseLimits and copies trustedProxies_ into the service
// configuration. A subclass must fill trustedProxies_ before calling this configure.
class CloudLimits : public CloudTest {
 protected:
  void configure(ServiceConfig& config) override {
    config.limits = AbuseLimits{};
    config.trustedProxies = trustedProxies_;
  }
  // Empty here, so no proxy is trusted and forwarded-address headers are ignored.
  std::vector<std::string> trustedProxies_;

  Json registration(int n) {
    // The first six characters of a fresh id make each username and email distinct across tests
    // and backends sharing a database.
    std::string name = "limited" + std::to_string(n) + "_" + newId().substr(0, 6);
    return Json{{"username", name}, {"email", name + "@example.org"}, {"password", "secret12"}};
  }
};

// A refusal must be a 429 with a positive whole-number Retry-After and an error text containing
// "try again". atoi gives 0 for a non-numeric header, which fails the check.
void expectTooMany(const HttpReply& reply, const std::string& what) {
  EXPECT_EQ(reply.status, 429) << what << ": " << reply.text;
  EXPECT_FALSE(reply.retryAfter.empty()) << what;
  EXPECT_GT(std::atoi(reply.retryAfter.c_str()), 0) << what;
  EXPECT_NE(reply.body.value("error", std::string()).find("try again"), std::string::npos) << what;
}

TEST_P(CloudLimits, SixthRegistrationFromOneAddressWithinAMinuteIsRefused) {
  for (int i = 0; i < 5; ++i) EXPECT_EQ(call("POST", "/api/v1/auth/register", registration(i)).status, 201) << i;
  expectTooMany(call("POST", "/api/v1/auth/register", registration(5)), "sixth registration");
  // The window passed: registrations are welcome again.
  ASSERT_TRUE(db().execute("UPDATE rate_counters SET window_start = ?", {isoDaysFromNow(-0.01)}).ok());
  EXPECT_EQ(call("POST", "/api/v1/auth/register", registration(6)).status, 201);
}

TEST_P(CloudLimits, GuestsRecoveryMailAndClientLogsAreLimited) {
  for (int i = 0; i < 5; ++i) EXPECT_EQ(call("POST", "/api/v1/auth/guest").status, 201) << i;
  expectTooMany(call("POST", "/api/v1/auth/guest"), "sixth guest");

  auto user = registerUser("mailbox");
  const Json ask{{"email", user.username + "@example.org"}};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(call("POST", "/api/v1/auth/recovery", ask).status, 200) << i;
  expectTooMany(call("POST", "/api/v1/auth/recovery", ask), "fourth mail to one address");
  // Another address still gets its mail (per-address limit of 5 not reached yet).
  EXPECT_EQ(call("POST", "/api/v1/auth/recovery", Json{{"email", "someone@example.org"}}).status, 200);

  const Json line{{"level", "info"}, {"message", "hello"}};
  // 120 log lines from one address are accepted; ASSERT stops at the first early refusal instead
  // of repeating it 120 times.
  for (int i = 0; i < 120; ++i) ASSERT_EQ(call("POST", "/api/v1/client-logs", line).status, 204) << i;
  expectTooMany(call("POST", "/api/v1/client-logs", line), "client log line 121");
}

TEST_P(CloudLimits, ForwardedAddressCountsOnlyBehindATrustedProxy) {
  // Without a trusted proxy, X-Forwarded-For is the client's own claim and changes nothing.
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(call("POST", "/api/v1/auth/guest", std::nullopt, "", {{"X-Forwarded-For", "10.0.0." + std::to_string(i)}}).status, 201);
  // Five different forwarded addresses were all counted against the same connecting address, so
  // the sixth guest is refused.
  expectTooMany(call("POST", "/api/v1/auth/guest", std::nullopt, "", {{"X-Forwarded-For", "10.0.0.99"}}), "forged address");
}

class CloudLimitsBehindProxy : public CloudLimits {
 protected:
  void configure(ServiceConfig& config) override {
    // This is set before the base configure runs, because the base copies trustedProxies_ into the
    // config; set afterwards, it would not take effect.
    trustedProxies_ = {"127.0.0.1"};
    CloudLimits::configure(config);
  }
};

TEST_P(CloudLimitsBehindProxy, ClientAddressIsTheLastUntrustedHop) {
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(call("POST", "/api/v1/auth/guest", std::nullopt, "", {{"X-Forwarded-For", "203.0.113.7"}}).status, 201);
  // A client that puts other addresses in front of its own is still counted by its own.
  expectTooMany(call("POST", "/api/v1/auth/guest", std::nullopt, "", {{"X-Forwarded-For", "198.51.100.1, 203.0.113.7"}}),
                "spoofed first hop");
  // A different forwarded address has its own count, so the forwarded address is what is counted
  // behind a trusted proxy.
  EXPECT_EQ(call("POST", "/api/v1/auth/guest", std::nullopt, "", {{"X-Forwarded-For", "203.0.113.8"}}).status, 201);
}

TEST_P(CloudLimits, ParallelWrongPasswordsAreEachCounted) {
  auto user = registerUser("target");
  constexpr int kGuesses = 16;
  std::vector<int> statuses(kGuesses);
  std::vector<std::thread> threads;
  for (int i = 0; i < kGuesses; ++i)
    threads.emplace_back([&, i] {
      statuses[static_cast<std::size_t>(i)] =
          call("POST", "/api/v1/auth/login", Json{{"email", user.username}, {"password", "guess" + std::to_string(i)}}).status;
    });
  for (auto& t : threads) t.join();
  int checked = 0;
  for (int status : statuses) {
    // Each guess is either checked and refused (401) or turned away by the lock (429); no other
    // outcome is allowed.
    EXPECT_TRUE(status == 401 || status == 429) << status;
    checked += status == 401;
  }
  // Five free failures, whatever the timing; the rest waited for the lock.
  EXPECT_LE(checked, 5);
  // Once locked, even the correct password "secret12" answers 429.
  EXPECT_EQ(call("POST", "/api/v1/auth/login", Json{{"email", user.username}, {"password", "secret12"}}).status, 429);
}

class CloudQuota : public CloudLimits {
 protected:
  void configure(ServiceConfig& config) override {
    CloudLimits::configure(config);
    // The quota is set after the base defaults, so it overrides only this one limit.
    config.limits.storageQuotaBytes = 1000;
  }
};

TEST_P(CloudQuota, CreateBeyondTheStorageQuotaIsRefusedWithAClearText) {
  auto user = registerUser("collector");
  // One 600-byte text fits under the 1000-byte quota; a second one would exceed it.
  const std::string text(600, 'x');
  auto first = call("POST", "/api/v1/users/me/books", Json{{"action", "create"}, {"title", "One"}, {"text", text}}, user.token);
  ASSERT_EQ(first.status, 201);
  auto full = call("POST", "/api/v1/users/me/books", Json{{"action", "create"}, {"title", "Two"}, {"text", text}}, user.token);
  EXPECT_EQ(full.status, 413);
  // The message states the configured limit, 1000, and tells the user how to make room.
  EXPECT_EQ(full.body.value("error", std::string()),
            "Your library is full: the storage limit of 1000 bytes is reached. Delete books to make room.");
  // Another user has a quota of their own; deleting a book makes room.
  createBook(registerUser("neighbour"), "Theirs");
  ASSERT_EQ(call("DELETE", "/api/v1/users/me/books?id=" + first.body["book"]["id"].get<std::string>(), std::nullopt, user.token).status, 204);
  // After the first book is deleted, the same 600-byte create succeeds, so deletes release quota.
  EXPECT_EQ(call("POST", "/api/v1/users/me/books", Json{{"action", "create"}, {"title", "Two"}, {"text", text}}, user.token).status, 201);
}

// An idle guest and its book are removed by the purge, while an active guest survives. The purge
// runs at most once an hour: creating a guest runs it only when the last run is older than that.
TEST_P(CloudLimits, IdleGuestsArePurgedWithTheirRecordsAtMostHourly) {
  auto idle = guest();
  std::string book = createBook(idle, "Forgotten");
  auto active = guest();
  // The idle guest is made 40 days old and last seen 31 days ago.
  ASSERT_TRUE(db().execute("UPDATE users SET created_at = ?, last_seen_at = ? WHERE id = ?",
                           {isoDaysFromNow(-40), isoDaysFromNow(-31), idle.id}).ok());
  // The clean-up ran when the service started; within the hour a new guest does not run it.
  guest();
  EXPECT_EQ(db().query("SELECT COUNT(*) FROM users WHERE id = ?", {idle.id})->at(0).integer(0), 1);
  // The last run goes back 0.05 days, 72 minutes, so the next guest creation runs the purge.
  ASSERT_TRUE(db().execute("UPDATE maintenance_runs SET last_run_at = ?", {isoDaysFromNow(-0.05)}).ok());
  guest();
  EXPECT_EQ(db().query("SELECT COUNT(*) FROM users WHERE id = ?", {idle.id})->at(0).integer(0), 0);
  // The idle guest's book is gone along with the account.
  EXPECT_EQ(db().query("SELECT COUNT(*) FROM books WHERE id = ?", {book})->at(0).integer(0), 0);
  // The idle guest's token no longer opens a session, while the active guest's still does.
  EXPECT_EQ(call("GET", "/api/v1/auth/me", std::nullopt, idle.token).status, 401);
  EXPECT_EQ(call("GET", "/api/v1/auth/me", std::nullopt, active.token).status, 200);
}

INSTANTIATE_TEST_SUITE_P(Backends, CloudLimits, ::testing::Values(Backend::Sqlite, Backend::Postgres), backendName);
INSTANTIATE_TEST_SUITE_P(Backends, CloudLimitsBehindProxy, ::testing::Values(Backend::Sqlite, Backend::Postgres), backendName);
INSTANTIATE_TEST_SUITE_P(Backends, CloudQuota, ::testing::Values(Backend::Sqlite, Backend::Postgres), backendName);

}  // namespace
}  // namespace orlavin::cloud::testing
