// The connection pool never hands out a connection that is still inside someone's transaction.

#include <gtest/gtest.h>

#include "cloud/store/connection_pool.h"
#include "cloud/store/sqlite_connection.h"
#include "core/base/test_dir.h"

namespace orlavin::cloud {
namespace {

TEST(ConnectionPool, ConnectionReturnedInsideATransactionIsRolledBack) {
  TestDir dir;
  const std::string path = (dir.path() / "pool.db").string();
  ConnectionPool pool([path] { return openSqlite(path); }, 1);
  {
    auto lease = pool.acquire();
    ASSERT_TRUE(lease.ok());
    ASSERT_TRUE((*lease)->executeScript("CREATE TABLE t (x INTEGER)").ok());
    ASSERT_TRUE((*lease)->begin(TxMode::Write).ok());
    ASSERT_TRUE((*lease)->execute("INSERT INTO t (x) VALUES (1)", {}).ok());
    // Given back without commit or rollback, as a handler that threw would leave it.
  }
  auto lease = pool.acquire();
  ASSERT_TRUE(lease.ok());
  EXPECT_FALSE((*lease)->inTransaction());
  ASSERT_TRUE((*lease)->begin(TxMode::Write).ok());
  auto rows = (*lease)->query("SELECT COUNT(*) FROM t", {});
  ASSERT_TRUE(rows.ok());
  EXPECT_EQ(rows->at(0).integer(0), 0);
  EXPECT_TRUE((*lease)->commit().ok());
}

}  // namespace
}  // namespace orlavin::cloud
