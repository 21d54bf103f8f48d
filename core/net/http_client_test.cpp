/*
 * Exercises the HTTP client end to end against a local test server, with a fresh fixture for each
 * test as gtest builds them. The tests decide which requests count as cloud requests: relative
 * paths, the server's own origin, or the configured page origin. Those requests carry the source
 * tag and the session. Other tests check how caller headers and an omitted session interact, and
 * how time-outs, cancellation, refused sessions, error statuses and transport failures become
 * errors, log lines and observer records. The rest cover reply parsing, when a Content-Type is
 * sent, connection reuse, raw fetches and beacon delivery before shutdown returns.
 */
#include "core/net/http_client.h"

#include <gtest/gtest.h>

#include <set>
#include <asio/use_awaitable.hpp>

#include "core/net/test_harness.h"

namespace orlavin::net {
namespace {

using testing::ClientHarness;

class HttpClientTest : public ::testing::Test {
 protected:
  ClientHarness h;

  // Forwards to fetchWithTimeout with every argument moved in, so a test can leave init and
  // options at their defaults.
  Result<HttpResponse> fetch(std::string input, FetchInit init = {}, FetchOptions options = {}) {
    return h.run(h.client.fetchWithTimeout(std::move(input), std::move(init), std::move(options)));
  }
  // Uses the test server's port under the host name localhost. The tests use it as an origin that
  // reaches the same server but is not the cloud origin, unless the page origin is set to it.
  std::string localhostOrigin() const { return "http://localhost:" + std::to_string(h.server.port()); }
};

// The source tag goes with every cloud request whether or not a session exists, Authorization only
// when a secret is set, and neither goes to another origin.
TEST_F(HttpClientTest, SourceAndSessionHeadersGoToCloudRequestsOnly) {
  h.server.reply("GET", "/api/v1/x", 200);
  struct Case {
    std::string name;
    std::function<std::string()> input;
    std::optional<std::string> secret;
    bool expectSource;
    bool expectSession;
  };
  const std::vector<Case> cases = {
      {"relative path with a session", [] { return std::string("/api/v1/x"); }, "s3cret", true, true},
      {"relative path without a session", [] { return std::string("/api/v1/x"); }, std::nullopt, true, false},
      {"absolute address on the cloud origin", [&] { return h.server.origin() + "/api/v1/x"; }, "s3cret", true, true},
      // Same server, other origin: an outside service such as an AI provider.
      {"another origin", [&] { return localhostOrigin() + "/api/v1/x"; }, "s3cret", false, false},
  };
  // Each case sets its own secret before fetching and checks only the last request the server saw,
  // so the cases do not depend on one another's order.
  for (const auto& c : cases) {
    h.session->secret = c.secret;
    auto response = fetch(c.input());
    ASSERT_TRUE(response.ok()) << c.name << ": " << response.error().message;
    auto sent = h.server.last();
    EXPECT_EQ(sent.header("X-Orlavin-Source"), c.expectSource ? std::optional<std::string>("desktop") : std::nullopt)
        << c.name;
    EXPECT_EQ(sent.header("Authorization"), c.expectSession ? std::optional<std::string>("Bearer s3cret") : std::nullopt)
        << c.name;
  }
}

// Setting the page origin to the localhost origin makes that otherwise foreign origin count as
// cloud, so the session is attached to an absolute address on it.
TEST_F(HttpClientTest, PageOriginCountsAsCloud) {
  h.server.reply("GET", "/api/v1/x", 200);
  h.platform->pageOrigin = localhostOrigin();
  h.session->secret = "s3cret";
  ASSERT_TRUE(fetch(localhostOrigin() + "/api/v1/x").ok());
  EXPECT_EQ(h.server.last().header("Authorization"), "Bearer s3cret");
}

// Header names match without regard to case. The caller's lower-case authorization wins over the
// session, while a caller's source tag is replaced rather than kept.
TEST_F(HttpClientTest, CallerKeepsOwnAuthorizationButNotOwnSourceTag) {
  h.server.reply("GET", "/api/v1/x", 200);
  h.session->secret = "s3cret";
  FetchInit init;
  init.headers = {{"authorization", "Bearer mine"}, {"x-orlavin-source", "spoofed"}};
  ASSERT_TRUE(fetch("/api/v1/x", init).ok());
  auto sent = h.server.last();
  EXPECT_EQ(sent.header("Authorization"), "Bearer mine");
  // A count of one under the lower-case name shows the client added no second Authorization beside
  // the caller's.
  EXPECT_EQ(sent.headers.count("authorization"), 1u);
  EXPECT_EQ(sent.header("X-Orlavin-Source"), "desktop");
  EXPECT_EQ(sent.headers.count("x-orlavin-source"), 1u);
}

// SessionHeader::Omit drops only the Authorization header; the source tag is still sent because
// the path is on the cloud.
TEST_F(HttpClientTest, OmittedSessionKeepsTheSourceTag) {
  h.server.reply("POST", "/api/v1/client-logs", 204, "");
  h.session->secret = "s3cret";
  HttpRequestOptions options;
  options.session = SessionHeader::Omit;
  ASSERT_TRUE(h.run(h.client.post("/api/v1/client-logs", nlohmann::json{{"level", "warn"}}, options)).ok());
  EXPECT_FALSE(h.server.last().header("Authorization"));
  EXPECT_EQ(h.server.last().header("X-Orlavin-Source"), "desktop");
}

// A relative input gets a 150 ms limit against a reply that never comes. The error message carries
// the absolute address, and the error is a time-out with code Unavailable, not an HTTP error.
// Exactly one time-out log line records the limit.
TEST_F(HttpClientTest, TimeOutFailsWithTheFullAddressAndIsLogged) {
  h.server.hold("GET", "/api/v1/slow");
  FetchOptions options;
  options.timeoutMs = 150;
  auto response = fetch("/api/v1/slow", {}, options);
  ASSERT_FALSE(response.ok());
  EXPECT_EQ(response.error().message, "Request timed out after 150ms: " + h.server.origin() + "/api/v1/slow");
  EXPECT_TRUE(isTimeout(response.error()));
  EXPECT_FALSE(isHttpError(response.error()));
  EXPECT_EQ(response.error().code, ErrorCode::Unavailable);
  auto lines = h.logger->linesStartingWith("fetch timeout | ");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("\"timeoutMs\":150"), std::string::npos) << lines[0];
}

// The 600,000 ms limit is far beyond the test's run, so only the token can end the request. The
// canceller waits until the server has the request before cancelling.
TEST_F(HttpClientTest, CancellationEndsAHeldRequestAtOnce) {
  h.server.hold("GET", "/api/v1/slow");
  CancelToken token;
  FetchOptions options;
  options.timeoutMs = 600'000;
  options.cancel = token;
  std::thread canceller([&] {
    h.server.waitForRequests(1);
    token.cancel();
  });
  auto response = fetch("/api/v1/slow", {}, options);
  // Joined before the assertions so the thread never outlives the token it references.
  canceller.join();
  ASSERT_FALSE(response.ok());
  EXPECT_TRUE(isCancelled(response.error()));
  EXPECT_EQ(response.error().message, "Request cancelled: " + h.server.origin() + "/api/v1/slow");
}

// A refusal is reported, with the headers that were sent, only for a cloud request that carried a
// session and is not one of the two auth paths. No case may cause a navigation.
TEST_F(HttpClientTest, ARefusedSessionIsReportedWithWhatWasSentAndNeverMovesTheWindow) {
  struct Case {
    std::string path;
    bool absolute;
    std::optional<std::string> secret;
    bool reported;
  };
  const Case cases[] = {
      {"/api/v1/auth/me", false, "s1", false},  // an answer to "who is signed in"
      {"/api/v1/auth/login", false, "s1", false},
      {"/api/v1/books/b1/notes", false, "s1", true},
      {"/api/v1/books/b1/notes", true, "s1", true},
      {"/api/v1/books/b1/notes", false, std::nullopt, false},  // no session was sent
  };
  for (const auto& c : cases) {
    // Registered per case so each case's path answers 401.
    h.server.reply("GET", c.path, 401, R"({"error":"Unauthorized"})");
    h.session->secret = c.secret;
    h.session->refusals.clear();
    // The absolute flag checks that the cloud origin written in full is treated like a relative
    // path.
    auto result = h.run(h.client.get(c.absolute ? h.server.origin() + c.path : c.path));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().status, 401) << c.path;
    EXPECT_EQ(result.error().code, ErrorCode::Unauthenticated) << c.path;
    const std::vector<Headers> expected = c.reported ? std::vector<Headers>{{{"Authorization", "Bearer s1"}}}
                                                     : std::vector<Headers>{};
    EXPECT_EQ(h.session->refusals, expected) << c.path;
  }
  EXPECT_TRUE(h.platform->navigations.empty());
  // A 401 from another service is not the cloud refusing the session.
  h.session->refusals.clear();
  h.server.reply("GET", "/v1/chat", 401);
  // Unlike get above, fetch returns this 401 as a success, and a 401 from a foreign origin records
  // no refusal.
  ASSERT_TRUE(fetch(localhostOrigin() + "/v1/chat").ok());
  EXPECT_TRUE(h.session->refusals.empty());
}

// A 404 becomes an HTTP error whose message names the path as given, query included, rather than
// the full address the time-out message uses. The body is kept, the code is NotFound, and one
// warning line carries the status.
TEST_F(HttpClientTest, NonSuccessStatusBecomesHttpErrorWithBodyAndPathAndIsLogged) {
  h.server.reply("GET", "/api/v1/missing", 404, R"({"error":"Book not found"})");
  auto result = h.run(h.client.get("/api/v1/missing?id=7"));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "HTTP 404 from /api/v1/missing?id=7");
  EXPECT_EQ(result.error().status, 404);
  EXPECT_EQ(result.error().body, R"({"error":"Book not found"})");
  EXPECT_EQ(result.error().code, ErrorCode::NotFound);
  auto warnings = h.logger->linesStartingWith("fetch slow or failed | ");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("\"status\":404"), std::string::npos);
}

// An empty 204 yields JSON null and a JSON body is parsed. A non-JSON body fails as a parse error,
// which is neither an HTTP error nor logged as a failed fetch.
TEST_F(HttpClientTest, RepliesBecomeJsonOrNothing) {
  h.server.reply("DELETE", "/api/v1/notes/n1", 204, "");
  h.server.reply("DELETE", "/api/v1/notes/n2", 200, R"({"deleted":true})");
  h.server.reply("GET", "/api/v1/html", testing::CannedReply{200, "<html>", "text/html"});
  auto gone = h.run(h.client.del("/api/v1/notes/n1"));
  ASSERT_TRUE(gone.ok());
  EXPECT_TRUE(gone->is_null());
  auto deleted = h.run(h.client.del("/api/v1/notes/n2"));
  ASSERT_TRUE(deleted.ok());
  EXPECT_EQ(*deleted, (nlohmann::json{{"deleted", true}}));
  auto html = h.run(h.client.get("/api/v1/html"));
  ASSERT_FALSE(html.ok());
  EXPECT_NE(html.error().message.find("parse error"), std::string::npos) << html.error().message;
  EXPECT_FALSE(isHttpError(html.error()));
  EXPECT_TRUE(h.logger->linesStartingWith("fetch slow or failed").empty());
}

// A POST with no body sends no Content-Type and an empty body; a PUT with JSON sends
// application/json and the serialised object.
TEST_F(HttpClientTest, BodyTypeOnlyWithABody) {
  h.server.reply("POST", "/api/v1/auth/guest", 201, "{}");
  h.server.reply("PUT", "/api/v1/auth/me", 200, "{}");
  ASSERT_TRUE(h.run(h.client.post("/api/v1/auth/guest")).ok());
  auto bare = h.server.last();
  EXPECT_FALSE(bare.header("Content-Type"));
  EXPECT_EQ(bare.body, "");
  ASSERT_TRUE(h.run(h.client.put("/api/v1/auth/me", nlohmann::json{{"nickname", "Ann"}})).ok());
  auto sent = h.server.last();
  EXPECT_EQ(sent.header("Content-Type"), "application/json");
  EXPECT_EQ(nlohmann::json::parse(sent.body), (nlohmann::json{{"nickname", "Ann"}}));
}

// remotePort is the client's side of each connection, so four requests sharing one port means a
// single connection was kept and reused.
TEST_F(HttpClientTest, SequentialRequestsReuseOneConnection) {
  h.server.reply("GET", "/api/v1/ping", 200);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(h.run(h.client.get("/api/v1/ping")).ok());
  std::set<int> ports;
  for (const auto& r : h.server.requests()) ports.insert(r.remotePort);
  EXPECT_EQ(ports.size(), 1u);
}

// fetchRaw returns a 403 as a success. The explicit length keeps every byte of the literal, and
// the header lookup uses the lower-case name.
TEST_F(HttpClientTest, FetchRawReturnsAnyStatusWithItsBytes) {
  h.server.reply("GET", "/api/v1/bytes", testing::CannedReply{403, std::string("\xff\x00z", 3), "application/octet-stream"});
  auto response = h.run(h.client.fetchRaw("/api/v1/bytes"));
  ASSERT_TRUE(response.ok());
  EXPECT_EQ(response->status, 403);
  EXPECT_EQ(response->body, std::string("\xff\x00z", 3));
  EXPECT_EQ(response->header("content-type"), "application/octet-stream");
}

// The observer sees one record per request, failed transports included. The first record has the
// absolute address, method, cloud flag, status and success; the second has no status and the same
// message as the returned error.
TEST_F(HttpClientTest, TransportFailurePassesOnAndIsLoggedAndMirrored) {
  std::vector<RequestRecord> records;
  h.client.setRequestObserver([&](const RequestRecord& r) { records.push_back(r); });
  h.server.reply("GET", "/api/v1/ok", 200);
  ASSERT_TRUE(fetch("/api/v1/ok").ok());
  // Port 1 on loopback: nothing listens there.
  auto response = fetch("http://127.0.0.1:1/api/v1/x");
  ASSERT_FALSE(response.ok());
  // A refused connection maps to Unavailable, like a time-out, and is not an HTTP error.
  EXPECT_EQ(response.error().code, ErrorCode::Unavailable);
  EXPECT_FALSE(isHttpError(response.error()));
  EXPECT_FALSE(response.error().message.empty());
  EXPECT_EQ(h.logger->linesStartingWith("fetch error | ").size(), 1u);

  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].url, h.server.origin() + "/api/v1/ok");
  EXPECT_EQ(records[0].method, "GET");
  EXPECT_TRUE(records[0].cloudApi);
  EXPECT_EQ(records[0].status, 200);
  EXPECT_TRUE(records[0].ok);
  EXPECT_FALSE(records[0].error);
  EXPECT_FALSE(records[1].cloudApi);
  EXPECT_FALSE(records[1].status);
  EXPECT_EQ(records[1].error, response.error().message);
}

// beacon returns true once the send is accepted. Shutting the network down afterwards must still
// deliver it with the session, the JSON type and the body.
TEST_F(HttpClientTest, BeaconCarriesTheSessionAndIsDeliveredBeforeShutdownReturns) {
  h.server.reply("POST", "/api/v1/users/me/books", testing::CannedReply{200, "{}", "application/json", 200});
  h.session->secret = "s3cret";
  nlohmann::json body{{"action", "saveProgress"}, {"bookId", "b1"}, {"progress", 0.5}};
  EXPECT_TRUE(h.client.beacon("/api/v1/users/me/books", body));
  h.network->shutdown();
  auto sent = h.server.last();
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.header("Authorization"), "Bearer s3cret");
  EXPECT_EQ(sent.header("Content-Type"), "application/json");
  EXPECT_EQ(nlohmann::json::parse(sent.body), body);
  // Once the network is down, a beacon is refused.
  EXPECT_FALSE(h.client.beacon("/api/v1/users/me/books", body));
}

}  // namespace
}  // namespace orlavin::net
