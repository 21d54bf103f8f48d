#pragma once
// Runs the real service on an ephemeral loopback port, over a fresh SQLite file or a fresh
// PostgreSQL database (when ORLAVIN_TEST_POSTGRES_URL names a server), and talks HTTP to it.

#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "cloud/service/cloud_service.h"
#include "core/base/test_dir.h"

namespace orlavin::cloud::testing {

enum class Backend { Sqlite, Postgres };

std::string backendName(const ::testing::TestParamInfo<Backend>& info);

struct HttpReply {
  int status = 0;
  std::string retryAfter;  // the Retry-After header
  Json body;         // parsed when the reply is JSON, else null
  std::string text;  // the raw body
  std::string contentType;
};

struct Account {
  std::string id;
  std::string token;
  std::string username;
};

class CloudTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The service's settings before it starts. The fixture turns the rate limits off (tests
  // register many users from one address); a suite that tests them sets its own.
  virtual void configure(ServiceConfig& config) { (void)config; }

  HttpReply call(const std::string& method, const std::string& path, const std::optional<Json>& body = std::nullopt,
                 const std::string& token = "", const httplib::Headers& extraHeaders = {});
  HttpReply callRaw(const std::string& method, const std::string& path, const std::string& body,
                    const std::string& token = "", const httplib::Headers& extraHeaders = {});

  // Registers a new user with a unique name; asserts success.
  Account registerUser(const std::string& prefix = "user", const std::string& password = "secret12");
  Account guest();
  // Creates a book and returns its id.
  std::string createBook(const Account& who, const std::string& title, const std::string& language = "en",
                         Json extra = Json::object());

  // Direct access to the store behind the service, for checks and for back-dating rows.
  SqlConnection& db();

  TestDir dir_;
  std::unique_ptr<CloudService> service_;
  std::thread thread_;
  int port_ = 0;
  std::string postgresDatabase_;
  std::string postgresAdminUrl_;
  std::unique_ptr<SqlConnection> db_;
  ServiceConfig config_;
  int counter_ = 0;
};

}  // namespace orlavin::cloud::testing
