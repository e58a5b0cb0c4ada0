/*
 * Stores a playlist as one row in `playlist` plus one row per section, and puts the two together
 * again on every read. Each public method locks the connection first and hands it to the helpers,
 * which run their statements without locking. Create and update write inside a transaction that
 * only the final commit keeps, so an early return undoes their work.
 */
#include "data/playlist/repository.hpp"

#include "data/columns.hpp"
#include "data/sql.hpp"

namespace tolvi::data::playlist {
namespace {

// The key (playlist_id, seq) lets one preset appear twice in a playlist but refuses a second
// section with the same `seq`. A table that already exists is left as it is, so a column changed
// here does not reach databases already made.
constexpr std::string_view table_batch =
    "CREATE TABLE IF NOT EXISTS playlist (id INTEGER PRIMARY KEY, name TEXT NOT NULL, description TEXT NOT NULL, "
    "countdown_seconds INTEGER NOT NULL DEFAULT 0);\n"
    "CREATE TABLE IF NOT EXISTS playlist_sections (playlist_id INTEGER, breath_cycle_preset_id INTEGER, "
    "rounds INTEGER NOT NULL DEFAULT 1, seq INTEGER NOT NULL, PRIMARY KEY (playlist_id, seq), "
    "FOREIGN KEY (playlist_id) REFERENCES playlist(id) ON DELETE CASCADE, "
    "FOREIGN KEY (breath_cycle_preset_id) REFERENCES breath_cycle_presets(id) ON DELETE CASCADE);";
// read_playlist takes these columns by position, 0 to 3, so select_by_id must list them in the
// same order.
constexpr std::string_view select_all = "SELECT id, name, description, countdown_seconds FROM playlist";
constexpr std::string_view select_by_id = "SELECT id, name, description, countdown_seconds FROM playlist WHERE id = ?1";
constexpr std::string_view select_sections =
    "SELECT breath_cycle_preset_id, rounds, seq FROM playlist_sections WHERE playlist_id = ?1 ORDER BY seq ASC";
constexpr std::string_view insert_playlist =
    "INSERT INTO playlist (name, description, countdown_seconds) VALUES (?1, ?2, ?3)";
constexpr std::string_view insert_section =
    "INSERT INTO playlist_sections (playlist_id, breath_cycle_preset_id, rounds, seq) VALUES (?1, ?2, ?3, ?4)";
constexpr std::string_view update_playlist =
    "UPDATE playlist SET name = ?1, description = ?2, countdown_seconds = ?3 WHERE id = ?4";
constexpr std::string_view delete_sections = "DELETE FROM playlist_sections WHERE playlist_id = ?1";
constexpr std::string_view delete_playlist = "DELETE FROM playlist WHERE id = ?1";

RepositoryResult<PlaylistSection> read_section(const sqlite::Statement& row) {
  auto preset_id = columns::int32(row, 0);
  if (!preset_id) return std::unexpected(std::move(preset_id.error()));
  auto rounds = columns::int32(row, 1);
  if (!rounds) return std::unexpected(std::move(rounds.error()));
  auto seq = columns::int32(row, 2);
  if (!seq) return std::unexpected(std::move(seq.error()));
  return PlaylistSection{*preset_id, *rounds, *seq};
}

RepositoryResult<std::vector<PlaylistSection>> load_sections(sqlite::Connection& db, std::int32_t playlist_id) {
  auto statement = sql::prepare(db, select_sections, playlist_id);
  if (!statement) return std::unexpected(std::move(statement.error()));
  return sql::collect(*statement, read_section);
}

// A playlist row with its sections, read while the playlist statement is still open.
RepositoryResult<Playlist> read_playlist(sqlite::Connection& db, const sqlite::Statement& row) {
  auto id = columns::int32(row, 0);
  if (!id) return std::unexpected(std::move(id.error()));
  auto name = columns::text(row, 1);
  if (!name) return std::unexpected(std::move(name.error()));
  auto description = columns::text(row, 2);
  if (!description) return std::unexpected(std::move(description.error()));
  auto countdown = columns::int32(row, 3);
  if (!countdown) return std::unexpected(std::move(countdown.error()));
  // One more query for each playlist: find_all on 10 playlists runs 11 statements.
  auto sections = load_sections(db, *id);
  if (!sections) return std::unexpected(std::move(sections.error()));
  return Playlist{*id, std::move(*name), std::move(*description), *countdown, std::move(*sections)};
}

// `seq` is stored as given: no renumbering, sorting or check beyond the table's keys.
RepositoryResult<> insert_sections(sqlite::Connection& db, std::int32_t playlist_id,
                                   const std::vector<PlaylistSection>& sections) {
  // Stops at the first failing row and leaves the earlier ones in place, so the caller must hold
  // an open transaction. With `seq` 1, 2, 2 the third insert breaks the primary key after two rows
  // went in, and only the rollback removes them.
  for (const PlaylistSection& section : sections) {
    auto inserted =
        sql::run(db, insert_section, playlist_id, section.breath_cycle_preset_id, section.rounds, section.seq);
    if (!inserted) return inserted;
  }
  return {};
}

}  // namespace

std::expected<PlaylistRepository, std::string> init_playlist_tables(SharedConnection connection) {
  // create_tables splits this text at each comma and space to check the tables one by one, so it
  // must name the tables of the batch in that form.
  if (auto created = create_tables(connection, table_batch, "playlist, playlist_sections"); !created)
    return std::unexpected(std::move(created.error()));
  return PlaylistRepository(std::move(connection));
}

// The lock spans both queries, so no other user of this connection can change the playlist between
// reading its row and its sections.
RepositoryResult<Playlist> PlaylistRepository::find_by_id(std::int32_t id) const {
  auto db = connection_->lock();
  auto row = sql::first_row_with_id(*db, select_by_id, id);
  if (!row) return std::unexpected(std::move(row.error()));
  return read_playlist(*db, *row);
}

RepositoryResult<std::vector<Playlist>> PlaylistRepository::find_all() const {
  auto db = connection_->lock();
  auto statement = sql::prepare(*db, select_all);
  if (!statement) return std::unexpected(std::move(statement.error()));
  return sql::collect(*statement, [&](const sqlite::Statement& row) { return read_playlist(*db, row); });
}

RepositoryResult<Playlist> PlaylistRepository::create(PlaylistCreatePayload payload) {
  auto db = connection_->lock();
  auto transaction = sql::begin(*db);
  if (!transaction) return std::unexpected(std::move(transaction.error()));
  auto inserted = sql::run(*db, insert_playlist, payload.name, payload.description, payload.countdown_seconds);
  if (!inserted) return std::unexpected(std::move(inserted.error()));
  // Taken before the sections go in, because each of their inserts replaces the connection's last
  // row id and the playlist's own would be lost.
  const std::int32_t id = sql::id_of_rowid(db->last_insert_rowid());
  if (auto sections = insert_sections(*db, id, payload.sections); !sections)
    return std::unexpected(std::move(sections.error()));
  if (auto committed = sql::commit(*transaction); !committed) return std::unexpected(std::move(committed.error()));
  return Playlist{id, std::move(payload.name), std::move(payload.description), payload.countdown_seconds,
                  std::move(payload.sections)};
}

RepositoryResult<> PlaylistRepository::update(const Playlist& playlist) {
  auto db = connection_->lock();
  auto transaction = sql::begin(*db);
  if (!transaction) return std::unexpected(std::move(transaction.error()));
  auto updated =
      sql::run(*db, update_playlist, playlist.name, playlist.description, playlist.countdown_seconds, playlist.id);
  if (!updated) return updated;
  // The count must be read before the next statement replaces it. SQLite counts a matched row even
  // when its values stay the same, so 0 means that no row has this id.
  if (db->changes() == 0) return std::unexpected(RepositoryError(NotFound{playlist.id}));
  // The old sections go first because their keys would collide with the new ones: replacing `seq`
  // 1, 2 by 1, 2, 3 would already fail at 1.
  if (auto cleared = sql::run(*db, delete_sections, playlist.id); !cleared) return cleared;
  if (auto sections = insert_sections(*db, playlist.id, playlist.sections); !sections) return sections;
  return sql::commit(*transaction);
}

RepositoryResult<> PlaylistRepository::remove(std::int32_t id) {
  auto db = connection_->lock();
  // Needs no explicit transaction: SQLite runs the delete and its cascade to the sections as one
  // atomic statement.
  return sql::run(*db, delete_playlist, id);
}

}  // namespace tolvi::data::playlist
