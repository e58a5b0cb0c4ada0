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
  // Newest first. Sessions that share a start come in no defined order.
  RepositoryResult<std::vector<BreathSessionStats>> find_all() const;
  // The sessions with from <= started_date < to, newest first.
  RepositoryResult<std::vector<BreathSessionStats>> find_in_range(const UtcInstant& from, const UtcInstant& to) const;
  // The statistics' reads: every session (scan_all) or those with from <= started_date < to, newest
  // first, handed to `visit` one at a time and read by the same rules, every column checked; a
  // view lives only during its call. A row that cannot be read ends the scan with its error after
  // the rows before it were handed over, so the caller drops what it made of them.
  using Visit = std::function<void(const SessionView&)>;
  RepositoryResult<> scan_all(const Visit& visit) const;
  RepositoryResult<> scan_in_range(const UtcInstant& from, const UtcInstant& to, const Visit& visit) const;
  // The result is the payload with its new id (not read back).
  RepositoryResult<BreathSessionStats> create(BreathSessionStatsCreatePayload payload);
  // Writes the dates and sequences; the stored completion type stays as it is. NotFound(id) without a
  // row.
  RepositoryResult<> update(BreathSessionStats entity);
  // Deleting an id without a row succeeds.
  RepositoryResult<> remove(std::int32_t id);

 private:
  SharedConnection connection_;
};

// Creates the table and its index when missing. The error is the text start-up stops with: "Could not
// instantiate table: breath_session_stats: …".
std::expected<BreathSessionStatsRepository, std::string> init_breath_session_stats_table(SharedConnection connection);

}  // namespace tolvi::data::stats
