/*
 * Exercises the SQLite wrapper against a real in-memory database, covering row access, error
 * reporting, transaction scope, injected failures and a failed open. Tests that need a table get
 * their own connection from memory_db(), so no rows pass from one test to another.
 */
#include "platform/sqlite/sqlite.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace tolvi::sqlite {
namespace {

// NOMUTEX leaves out SQLite's per-connection lock, so a connection must not be used by two threads
// at once.
constexpr int open_flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;

// Opening ":memory:" creates a separate database that lives as long as its connection. The UNIQUE
// name gives the tests a constraint to break, and the nullable score lets them insert a name
// alone.
Connection memory_db() {
  auto db = Connection::open(":memory:", open_flags, 5000);
  EXPECT_TRUE(db.has_value());
  EXPECT_TRUE(
      db->execute("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, score REAL)").has_value());
  return std::move(*db);
}

TEST(Sqlite, BindsStepsAndReadsColumns) {
  auto db = memory_db();
  auto insert = db.prepare("INSERT INTO t (name, score) VALUES (?1, ?2)");
  ASSERT_TRUE(insert.has_value());
  ASSERT_TRUE(insert->bind_all(std::string("a"), 1.5).has_value());
  ASSERT_TRUE(insert->run().has_value());
  // An INTEGER PRIMARY KEY is the rowid itself, so this 1 is also the id read back below.
  EXPECT_EQ(db.last_insert_rowid(), 1);
  EXPECT_EQ(db.changes(), 1);

  auto select = db.prepare("SELECT id, name, score FROM t");
  ASSERT_TRUE(select.has_value());
  ASSERT_TRUE(*select->step());
  EXPECT_EQ(select->column_int64(0), 1);
  EXPECT_EQ(select->column_text(1), "a");
  EXPECT_EQ(select->column_double(2), 1.5);
  EXPECT_EQ(select->column_name(1), "name");
  EXPECT_FALSE(*select->step());
}

TEST(Sqlite, FailuresCarryTheExtendedCodeAndMessage) {
  auto db = memory_db();
  ASSERT_TRUE(db.execute("INSERT INTO t (name) VALUES ('x')").has_value());
  auto duplicate = db.execute("INSERT INTO t (name) VALUES ('x')");
  ASSERT_FALSE(duplicate.has_value());
  // The primary code would be SQLITE_CONSTRAINT, 19; the extended one is 19 + 8 * 256 = 2067.
  EXPECT_EQ(duplicate.error().code, SQLITE_CONSTRAINT_UNIQUE);
  EXPECT_EQ(duplicate.error().message, "UNIQUE constraint failed: t.name");
  auto bad = db.prepare("SELECT nope FROM t");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message, "no such column: nope");
}

TEST(Sqlite, ATransactionNotCommittedRollsBackWhole) {
  auto db = memory_db();
  {
    auto tx = Transaction::begin(db);
    ASSERT_TRUE(tx.has_value());
    ASSERT_TRUE(db.execute("INSERT INTO t (name) VALUES ('kept only with a commit')").has_value());
    EXPECT_FALSE(db.autocommit());
  }
  // Leaving the block destroys tx uncommitted; autocommit coming back shows the transaction has
  // ended, and the zero count shows its row went too.
  EXPECT_TRUE(db.autocommit());
  auto count = db.prepare("SELECT COUNT(*) FROM t");
  ASSERT_TRUE(*count->step());
  EXPECT_EQ(count->column_int64(0), 0);

  // SQLite does not nest BEGIN, so this also depends on the rollback above having finished.
  auto tx = Transaction::begin(db);
  ASSERT_TRUE(db.execute("INSERT INTO t (name) VALUES ('y')").has_value());
  ASSERT_TRUE(tx->commit().has_value());
  EXPECT_TRUE(db.autocommit());
}

TEST(Sqlite, InjectedFailuresBreakOnlyMatchingStatements) {
  auto db = memory_db();
  // The failure surfaces at prepare, before any step, and SELECT 1 gets through because its text
  // lacks INSERT.
  db.fail_statements_containing("INSERT", {SQLITE_IOERR_WRITE, "disk I/O error"});
  auto insert = db.prepare("INSERT INTO t (name) VALUES ('z')");
  ASSERT_FALSE(insert.has_value());
  EXPECT_EQ(insert.error().message, "disk I/O error");
  EXPECT_TRUE(db.prepare("SELECT 1").has_value());
  db.clear_failures();
  EXPECT_TRUE(db.prepare("INSERT INTO t (name) VALUES ('z')").has_value());
}

TEST(Sqlite, OpeningADirectoryFails) {
  auto db = Connection::open("/", open_flags, 5000);
  EXPECT_FALSE(db.has_value());
}

}  // namespace
}  // namespace tolvi::sqlite
