/*
 * Hands out connections, at most a fixed number open at once, through leases that return them when
 * destroyed. acquire reuses an idle connection or opens one through the factory, and otherwise
 * waits on the condition variable. release rolls back any open transaction and keeps only healthy
 * connections; it then wakes one waiter. openDatabase picks the backend and runs migrations on the
 * first lease.
 */
#include "cloud/store/connection_pool.h"

#include "cloud/store/migrations.h"
#include "cloud/store/postgres_connection.h"
#include "cloud/store/sqlite_connection.h"

namespace orlavin::cloud {

// A bound of zero becomes one; otherwise the wait in acquire could never be satisfied.
ConnectionPool::ConnectionPool(Factory factory, std::size_t maxConnections)
    : factory_(std::move(factory)), max_(maxConnections == 0 ? 1 : maxConnections) {}

ConnectionPool::Lease::~Lease() {
  if (connection_) pool_->release(std::move(connection_));
}

Result<ConnectionPool::Lease> ConnectionPool::acquire() {
  std::unique_lock lock(mutex_);
  available_.wait(lock, [&] { return !idle_.empty() || open_ < max_; });
  if (!idle_.empty()) {
    auto connection = std::move(idle_.back());
    idle_.pop_back();
    return Lease(this, std::move(connection));
  }
  // The slot is reserved before unlocking, so acquires running while the factory works cannot open
  // more than max_. A failed open gives the slot back and wakes one waiter.
  ++open_;
  lock.unlock();
  auto opened = factory_();
  if (!opened) {
    lock.lock();
    --open_;
    available_.notify_one();
    return opened.takeError();
  }
  return Lease(this, std::move(opened).value());
}

void ConnectionPool::release(std::unique_ptr<SqlConnection> connection) {
  // A connection whose rollback fails, or that is still in a transaction afterwards, is dropped.
  // Dropping it frees its slot below.
  if (connection->inTransaction()) {
    auto rolledBack = connection->rollback();
    if (!rolledBack || connection->inTransaction()) connection.reset();
  }
  {
    std::lock_guard lock(mutex_);
    if (connection && connection->healthy()) {
      idle_.push_back(std::move(connection));
    } else {
      --open_;
    }
  }
  available_.notify_one();
}

Result<std::unique_ptr<ConnectionPool>> openDatabase(const DatabaseConfig& config, std::size_t maxConnections) {
  ConnectionPool::Factory factory;
  if (!config.postgresUrl.empty()) {
    std::string url = config.postgresUrl;
    factory = [url] { return openPostgres(url); };
  } else {
    std::string path = config.sqlitePath;
    factory = [path] { return openSqlite(path); };
  }
  auto pool = std::make_unique<ConnectionPool>(factory, maxConnections);
  {
    // The inner scope ends the lease before the pool is returned, so the migrated connection is
    // put back as idle.
    ORLAVIN_TRY(auto lease, pool->acquire());
    ORLAVIN_TRY_VOID(migrate(*lease));
  }
  return pool;
}

}  // namespace orlavin::cloud
