#pragma once
// The HTTP/1.1 service: one cpp-httplib server whose worker threads each take a pooled database
// connection per request. Nothing about a user lives in memory between requests, so several
// processes can serve one PostgreSQL database.

#include <memory>

#include "cloud/service/http.h"
#include "cloud/store/connection_pool.h"

namespace httplib {
class Server;
struct Request;
}

namespace orlavin::cloud {

class CloudService {
 public:
  // Opens the database (migrating it) and prepares the routes; listens only after bind().
  static Result<std::unique_ptr<CloudService>> create(ServiceConfig config);
  ~CloudService();

  // Binds the configured address; with port 0 the system picks one. Returns the port.
  Result<int> bind();
  // Serves until stop(); blocks the calling thread.
  void run();
  // Safe from any thread.
  void stop();

  ConnectionPool& pool() { return *pool_; }
  const ServiceConfig& config() const { return config_; }

 private:
  CloudService(ServiceConfig config, std::unique_ptr<ConnectionPool> pool);
  void install();
  // One request of `route`: size and text checks, the session, the idempotency key and the
  // transaction around the handler. Exceptions leave it with every transaction rolled back.
  Result<Reply> serve(const Route& route, std::size_t maxBody, const httplib::Request& req);

  ServiceConfig config_;
  std::unique_ptr<ConnectionPool> pool_;
  std::unique_ptr<httplib::Server> server_;
};


}  // namespace orlavin::cloud
