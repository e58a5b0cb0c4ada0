/*
 * Runs the sqlite3 program on a database file through a script written beside it, and opens a data
 * directory with its three repositories; both functions report a failure to GoogleTest and return
 * instead of throwing.
 */
#include "data/support/data_fixture.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tolvi::data::testing {

namespace fs = std::filesystem;

std::string sqlite3_cli(const fs::path& database, const std::string& input) {
  const fs::path script = database.parent_path() / "cli-input.sql";
  // The unnamed stream is destroyed at the end of this statement, so the script is flushed and
  // closed before the shell reads it.
  std::ofstream(script) << input;
  const std::string command = "sqlite3 -batch '" + database.string() + "' < '" + script.string() + "' 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run sqlite3";
    return {};
  }
  std::string output;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  const int status = ::pclose(pipe);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "sqlite3 failed: " << output;
  fs::remove(script);
  return output;
}

OpenedDatabase open_all(const fs::path& directory) {
  OpenedDatabase out;
  auto connection = open_database(directory);
  if (!connection) {
    ADD_FAILURE() << connection.error();
    return out;
  }
  out.connection = *connection;
  auto presets = init_breath_cycle_presets(out.connection);
  auto playlists = init_playlist_tables(out.connection);
  auto sessions = init_breath_session_stats_table(out.connection);
  // Either all three repositories are filled in or none is; the connection stays set after a
  // failure here, so callers can't take it as a sign of success.
  if (!presets || !playlists || !sessions) {
    ADD_FAILURE() << "start-up of the repositories failed";
    return out;
  }
  out.presets.emplace(std::move(*presets));
  out.playlists.emplace(std::move(*playlists));
  out.sessions.emplace(std::move(*sessions));
  return out;
}

}  // namespace tolvi::data::testing
