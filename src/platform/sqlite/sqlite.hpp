#pragma once
// A thin RAII layer over the SQLite C API: a connection, prepared statements with numbered
// parameters, and transactions. Every handle closes itself; every failure is a value carrying
// SQLite's extended result code and message. Not thread-safe: the owner serialises use (the
// program keeps its one connection behind a mutex).
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tolvi::sqlite {

struct Error {
  int code = 0;         // extended result code
  std::string message;  // SQLite's message for it
};

template <class T = void>
using Result = std::expected<T, Error>;

// SQLITE_BUSY or SQLITE_LOCKED (any extended form): another connection holds the database, and the
// same statement may succeed later.
bool is_busy(const Error& error);
// SQLITE_FULL: the disk (or the database's size limit) has no room for the write; the same
// statement may succeed once room is made.
bool is_full(const Error& error);

class Statement;

// The storage class of a column value in the current row.
enum class ColumnType { integer, floating, text, blob, null };

class Connection {
 public:
  // Opens (and creates, per `flags`) the database; sets the busy time-out and switches extended
  // result codes on.
  static Result<Connection> open(const std::string& path, int flags, int busy_timeout_ms);

  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  ~Connection();

  // Runs SQL without parameters or results (one or more statements).
  Result<> execute(std::string_view sql);
  Result<Statement> prepare(std::string_view sql);

  std::int64_t last_insert_rowid() const;
  int changes() const;      // rows changed by the last statement
  bool autocommit() const;  // true when no transaction is open

  // Test seam: every statement whose SQL contains `sql_part` fails to prepare with `error` until
  // cleared, so tests can break one statement of an operation (CI runs as root, so file
  // permissions cannot make SQLite fail).
  void fail_statements_containing(std::string sql_part, Error error = {1, "injected failure"});
  void clear_failures();

 private:
  explicit Connection(sqlite3* db) : db_(db) {}
  Error last_error() const;
  sqlite3* db_ = nullptr;
  std::vector<std::pair<std::string, Error>> failures_;
};

class Statement {
 public:
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  ~Statement();

  // Parameters are numbered from 1.
  Result<> bind(int index, std::int64_t value);
  Result<> bind(int index, double value);
  Result<> bind(int index, std::string_view text);
  Result<> bind_null(int index);
  template <class T>
  Result<> bind(int index, const std::optional<T>& value) {
    return value ? bind(index, *value) : bind_null(index);
  }
  Result<> bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
  Result<> bind(int index, const char* text) { return bind(index, std::string_view(text)); }
  Result<> bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }

  // Binds the values to parameters 1, 2, … in order.
  template <class... Values>
  Result<> bind_all(const Values&... values) {
    int index = 0;
    Result<> result;
    ((result = result ? bind(++index, values) : result), ...);
    return result;
  }

  // True while a row is ready to read, false once the statement is done.
  Result<bool> step();
  // Steps to the end, for statements that return no rows.
  Result<> run();
  Result<> reset();

  int column_count() const;
  bool is_null(int column) const;
  ColumnType column_type(int column) const;
  std::int64_t column_int64(int column) const;
  double column_double(int column) const;
  std::string_view column_text(int column) const;  // valid until the next step
  std::string column_name(int column) const;

 private:
  friend class Connection;
  Statement(sqlite3_stmt* statement, sqlite3* db) : statement_(statement), db_(db) {}
  Error last_error() const;
  sqlite3_stmt* statement_ = nullptr;
  sqlite3* db_ = nullptr;
};

// BEGIN DEFERRED on creation; `commit` ends it. Destroyed without a successful commit, it rolls
// back when a transaction is still open (a failed ROLLBACK is ignored: the first failure is what
// the caller reports).
class Transaction {
 public:
  static Result<Transaction> begin(Connection& connection);
  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  ~Transaction();
  Result<> commit();

 private:
  explicit Transaction(Connection& connection) : connection_(&connection) {}
  Connection* connection_;
};

}  // namespace tolvi::sqlite
