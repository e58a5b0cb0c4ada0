#pragma once
// The record of every breathing session, in the table `breath_session_stats`. Each operation runs one
// statement in autocommit mode and holds the connection's mutex for its whole run.
//
// The statistics read through `find_in_range`: the index on `started_date` serves both its range and
// its newest-first order, so a range costs an index seek plus its own rows, whatever the table's size.
// Bounds and stored values are SQL texts of one width (UtcInstant), compared byte by byte.
//
// Thread safety: calls must not overlap; the program keeps the one instance behind an async mutex,
// which the statistics commands share with the session commands.
#include <cstdint>
#include <expected>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "data/database.hpp"
#include "data/repository_error.hpp"
#include "data/stats/instant.hpp"
#include "data/stats/session_records.hpp"

namespace tolvi::data::stats {

class BreathSessionStatsRepository {
 public:
  explicit BreathSessionStatsRepository(SharedConnection connection) : connection_(std::move(connection)) {}

  // NotFound(id) when no row has the id.
  RepositoryResult<BreathSessionStats> find_by_id(std::int32_t id) const;
  // Newest first. Sessions that share a start come in no defined order. Here and in the scans a row
  // that cannot be read is left out, with the Error line "skipping session id={} that cannot be
  // read: …" the first time a read meets it; a failing statement fails the read.
  RepositoryResult<std::vector<BreathSessionStats>> find_all() const;
  // The sessions with from <= started_date < to, newest first.
  RepositoryResult<std::vector<BreathSessionStats>> find_in_range(const UtcInstant& from, const UtcInstant& to) const;
  // The statistics' reads: every session (scan_all) or those with from <= started_date < to, newest
  // first, handed to `visit` one at a time and read by the same rules, every column checked; a
  // view lives only during its call.
  using Visit = std::function<void(const SessionView&)>;
  RepositoryResult<> scan_all(const Visit& visit) const;
  RepositoryResult<> scan_in_range(const UtcInstant& from, const UtcInstant& to, const Visit& visit) const;
  // The result is the payload with its new id (not read back).
  RepositoryResult<BreathSessionStats> create(BreathSessionStatsCreatePayload payload);
  // As `create`, unless a row with the same start and completion type is stored already (an
  // earlier attempt of the same session that landed after all): then that row's id, and nothing is
  // written.
  RepositoryResult<BreathSessionStats> create_unless_stored(BreathSessionStatsCreatePayload payload);
  // Writes the dates and sequences; the stored completion type stays as it is. NotFound(id) without a
  // row.
  RepositoryResult<> update(const BreathSessionStats& entity);
  // Deleting an id without a row succeeds.
  RepositoryResult<> remove(std::int32_t id);

 private:
  void skip_unreadable(const sqlite::Statement& row, const RepositoryError& error) const;
  RepositoryResult<std::vector<BreathSessionStats>> collect_sessions(sqlite::Statement& statement) const;
  RepositoryResult<> scan(sqlite::Statement& statement, const Visit& visit) const;

  SharedConnection connection_;
  // Calls never overlap (see above), so the ids already reported need no lock of their own.
  mutable std::set<std::int64_t> reported_unreadable_;
};

// Creates the table and its index when missing. The error is the text start-up stops with: "Could not
// instantiate table: breath_session_stats: …".
std::expected<BreathSessionStatsRepository, std::string> init_breath_session_stats_table(SharedConnection connection);

}  // namespace tolvi::data::stats
