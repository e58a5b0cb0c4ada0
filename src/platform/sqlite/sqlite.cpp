/*
 * Wraps SQLite handles so that each has one owner, and turns result codes into `Error` values. A
 * `Connection` prepares `Statement`s, which keep a plain pointer to its handle for error texts; a
 * `Transaction` runs its BEGIN, COMMIT and ROLLBACK through `Connection::execute`. Errors are read
 * from the connection, where a later call may replace them, so each method takes its error right
 * after the call that failed. Statements must be destroyed before their connection, because
 * `sqlite3_close` refuses while one is not finalized.
 */
#include "platform/sqlite/sqlite.hpp"

#include <sqlite3.h>

#include <utility>

namespace tolvi::sqlite {

bool is_busy(const Error& error) {
  // An extended code keeps its primary code in the low byte: SQLITE_BUSY_SNAPSHOT is 517, and 517
  // & 0xff is 5, SQLITE_BUSY.
  const int primary = error.code & 0xff;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

bool is_full(const Error& error) { return (error.code & 0xff) == SQLITE_FULL; }

Result<Connection> Connection::open(const std::string& path, int flags, int busy_timeout_ms) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open usually still hands back a handle, which holds the detailed message and must
    // be closed. The message belongs to the handle, so it is copied before the close; without a
    // handle only `rc` is left to explain the failure.
    Error error{db ? sqlite3_extended_errcode(db) : rc, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)};
    sqlite3_close(db);
    return std::unexpected(error);
  }
  // Owns the handle from here on, so the early return below closes it too.
  Connection connection(db);
  sqlite3_extended_result_codes(db, 1);
  if (sqlite3_busy_timeout(db, busy_timeout_ms) != SQLITE_OK) return std::unexpected(connection.last_error());
  return connection;
}

Connection::Connection(Connection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), failures_(std::move(other.failures_)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    // The old handle is closed before the new one is taken; the check above keeps a self-move from
    // closing the handle it is about to keep.
    sqlite3_close(db_);
    db_ = std::exchange(other.db_, nullptr);
    failures_ = std::move(other.failures_);
  }
  return *this;
}

Connection::~Connection() { sqlite3_close(db_); }

Error Connection::last_error() const { return Error{sqlite3_extended_errcode(db_), sqlite3_errmsg(db_)}; }

Result<> Connection::execute(std::string_view sql) {
  // Injected failures come first, so a matching statement never reaches SQLite. COMMIT and
  // ROLLBACK pass through here as well and can be made to fail.
  for (const auto& [part, error] : failures_)
    if (sql.find(part) != std::string_view::npos) return std::unexpected(error);
  // `sqlite3_exec` needs a terminated string, which a view does not promise.
  std::string text(sql);
  char* message = nullptr;
  int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    Error error{sqlite3_extended_errcode(db_), message ? message : sqlite3_errstr(rc)};
    // SQLite allocated the message and `error` has its own copy by now; freeing null does nothing.
    sqlite3_free(message);
    return std::unexpected(error);
  }
  return {};
}

Result<Statement> Connection::prepare(std::string_view sql) {
  for (const auto& [part, error] : failures_)
    if (sql.find(part) != std::string_view::npos) return std::unexpected(error);
  sqlite3_stmt* statement = nullptr;
  // The length is passed, so the view needs no terminator. Only the first statement in `sql` is
  // compiled; use `execute` for several.
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
  if (rc != SQLITE_OK) return std::unexpected(last_error());
  return Statement(statement, db_);
}

std::int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }
int Connection::changes() const { return sqlite3_changes(db_); }
bool Connection::autocommit() const { return sqlite3_get_autocommit(db_) != 0; }

void Connection::fail_statements_containing(std::string sql_part, Error error) {
  failures_.emplace_back(std::move(sql_part), std::move(error));
}

void Connection::clear_failures() { failures_.clear(); }

Statement::Statement(Statement&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)), db_(other.db_) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(statement_);
    statement_ = std::exchange(other.statement_, nullptr);
    db_ = other.db_;
  }
  return *this;
}

Statement::~Statement() { sqlite3_finalize(statement_); }

Error Statement::last_error() const { return Error{sqlite3_extended_errcode(db_), sqlite3_errmsg(db_)}; }

Result<> Statement::bind(int index, std::int64_t value) {
  if (sqlite3_bind_int64(statement_, index, value) != SQLITE_OK) return std::unexpected(last_error());
  return {};
}

Result<> Statement::bind(int index, double value) {
  if (sqlite3_bind_double(statement_, index, value) != SQLITE_OK) return std::unexpected(last_error());
  return {};
}

Result<> Statement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the text during the call, so the caller's buffer may go
  // away before `step`.
  if (sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK)
    return std::unexpected(last_error());
  return {};
}

Result<> Statement::bind_null(int index) {
  if (sqlite3_bind_null(statement_, index) != SQLITE_OK) return std::unexpected(last_error());
  return {};
}

Result<bool> Statement::step() {
  int rc = sqlite3_step(statement_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return std::unexpected(last_error());
}

Result<> Statement::run() {
  for (;;) {
    // Rows that do turn up are stepped over unread.
    auto row = step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return {};
  }
}

Result<> Statement::reset() {
  // `sqlite3_reset` returns the error of the last `step` again, so a failure here may be an old
  // one; the statement is reset all the same. Bound values survive a reset.
  if (sqlite3_reset(statement_) != SQLITE_OK) return std::unexpected(last_error());
  return {};
}

int Statement::column_count() const { return sqlite3_column_count(statement_); }
bool Statement::is_null(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

ColumnType Statement::column_type(int column) const {
  switch (sqlite3_column_type(statement_, column)) {
    case SQLITE_INTEGER: return ColumnType::integer;
    case SQLITE_FLOAT: return ColumnType::floating;
    case SQLITE_TEXT: return ColumnType::text;
    case SQLITE_BLOB: return ColumnType::blob;
    default: return ColumnType::null;
  }
}

std::int64_t Statement::column_int64(int column) const { return sqlite3_column_int64(statement_, column); }
double Statement::column_double(int column) const { return sqlite3_column_double(statement_, column); }

std::string_view Statement::column_text(int column) const {
  // The text is asked for before its size: the first call may convert the value to UTF-8, and the
  // byte count then fits that form. NULL gives an empty view, so use `is_null` to tell it from an
  // empty text.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
  return text ? std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
              : std::string_view();
}

std::string Statement::column_name(int column) const {
  const char* name = sqlite3_column_name(statement_, column);
  return name ? name : "";
}

Result<Transaction> Transaction::begin(Connection& connection) {
  // DEFERRED takes no lock yet, so a busy database shows up at the first read or write, not here.
  if (auto begun = connection.execute("BEGIN DEFERRED"); !begun) return std::unexpected(begun.error());
  return Transaction(connection);
}

Transaction::Transaction(Transaction&& other) noexcept : connection_(std::exchange(other.connection_, nullptr)) {}

Transaction::~Transaction() {
  // SQLite ends the transaction by itself after some errors; autocommit is then on again and a
  // ROLLBACK would only fail. `connection_` is null after a commit or a move.
  if (connection_ && !connection_->autocommit()) (void)connection_->execute("ROLLBACK");
}

Result<> Transaction::commit() {
  auto committed = connection_->execute("COMMIT");
  // Cleared only on success: after a busy COMMIT the transaction is still open, and the caller can
  // commit again or let the destructor roll back. After a success `commit` must not be called
  // again.
  if (committed) connection_ = nullptr;
  return committed;
}

}  // namespace tolvi::sqlite
