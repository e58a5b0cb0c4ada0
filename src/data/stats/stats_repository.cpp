/*
 * Keeps breathing sessions in one SQLite table and reads them back, either as records that own
 * their data or as views handed to a visitor. Finding, scanning and writing each take the
 * connection's lock first and hold it until they return, so a statement, its rows and the change
 * count asked afterwards belong together. Reads go through read_row, with a SequencesReader whose
 * buffers back the current row's sequences. Lists and scans log and leave out rows they cannot
 * decode, while a failing database step ends them; a lookup by id reports both as errors.
 */
#include "data/stats/stats_repository.hpp"

#include <fmt/format.h>

#include "data/columns.hpp"
#include "data/sql.hpp"
#include "data/stats/stored_sequences.hpp"
#include "platform/log/log.hpp"

namespace tolvi::data::stats {
namespace {

const log::Target log_repository{"tolvi_lib::data::stats::stats_repository"};

// Can be run again on an existing database, since objects already there are left alone. INTEGER
// PRIMARY KEY makes id SQLite's rowid, which is why an insert's id can be taken from
// last_insert_rowid.
constexpr std::string_view table_batch =
    "CREATE TABLE IF NOT EXISTS breath_session_stats (id INTEGER PRIMARY KEY, started_date TEXT NOT NULL, "
    "completed_date TEXT, completion_type TEXT, sequences JSON NOT NULL);\n"
    "CREATE INDEX IF NOT EXISTS idx_breath_session_stats_started ON breath_session_stats (started_date);";
// The selects that feed read_row name the same five columns in the same order, because it reads
// them by position; change them together.
constexpr std::string_view select_by_id =
    "SELECT id, started_date, completed_date, completion_type, sequences FROM breath_session_stats WHERE id = ?1";
constexpr std::string_view select_all =
    "SELECT id, started_date, completed_date, completion_type, sequences FROM breath_session_stats "
    "ORDER BY started_date DESC";
// Dates are compared as text, which agrees with time order when bounds and rows are both written
// by to_sql_text. The range is half-open, so adjoining ranges share no session, and it is empty
// when ?1 is not before ?2.
constexpr std::string_view select_range =
    "SELECT id, started_date, completed_date, completion_type, sequences FROM breath_session_stats "
    "WHERE started_date >= ?1 AND started_date < ?2 ORDER BY started_date DESC";
constexpr std::string_view insert_session =
    "INSERT INTO breath_session_stats (started_date, completed_date, completion_type, sequences) "
    "VALUES (?1, ?2, ?3, ?4)";
// A session is known by its start, to the millisecond, and how it ended.
constexpr std::string_view insert_unless_stored =
    "INSERT INTO breath_session_stats (started_date, completed_date, completion_type, sequences) "
    "SELECT ?1, ?2, ?3, ?4 WHERE NOT EXISTS "
    "(SELECT 1 FROM breath_session_stats WHERE started_date = ?1 AND completion_type = ?3)";
// insert_session does not look for duplicates, so several rows may share start and ending; taking
// the lowest id keeps the answer stable.
constexpr std::string_view select_stored_id =
    "SELECT id FROM breath_session_stats WHERE started_date = ?1 AND completion_type = ?2 ORDER BY id LIMIT 1";
constexpr std::string_view update_by_id =
    "UPDATE breath_session_stats SET started_date = ?1, completed_date = ?2, sequences = ?3 WHERE id = ?4";
constexpr std::string_view delete_by_id = "DELETE FROM breath_session_stats WHERE id = ?1";

std::string_view completion_type_to_sql(BreathSessionCompletionType type) {
  // The column holds the names of the JSON form, so changing a name there also makes rows stored
  // under the old one unreadable.
  return json::form_of<BreathSessionCompletionType>.name(type);
}

RepositoryResult<BreathSessionCompletionType> completion_type_from_sql(const sqlite::Statement& row, int column) {
  auto text = columns::text_view(row, column);
  if (!text) return std::unexpected(std::move(text.error()));
  // The match is exact and the list is written out: a new completion type must be added here too,
  // or its rows could be stored but not read back.
  for (auto type : {BreathSessionCompletionType::finished, BreathSessionCompletionType::skipped,
                    BreathSessionCompletionType::snoozed}) {
    if (*text == completion_type_to_sql(type)) return type;
  }
  return unreadable(fmt::format("invalid BreathSessionCompletionType: {}", *text));
}

RepositoryResult<UtcInstant> date_from_sql(const sqlite::Statement& row, int column) {
  auto text = columns::text_view(row, column);
  if (!text) return std::unexpected(std::move(text.error()));
  auto instant = parse_sql_text(*text);
  if (!instant) return unreadable(std::move(instant.error()));
  return *instant;
}

using Sequences = std::vector<BreathSessionSequenceStats>;

// Most rows are as the program wrote them and take the quick way; the rest go through the strict
// reader. Either way the sequences stay in the reader's buffers until the next row.
class SequencesReader {
 public:
  RepositoryResult<std::span<const BreathSessionSequenceStats>> read(const sqlite::Statement& row, int column) {
    auto text = columns::text_view(row, column);
    if (!text) return std::unexpected(std::move(text.error()));
    // No value from the quick reader is not yet an error; the strict reader decides whether the
    // text is bad.
    if (auto written = quick_.read(*text)) return *written;
    auto strict = columns::json_text<Sequences>(row, column);
    if (!strict) return std::unexpected(std::move(strict.error()));
    // Kept in a member because the returned span points at it; a local would be gone on return.
    strict_ = std::move(*strict);
    return strict_;
  }

 private:
  WrittenSequencesReader quick_;
  Sequences strict_;
};

// One row, every column checked in column order, so a row fails alike in every read.
struct Row {
  std::int32_t id;
  UtcInstant started;
  std::optional<UtcInstant> completed;
  BreathSessionCompletionType type;
  std::span<const BreathSessionSequenceStats> sequences;
};

RepositoryResult<Row> read_row(const sqlite::Statement& row, SequencesReader& sequences) {
  auto id = columns::int32(row, 0);
  if (!id) return std::unexpected(std::move(id.error()));
  auto started = date_from_sql(row, 1);
  if (!started) return std::unexpected(std::move(started.error()));
  std::optional<UtcInstant> completed;
  // A null is a session without a completion date, not a damaged row; a text that fails to parse
  // does make the row unreadable.
  if (!row.is_null(2)) {
    auto date = date_from_sql(row, 2);
    if (!date) return std::unexpected(std::move(date.error()));
    completed = *date;
  }
  auto type = completion_type_from_sql(row, 3);
  if (!type) return std::unexpected(std::move(type.error()));
  auto read = sequences.read(row, 4);
  if (!read) return std::unexpected(std::move(read.error()));
  return Row{*id, *started, completed, *type, *read};
}

RepositoryResult<BreathSessionStats> read_session(const sqlite::Statement& row, SequencesReader& sequences) {
  auto read = read_row(row, sequences);
  if (!read) return std::unexpected(std::move(read.error()));
  // Copied out of the reader's buffers so that the record outlives the row; scan avoids this copy.
  return BreathSessionStats{read->id, read->started, read->completed, read->type,
                            Sequences(read->sequences.begin(), read->sequences.end())};
}

}  // namespace

// A row that cannot be read (broken JSON, a date that is not a date, an unknown completion type) is
// left out of every list and scan, so one damaged row does not hide the whole history; its line is
// written the first time a read meets it.
void BreathSessionStatsRepository::skip_unreadable(const sqlite::Statement& row, const RepositoryError& error) const {
  // Taken as 64 bits straight from the row, so that a row whose id was refused as an int32 can
  // still be named in the log.
  const std::int64_t id = row.column_int64(0);
  // insert reports false for an id already in the set, so later reads of the same row stay quiet.
  if (!reported_unreadable_.insert(id).second) return;
  log_repository.error("skipping session id={} that cannot be read: {}", id, to_string(error));
}

RepositoryResult<std::vector<BreathSessionStats>> BreathSessionStatsRepository::collect_sessions(
    sqlite::Statement& statement) const {
  SequencesReader sequences;
  std::vector<BreathSessionStats> sessions;
  for (;;) {
    auto more = sql::step(statement);
    // A failed step drops what was gathered, unlike an unreadable row, which is skipped: the
    // caller gets all the readable rows or an error, not a list cut short.
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) return sessions;
    auto read = read_session(statement, sequences);
    if (!read) {
      skip_unreadable(statement, read.error());
      continue;
    }
    sessions.push_back(std::move(*read));
  }
}

// Visits happen as rows arrive, so when a later step fails the visitor has already seen the
// earlier rows, and the caller must discard what it summed.
RepositoryResult<> BreathSessionStatsRepository::scan(sqlite::Statement& statement, const Visit& visit) const {
  SequencesReader sequences;
  for (;;) {
    auto more = sql::step(statement);
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) return {};
    auto read = read_row(statement, sequences);
    if (!read) {
      skip_unreadable(statement, read.error());
      continue;
    }
    // The view borrows the current row's sequences, so a visitor must copy what it wants to keep.
    // It runs while the connection lock is held.
    visit(SessionView(read->started, read->type, read->sequences));
  }
}

namespace {

std::optional<std::string> optional_sql_text(const std::optional<UtcInstant>& instant) {
  if (!instant) return std::nullopt;
  return to_sql_text(*instant);
}

}  // namespace

std::expected<BreathSessionStatsRepository, std::string> init_breath_session_stats_table(SharedConnection connection) {
  // The connection is used here before it is moved into the repository below; on failure no
  // repository is handed out.
  if (auto created = create_tables(connection, table_batch, "breath_session_stats"); !created)
    return std::unexpected(std::move(created.error()));
  return BreathSessionStatsRepository(std::move(connection));
}

RepositoryResult<BreathSessionStats> BreathSessionStatsRepository::find_by_id(std::int32_t id) const {
  auto db = connection_->lock();
  auto row = sql::first_row_with_id(*db, select_by_id, id);
  if (!row) return std::unexpected(std::move(row.error()));
  SequencesReader sequences;
  // An unreadable row is returned as an error here, not skipped, since the caller asked for this
  // very session.
  return read_session(*row, sequences);
}

RepositoryResult<std::vector<BreathSessionStats>> BreathSessionStatsRepository::find_all() const {
  // Declared before the statement, so the statement is destroyed first, while the connection is
  // still locked. The other calls keep the same order.
  auto db = connection_->lock();
  auto statement = sql::prepare(*db, select_all);
  if (!statement) return std::unexpected(std::move(statement.error()));
  return collect_sessions(*statement);
}

RepositoryResult<std::vector<BreathSessionStats>> BreathSessionStatsRepository::find_in_range(
    const UtcInstant& from, const UtcInstant& to) const {
  auto db = connection_->lock();
  auto statement = sql::prepare(*db, select_range, to_sql_text(from), to_sql_text(to));
  if (!statement) return std::unexpected(std::move(statement.error()));
  return collect_sessions(*statement);
}

RepositoryResult<> BreathSessionStatsRepository::scan_all(const Visit& visit) const {
  auto db = connection_->lock();
  auto statement = sql::prepare(*db, select_all);
  if (!statement) return std::unexpected(std::move(statement.error()));
  return scan(*statement, visit);
}

RepositoryResult<> BreathSessionStatsRepository::scan_in_range(const UtcInstant& from, const UtcInstant& to,
                                                               const Visit& visit) const {
  auto db = connection_->lock();
  auto statement = sql::prepare(*db, select_range, to_sql_text(from), to_sql_text(to));
  if (!statement) return std::unexpected(std::move(statement.error()));
  return scan(*statement, visit);
}

RepositoryResult<BreathSessionStats> BreathSessionStatsRepository::create(BreathSessionStatsCreatePayload payload) {
  auto db = connection_->lock();
  auto inserted =
      sql::run(*db, insert_session, to_sql_text(payload.started_date), optional_sql_text(payload.completed_date),
               completion_type_to_sql(payload.completion_type), json::to_string(payload.sequences));
  if (!inserted) return std::unexpected(std::move(inserted.error()));
  // The id is read under the same lock as the insert, since another insert on this connection
  // would replace it. The sequences can be moved now because their JSON was made above.
  return BreathSessionStats{sql::id_of_rowid(db->last_insert_rowid()), payload.started_date, payload.completed_date,
                            payload.completion_type, std::move(payload.sequences)};
}

RepositoryResult<BreathSessionStats> BreathSessionStatsRepository::create_unless_stored(
    BreathSessionStatsCreatePayload payload) {
  auto db = connection_->lock();
  const std::string started = to_sql_text(payload.started_date);
  const std::string_view type = completion_type_to_sql(payload.completion_type);
  auto inserted = sql::run(*db, insert_unless_stored, started, optional_sql_text(payload.completed_date), type,
                           json::to_string(payload.sequences));
  if (!inserted) return std::unexpected(std::move(inserted.error()));
  std::int32_t id = sql::id_of_rowid(db->last_insert_rowid());
  // No row changed means the session was already there. SQLite leaves last_insert_rowid alone in
  // that case, so the id taken above is not this session's new one and is replaced by the stored
  // row's.
  if (db->changes() == 0) {
    auto stored = sql::prepare(*db, select_stored_id, started, type);
    if (!stored) return std::unexpected(std::move(stored.error()));
    auto found = sql::step(*stored);
    if (!found) return std::unexpected(std::move(found.error()));
    // The row the insert found is there: the connection has been held since.
    if (!*found) return unreadable("the stored session was not found again");
    auto stored_id = columns::int32(*stored, 0);
    if (!stored_id) return std::unexpected(std::move(stored_id.error()));
    id = *stored_id;
  }
  // After a match only the id comes from the stored row; the dates and sequences returned are the
  // payload's.
  return BreathSessionStats{id, payload.started_date, payload.completed_date, payload.completion_type,
                            std::move(payload.sequences)};
}

RepositoryResult<> BreathSessionStatsRepository::update(const BreathSessionStats& entity) {
  auto db = connection_->lock();
  auto updated = sql::run(*db, update_by_id, to_sql_text(entity.started_date), optional_sql_text(entity.completed_date),
                          json::to_string(entity.sequences), entity.id);
  if (!updated) return updated;
  // SQLite counts a matched row even when the new values equal the old, so zero means that no row
  // has this id.
  if (db->changes() == 0) return std::unexpected(RepositoryError(NotFound{entity.id}));
  return {};
}

RepositoryResult<> BreathSessionStatsRepository::remove(std::int32_t id) {
  auto db = connection_->lock();
  // The change count is not asked, so removing an id that is not there is no error, unlike in
  // update.
  return sql::run(*db, delete_by_id, id);
}

}  // namespace tolvi::data::stats
