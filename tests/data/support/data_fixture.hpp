#pragma once
// What the data tests share: a temporary data directory, the sqlite3 command-line program run on a
// database file, and a database made as start-up makes it.
#include <filesystem>
#include <optional>
#include <string>

#include "data/startup.hpp"
#include "tests/support/temp_dir.hpp"

namespace tolvi::data::testing {

using tolvi::testing::TempDir;

// Runs `sqlite3 -batch <database>` with `input` as its standard input; its standard output and
// error. The test fails when the program exits with an error.
std::string sqlite3_cli(const std::filesystem::path& database, const std::string& input);

// Opens the database in `directory` and makes the three repositories in start-up's order; the test
// fails on any start-up error.
struct OpenedDatabase {
  SharedConnection connection;
  std::optional<breathing_patterns::BreathCyclePresetRepository> presets;
  std::optional<playlist::PlaylistRepository> playlists;
  std::optional<stats::BreathSessionStatsRepository> sessions;
};
OpenedDatabase open_all(const std::filesystem::path& directory);

// A fresh data directory with everything opened.
struct DataFixture {
  TempDir dir;
  OpenedDatabase db = open_all(dir.path());
  std::filesystem::path file() const { return dir.path() / "tolvi.db"; }
};

}  // namespace tolvi::data::testing
