#pragma once
// A loopback HTTP server for tests of the client: it records every request and answers from
// a table of canned replies keyed by method and path. A route can also be held: its requests
// get no answer until release() (or the server's end), for time-out and cancellation tests.

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace orlavin::net::testing {

struct RecordedRequest {
  std::string method;
  std::string path;    // decoded, without the query
  std::string target;  // as sent: path and query, still encoded
  std::string query;   // the encoded text after "?", empty when none
  std::multimap<std::string, std::string> headers;  // names in lower case
  std::string body;
  int remotePort = 0;  // tells connections apart

  std::optional<std::string> header(const std::string& name) const;  // any case
};

struct CannedReply {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  int delayMs = 0;  // the reply waits this long (for benchmarks and the slow-request warning)
};

class TestServer {
 public:
  TestServer();   // listens on 127.0.0.1, a free port
  ~TestServer();  // releases held requests and stops
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  int port() const { return port_; }
  std::string origin() const;  // "http://127.0.0.1:PORT"

  // Routes are matched on method and decoded path; an unknown route answers 404 {"error":"no route"}
  // unless replyToAll has named another answer.
  void reply(const std::string& method, const std::string& path, CannedReply reply);
  void reply(const std::string& method, const std::string& path, int status, std::string body = "{}");
  void replyToAll(CannedReply reply);
  void hold(const std::string& method, const std::string& path);
  void release();

  std::vector<RecordedRequest> requests() const;
  RecordedRequest last() const;  // the latest request; an empty record when none arrived
  // Waits until `count` requests have arrived (a held request counts once it arrives).
  void waitForRequests(std::size_t count) const;
  void clear();

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::map<std::pair<std::string, std::string>, CannedReply> replies_;  // guarded by mutex_
  CannedReply unknownRoute_{404, R"({"error":"no route"})"};             // guarded by mutex_
  std::map<std::pair<std::string, std::string>, bool> held_;            // guarded by mutex_
  std::vector<RecordedRequest> requests_;                               // guarded by mutex_
  bool released_ = false;                                               // guarded by mutex_
};

}  // namespace orlavin::net::testing
