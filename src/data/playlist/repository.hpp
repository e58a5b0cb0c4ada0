#pragma once
// Playlists in the tables `playlist` and `playlist_sections`. Create and update run in one
// transaction each: after a failure the database holds exactly what it held before. Deleting a
// playlist deletes its sections, and deleting a preset deletes every section that plays it (both
// by foreign-key cascades). No cache; every operation holds the connection's mutex for its whole run.
//
// Thread safety: calls must not overlap; the program keeps the one instance behind an async mutex.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "data/database.hpp"
#include "data/playlist/records.hpp"
#include "data/repository_error.hpp"

namespace tolvi::data::playlist {

class PlaylistRepository {
 public:
  explicit PlaylistRepository(SharedConnection connection) : connection_(std::move(connection)) {}

  // NotFound(id) when no row has the id; sections in ascending `seq`.
  RepositoryResult<Playlist> find_by_id(std::int32_t id) const;
  // In row order (ascending id), each with its sections in ascending `seq`.
  RepositoryResult<std::vector<Playlist>> find_all() const;
  // The result carries the new id and the sections as given, in the order given (not read back).
  RepositoryResult<Playlist> create(PlaylistCreatePayload payload);
  // Replaces name, description, countdown and the whole list of sections; NotFound(id) without a row.
  RepositoryResult<> update(const Playlist& playlist);
  // Deleting an id without a row succeeds.
  RepositoryResult<> remove(std::int32_t id);

 private:
  SharedConnection connection_;
};

// Creates both tables when missing, after the preset table their sections refer to. The error is the
// text start-up stops with: "Could not instantiate table: playlist, playlist_sections: …".
std::expected<PlaylistRepository, std::string> init_playlist_tables(SharedConnection connection);

}  // namespace tolvi::data::playlist
