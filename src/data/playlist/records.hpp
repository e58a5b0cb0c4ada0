#pragma once
// Playlists as the pages and the database hold them. Every field is required when read (no
// defaults; `sections` may be empty but not null); keys that are not fields are ignored. No value is
// range-checked: a section's preset id is checked only by the database's foreign key.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/json/json.hpp"

namespace tolvi::data::playlist {

struct PlaylistSection {
  std::int32_t breath_cycle_preset_id = 0;
  std::int32_t rounds = 0;
  std::int32_t seq = 0;  // orders the sections of one playlist; unique within it
  friend bool operator==(const PlaylistSection&, const PlaylistSection&) = default;
};
constexpr auto json_form(json::For<PlaylistSection>) {
  return json::record<PlaylistSection>(
      "PlaylistSection", json::field("breath_cycle_preset_id", &PlaylistSection::breath_cycle_preset_id),
      json::field("rounds", &PlaylistSection::rounds), json::field("seq", &PlaylistSection::seq));
}

struct Playlist {
  std::int32_t id = 0;
  std::string name;
  std::string description;
  std::int32_t countdown_seconds = 0;
  std::vector<PlaylistSection> sections;  // ascending `seq` whenever read from the database
  friend bool operator==(const Playlist&, const Playlist&) = default;
};
constexpr auto json_form(json::For<Playlist>) {
  return json::record<Playlist>("Playlist", json::field("id", &Playlist::id), json::field("name", &Playlist::name),
                                json::field("description", &Playlist::description),
                                json::field("countdown_seconds", &Playlist::countdown_seconds),
                                json::field("sections", &Playlist::sections));
}

struct PlaylistCreatePayload {
  std::string name;
  std::string description;
  std::int32_t countdown_seconds = 0;
  std::vector<PlaylistSection> sections;
  friend bool operator==(const PlaylistCreatePayload&, const PlaylistCreatePayload&) = default;
};
constexpr auto json_form(json::For<PlaylistCreatePayload>) {
  return json::record<PlaylistCreatePayload>(
      "PlaylistCreatePayload", json::field("name", &PlaylistCreatePayload::name),
      json::field("description", &PlaylistCreatePayload::description),
      json::field("countdown_seconds", &PlaylistCreatePayload::countdown_seconds),
      json::field("sections", &PlaylistCreatePayload::sections));
}

}  // namespace tolvi::data::playlist
