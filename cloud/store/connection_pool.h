#pragma once
// A bounded set of open connections shared by the request threads. A request holds one lease
// for its whole transaction; nothing else about a request is kept between requests.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "cloud/store/sql.h"

namespace orlavin::cloud {

class ConnectionPool {
 public:
  using Factory = std::function<Result<std::unique_ptr<SqlConnection>>()>;

  ConnectionPool(Factory factory, std::size_t maxConnections);

  // Gives a connection back when it goes out of scope (a broken one is closed instead). A
  // connection handed back inside a transaction is rolled back first, and closed when that
  // fails: the next lease must never continue (or commit) someone else's transaction.
  class Lease {
   public:
    Lease(ConnectionPool* pool, std::unique_ptr<SqlConnection> connection)
        : pool_(pool), connection_(std::move(connection)) {}
    Lease(Lease&&) = default;
    Lease& operator=(Lease&&) = delete;
    ~Lease();
    SqlConnection& operator*() const { return *connection_; }
    SqlConnection* operator->() const { return connection_.get(); }

   private:
    ConnectionPool* pool_;
    std::unique_ptr<SqlConnection> connection_;
  };

  // Waits while every connection is leased; opens a new one while below the bound.
  Result<Lease> acquire();

 private:
  void release(std::unique_ptr<SqlConnection> connection);

  Factory factory_;
  std::size_t max_;
  std::mutex mutex_;
  std::condition_variable available_;
  std::vector<std::unique_ptr<SqlConnection>> idle_;  // guarded by mutex_
  std::size_t open_ = 0;                              // guarded by mutex_
};

// Opens the configured backend, brings its schema up to date and returns the pool.
Result<std::unique_ptr<ConnectionPool>> openDatabase(const DatabaseConfig& config, std::size_t maxConnections);

}  // namespace orlavin::cloud
