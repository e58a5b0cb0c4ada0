#pragma once
// The statement steps the repositories share, with every SQLite failure turned into a StorageError.
// Statements are prepared for each use and finalised when they go out of scope.
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "data/repository_error.hpp"
#include "platform/sqlite/sqlite.hpp"

namespace tolvi::data::sql {

// Prepares `text` and binds `values` to ?1, ?2, … in order.
template <class... Values>
RepositoryResult<sqlite::Statement> prepare(sqlite::Connection& db, std::string_view text, const Values&... values) {
  auto statement = db.prepare(text);
  if (!statement) return storage_error(std::move(statement.error()));
  if (auto bound = statement->bind_all(values...); !bound) return storage_error(std::move(bound.error()));
  return std::move(*statement);
}

// Runs a statement that returns no rows.
template <class... Values>
RepositoryResult<> run(sqlite::Connection& db, std::string_view text, const Values&... values) {
  auto statement = prepare(db, text, values...);
  if (!statement) return std::unexpected(std::move(statement.error()));
  if (auto done = statement->run(); !done) return storage_error(std::move(done.error()));
  return {};
}

// True while a row is ready.
inline RepositoryResult<bool> step(sqlite::Statement& statement) {
  auto row = statement.step();
  if (!row) return storage_error(std::move(row.error()));
  return *row;
}

// `text` with ?1 = id, stepped to its first row; NotFound(id) when it has none.
inline RepositoryResult<sqlite::Statement> first_row_with_id(sqlite::Connection& db, std::string_view text,
                                                             std::int32_t id) {
  auto statement = prepare(db, text, id);
  if (!statement) return std::unexpected(std::move(statement.error()));
  auto found = step(*statement);
  if (!found) return std::unexpected(std::move(found.error()));
  if (!*found) return std::unexpected(RepositoryError(NotFound{id}));
  return std::move(*statement);
}

// Every row read by `read_row(statement)`, in the statement's order. The first row that fails (or a
// failing step) fails the whole read: no partial list.
template <class ReadRow>
auto collect(sqlite::Statement& statement, ReadRow read_row)
    -> RepositoryResult<std::vector<typename decltype(read_row(statement))::value_type>> {
  std::vector<typename decltype(read_row(statement))::value_type> rows;
  for (;;) {
    auto more = step(statement);
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) return rows;
    auto row = read_row(statement);
    if (!row) return std::unexpected(std::move(row.error()));
    rows.push_back(std::move(*row));
  }
}

// New row ids are handed out as 32-bit ids: the low 32 bits of SQLite's 64-bit row id.
inline std::int32_t id_of_rowid(std::int64_t rowid) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(rowid)));
}

inline RepositoryResult<> commit(sqlite::Transaction& transaction) {
  if (auto committed = transaction.commit(); !committed) return storage_error(std::move(committed.error()));
  return {};
}

inline RepositoryResult<sqlite::Transaction> begin(sqlite::Connection& db) {
  auto transaction = sqlite::Transaction::begin(db);
  if (!transaction) return storage_error(std::move(transaction.error()));
  return std::move(*transaction);
}

}  // namespace tolvi::data::sql
