/*
 * Keeps breathing presets in one SQLite table, each pattern as JSON text in a single column.
 * Start-up creates the table, adds missing built-in presets and only then hands out the
 * repository, whose methods each lock the connection for their whole run. The helpers that take a
 * sqlite::Connection expect the caller to hold that lock already. Failures travel as values,
 * returned at the first step that fails.
 */
#include "data/breathing_patterns/repository.hpp"

#include <array>

#include <fmt/format.h>

#include "data/columns.hpp"
#include "data/sql.hpp"

namespace tolvi::data::breathing_patterns {
namespace {

// INTEGER PRIMARY KEY makes `id` the rowid, which is what lets create learn the new id from the
// connection. JSON is no storage class of SQLite: the object's text stays text, as read_row
// requires.
constexpr std::string_view create_table =
    "CREATE TABLE IF NOT EXISTS breath_cycle_presets (id INTEGER PRIMARY KEY, is_builtin BOOLEAN NOT NULL, "
    "label TEXT NOT NULL, description TEXT NOT NULL, pattern JSON NOT NULL)";
// OR IGNORE leaves a row alone when its id is taken, so repeated starts neither duplicate nor
// overwrite. Texts edited in builtin_presets() therefore do not reach a database that already has
// the row.
constexpr std::string_view insert_builtin =
    "INSERT OR IGNORE INTO breath_cycle_presets (id, is_builtin, label, description, pattern) "
    "VALUES (?1, ?2, ?3, ?4, ?5)";
// The column order is a contract with read_row, which reads by index; select_by_id must keep the
// same order.
constexpr std::string_view select_all = "SELECT id, is_builtin, label, description, pattern FROM breath_cycle_presets";
constexpr std::string_view select_by_id =
    "SELECT id, is_builtin, label, description, pattern FROM breath_cycle_presets WHERE id = ?1";
constexpr std::string_view select_builtin_flag = "SELECT is_builtin FROM breath_cycle_presets WHERE id = ?1";
// Without an id SQLite picks the highest one plus one: the first user preset after the three
// built-in ones gets 4. Deleting the newest preset frees its number for the next.
constexpr std::string_view insert_user =
    "INSERT INTO breath_cycle_presets (is_builtin, label, description, pattern) VALUES (?1, ?2, ?3, ?4)";
constexpr std::string_view update_by_id =
    "UPDATE breath_cycle_presets SET label = ?1, description = ?2, pattern = ?3 WHERE id = ?4";
constexpr std::string_view delete_by_id = "DELETE FROM breath_cycle_presets WHERE id = ?1";

std::string pattern_column(const BreathCyclePattern& pattern) { return json::to_string(pattern); }

// The flag is the second column but the last member of the record, so the order of the final
// initialiser differs from that of the reads.
RepositoryResult<BreathCyclePreset> read_row(const sqlite::Statement& row) {
  BreathCyclePreset preset;
  auto id = columns::int32(row, 0);
  if (!id) return std::unexpected(std::move(id.error()));
  auto builtin = columns::boolean(row, 1);
  if (!builtin) return std::unexpected(std::move(builtin.error()));
  auto label = columns::text(row, 2);
  if (!label) return std::unexpected(std::move(label.error()));
  auto description = columns::text(row, 3);
  if (!description) return std::unexpected(std::move(description.error()));
  auto pattern = columns::json_text<BreathCyclePattern>(row, 4);
  if (!pattern) return std::unexpected(std::move(pattern.error()));
  return BreathCyclePreset{*id, std::move(*label), std::move(*description), *pattern, *builtin};
}

RepositoryResult<BreathCyclePreset> find_locked(sqlite::Connection& db, std::int32_t id) {
  auto row = sql::first_row_with_id(db, select_by_id, id);
  if (!row) return std::unexpected(std::move(row.error()));
  return read_row(*row);
}

// Whether the stored preset `id` is built-in; NotFound(id) without a row.
RepositoryResult<bool> stored_builtin_flag(sqlite::Connection& db, std::int32_t id) {
  // Reads the flag alone, so update can replace a row whose pattern no longer reads.
  auto row = sql::first_row_with_id(db, select_builtin_flag, id);
  if (!row) return std::unexpected(std::move(row.error()));
  return columns::boolean(*row, 0);
}

// With ids 1 and 3 present, just 2 is added. A failed insert returns before the commit.
RepositoryResult<> insert_builtins(sqlite::Connection& db) {
  auto transaction = sql::begin(db);
  if (!transaction) return std::unexpected(std::move(transaction.error()));
  for (const BreathCyclePreset& preset : builtin_presets()) {
    // The flag is bound as an integer because columns::boolean rejects any other storage class.
    auto inserted = sql::run(db, insert_builtin, preset.id, std::int64_t{1}, preset.label, preset.description,
                             pattern_column(preset.pattern));
    if (!inserted) return inserted;
  }
  return sql::commit(*transaction);
}

}  // namespace

std::span<const BreathCyclePreset> builtin_presets() {
  // Static, so the returned span stays valid for the rest of the program. The ids are stored in
  // users' databases and serve as the key for OR IGNORE; renumbering would add rows beside the old
  // ones.
  static const std::array<BreathCyclePreset, 3> presets{{
      {1,
       "Just Breathe",
       "Simple 5-5 rhythm. Great for beginners and daily use. Often called coherence breathing.",
       {5, 0, 5, 0},
       true},
      {2, "Box Breath", "Equal 4s phases. Calms the nervous system and sharpens focus.", {4, 4, 4, 4}, true},
      {3, "4-7-8", "Extended hold. Relieves anxiety and eases into sleep or deep relaxation.", {4, 7, 8, 0}, true},
  }};
  return presets;
}

std::expected<BreathCyclePresetRepository, std::string> init_breath_cycle_presets(SharedConnection connection) {
  if (auto created = create_tables(connection, create_table, "breath_cycle_presets"); !created)
    return std::unexpected(std::move(created.error()));
  {
    // The inner scope ends the lock before the connection is moved into the repository.
    auto db = connection->lock();
    if (auto inserted = insert_builtins(*db); !inserted)
      return std::unexpected(
          fmt::format("Could not initialize built-in breath cycle presets: {}", debug_string(inserted.error())));
  }
  return BreathCyclePresetRepository(std::move(connection));
}

RepositoryResult<BreathCyclePreset> BreathCyclePresetRepository::find_by_id(std::int32_t id) const {
  auto db = connection_->lock();
  return find_locked(*db, id);
}

RepositoryResult<std::vector<BreathCyclePreset>> BreathCyclePresetRepository::find_all() const {
  auto db = connection_->lock();
  // Declared after the lock, the statement is destroyed before the lock is released, so it never
  // outlives the hold on its connection.
  auto statement = sql::prepare(*db, select_all);
  if (!statement) return std::unexpected(std::move(statement.error()));
  return sql::collect(*statement, read_row);
}

RepositoryResult<BreathCyclePreset> BreathCyclePresetRepository::create(BreathCyclePresetCreatePayload payload) {
  auto db = connection_->lock();
  auto inserted =
      sql::run(*db, insert_user, std::int64_t{0}, payload.label, payload.description, pattern_column(payload.pattern));
  if (!inserted) return std::unexpected(std::move(inserted.error()));
  // The last rowid belongs to the connection and changes with the next insert, so it is read under
  // the same lock. The texts are moved only now, after the insert has used them.
  return BreathCyclePreset{sql::id_of_rowid(db->last_insert_rowid()), std::move(payload.label),
                           std::move(payload.description), payload.pattern, false};
}

RepositoryResult<> BreathCyclePresetRepository::update(const BreathCyclePreset& preset) {
  auto db = connection_->lock();
  // The check and the write share one hold of the lock, so the flag cannot change between them
  // through this connection.
  auto builtin = stored_builtin_flag(*db, preset.id);
  if (!builtin) return std::unexpected(std::move(builtin.error()));
  if (*builtin) return std::unexpected(RepositoryError(Readonly{preset.id}));
  return sql::run(*db, update_by_id, preset.label, preset.description, pattern_column(preset.pattern), preset.id);
}

// The lookup and the deletion run under one hold of the connection's mutex, so nothing can slip a
// change of the row in between.
RepositoryResult<> BreathCyclePresetRepository::remove(std::int32_t id) {
  auto db = connection_->lock();
  auto stored = find_locked(*db, id);
  if (!stored) return std::unexpected(std::move(stored.error()));
  if (stored->is_builtin) return std::unexpected(RepositoryError(Readonly{id}));
  return sql::run(*db, delete_by_id, id);
}

}  // namespace tolvi::data::breathing_patterns
