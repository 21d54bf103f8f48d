/*
 * Runs each test against a live service instance and gives tests an HTTP client and a direct store
 * handle. SetUp fills the config with paths under the test directory and zeroed rate limits. It
 * lets a subclass adjust that config, prepares either a SQLite file or a freshly created
 * PostgreSQL database, then binds and runs the service on a background thread. The request helpers
 * send HTTP to the bound loopback port, and the account and book helpers build on them. TearDown
 * stops the thread before closing the store and dropping any PostgreSQL database.
 */
#include "cloud/tests/cloud_fixture.h"

#include <cstdlib>
#include <fstream>

#include "cloud/store/postgres_connection.h"
#include "cloud/store/sqlite_connection.h"

namespace orlavin::cloud::testing {

// Supplies the readable suffix gtest appends to each parameterised test name.
std::string backendName(const ::testing::TestParamInfo<Backend>& info) {
  return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
}

namespace {

// postgresql://user@host:port/db → the same address with another database name.
std::string withDatabase(const std::string& url, const std::string& name) {
  auto slash = url.rfind('/');
  auto query = url.find('?', slash);
  return url.substr(0, slash + 1) + name + (query == std::string::npos ? "" : url.substr(query));
}

}  // namespace

void CloudTest::SetUp() {
  config_.listenHost = "127.0.0.1";
  // Port 0 lets the OS pick a free port; the real one comes back from bind().
  config_.listenPort = 0;
  config_.dataDir = dir_.path() / "data";
  config_.mailDir = dir_.path() / "mail";
  config_.updatesDir = dir_.path() / "updates";
  config_.threads = 4;
  config_.maxBodyBytes = 4u * 1024u * 1024u;
  for (RateLimit* limit : {&config_.limits.registerPerAddress, &config_.limits.guestPerAddress,
                           &config_.limits.recoveryPerAddress, &config_.limits.recoveryPerAccount,
                           &config_.limits.clientLogPerAddress, &config_.limits.clientLogPerAccount,
                           &config_.limits.signInPerAddress})
    limit->count = 0;
  // Runs after the defaults are set, so a suite's override wins over them, including the zeroed
  // limits.
  configure(config_);
  std::filesystem::create_directories(config_.dataDir);
  if (GetParam() == Backend::Postgres) {
    const char* url = std::getenv("ORLAVIN_TEST_POSTGRES_URL");
    // A skip leaves postgresDatabase_ empty, so TearDown drops nothing.
    if (!url || !*url) GTEST_SKIP() << "ORLAVIN_TEST_POSTGRES_URL is not set (run under cloud/tests/with-postgres.sh)";
    postgresAdminUrl_ = url;
    auto admin = openPostgres(postgresAdminUrl_);
    ASSERT_TRUE(admin.ok()) << admin.error().message;
    // The first eight characters of a new id give each test its own database name.
    postgresDatabase_ = "orlavin_t_" + newId().substr(0, 8);
    auto created = (*admin)->executeScript("CREATE DATABASE " + postgresDatabase_);
    ASSERT_TRUE(created.ok()) << created.error().message;
    config_.database.postgresUrl = withDatabase(postgresAdminUrl_, postgresDatabase_);
  } else {
    config_.database.sqlitePath = (config_.dataDir / "orlavin-cloud.db").string();
  }
  auto service = CloudService::create(config_);
  ASSERT_TRUE(service.ok()) << service.error().message;
  service_ = std::move(service).value();
  // Binding before the thread starts means port_ is valid as soon as SetUp returns.
  auto port = service_->bind();
  ASSERT_TRUE(port.ok()) << port.error().message;
  port_ = *port;
  // run() blocks until stop() is called in TearDown.
  thread_ = std::thread([this] { service_->run(); });
}

// The service and db_ are released before the drop, and FORCE ends any connection still open; a
// failed drop is ignored.
void CloudTest::TearDown() {
  if (service_) {
    service_->stop();
    if (thread_.joinable()) thread_.join();
    service_.reset();
  }
  db_.reset();
  if (!postgresDatabase_.empty()) {
    auto admin = openPostgres(postgresAdminUrl_);
    if (admin) (void)(*admin)->executeScript("DROP DATABASE IF EXISTS " + postgresDatabase_ + " WITH (FORCE)");
  }
}

HttpReply CloudTest::callRaw(const std::string& method, const std::string& path, const std::string& body,
                             const std::string& token, const httplib::Headers& extraHeaders) {
  httplib::Client client("127.0.0.1", port_);
  client.set_read_timeout(60, 0);
  client.set_write_timeout(60, 0);
  client.set_url_encode(false);  // paths are sent exactly as the tests write them
  httplib::Headers headers{{"X-Orlavin-Source", "desktop"}};
  if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
  for (const auto& header : extraHeaders) headers.insert(header);
  // Starts as an error so an unrecognised method takes the failure branch below.
  httplib::Result result{nullptr, httplib::Error::Unknown};
  const char* type = "application/json";
  if (method == "GET") result = client.Get(path, headers);
  else if (method == "POST") result = client.Post(path, headers, body, type);
  else if (method == "PUT") result = client.Put(path, headers, body, type);
  else if (method == "PATCH") result = client.Patch(path, headers, body, type);
  else if (method == "DELETE") result = client.Delete(path, headers, body, type);
  HttpReply reply;
  if (!result) {
    // A non-fatal failure: the caller gets a reply with status 0 and empty fields.
    ADD_FAILURE() << method << " " << path << " failed: " << httplib::to_string(result.error());
    return reply;
  }
  reply.status = result->status;
  reply.text = result->body;
  reply.contentType = result->get_header_value("Content-Type");
  reply.retryAfter = result->get_header_value("Retry-After");
  // A prefix test, so "application/json; charset=utf-8" also counts as JSON.
  if (reply.contentType.rfind("application/json", 0) == 0) {
    // Parses without throwing; an unparsable body becomes null.
    reply.body = Json::parse(reply.text, nullptr, false);
    if (reply.body.is_discarded()) reply.body = nullptr;
  }
  return reply;
}

HttpReply CloudTest::call(const std::string& method, const std::string& path, const std::optional<Json>& body,
                          const std::string& token, const httplib::Headers& extraHeaders) {
  // No body is sent as an empty string.
  return callRaw(method, path, body ? body->dump() : std::string(), token, extraHeaders);
}

Account CloudTest::registerUser(const std::string& prefix, const std::string& password) {
  // Example: prefix "user" on the third call gives "user3_" plus six id characters.
  std::string name = prefix + std::to_string(++counter_) + "_" + newId().substr(0, 6);
  auto reply = call("POST", "/api/v1/auth/register",
                    Json{{"username", name}, {"email", name + "@example.org"}, {"password", password}, {"name", name}});
  EXPECT_EQ(reply.status, 201) << reply.text;
  // On failure the empty Account lets the test continue with an empty token.
  if (reply.status != 201) return {};
  return Account{reply.body["user"]["id"], reply.body["sessionToken"], name};
}

Account CloudTest::guest() {
  auto reply = call("POST", "/api/v1/auth/guest");
  EXPECT_EQ(reply.status, 201) << reply.text;
  if (reply.status != 201) return {};
  return Account{reply.body["user"]["id"], reply.body["sessionToken"], reply.body["user"]["username"]};
}

std::string CloudTest::createBook(const Account& who, const std::string& title, const std::string& language,
                                  Json extra) {
  Json body{{"action", "create"}, {"title", title}, {"author", nullptr}, {"language", language},
            {"text", "Text of " + title + ". It has two sentences."},
            {"contentHash", "0123456789abcdef0123456789abcdef"}, {"toc", Json::array()}, {"isbn", nullptr}};
  // Keys in extra replace the defaults above.
  for (auto& [key, value] : extra.items()) body[key] = value;
  auto reply = call("POST", "/api/v1/users/me/books", body, who.token);
  EXPECT_EQ(reply.status, 201) << reply.text;
  if (reply.status != 201) return {};
  return reply.body["book"]["id"];
}

// Opens a second connection to the same store on first use and reuses it; it throws because a
// reference cannot report failure.
SqlConnection& CloudTest::db() {
  if (!db_) {
    auto opened = GetParam() == Backend::Postgres ? openPostgres(config_.database.postgresUrl)
                                                  : openSqlite(config_.database.sqlitePath);
    if (!opened) throw std::runtime_error(opened.error().message);
    db_ = std::move(opened).value();
  }
  return *db_;
}

}  // namespace orlavin::cloud::testing
