#pragma once
// The database file and its one connection.
//
// `SharedConnection` is that connection behind a blocking mutex, shared by the three repositories
// (each keeps a copy of the pointer) for the life of the program. Every use holds the mutex, so
// the connection is never used by two threads at once, and nothing awaits while holding it. Lock
// order: a command takes its repository's async mutex first, the connection's mutex only inside
// a repository operation.
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/sqlite/sqlite.hpp"
#include "platform/sync/mutex.hpp"

namespace tolvi::data {

using SharedConnection = std::shared_ptr<Mutex<sqlite::Connection>>;

inline constexpr std::string_view database_file_name = "tolvi.db";

// Moves an older database file into place, logs "opening database at {}" under `tolvi_lib`, opens
// (or creates) `directory`/tolvi.db and switches foreign keys on. The error is the text start-up
// stops with: "failed to open database: …" (also for a file whose user_version is newer than this
// program's schema, and "… is not a regular file" when the file or a side file of it, -journal, -wal
// or -shm, is a FIFO, a device or a folder) or "failed to enable foreign keys: …".
std::expected<SharedConnection, std::string> open_database(const std::filesystem::path& directory);

// Runs a repository's start-up batch of CREATE … IF NOT EXISTS statements with the connection's mutex
// held, then checks each of the tables (named in `tables`, ", " between them) for a column this
// program cannot fill (NOT NULL, no default, not among the columns it makes). The error is the text
// start-up stops with: "Could not instantiate table: <tables>: <error>".
std::expected<void, std::string> create_tables(const SharedConnection& connection, std::string_view batch,
                                               std::string_view tables);

// How a storage failure is described in start-up messages and error texts: SQLite's message.
std::string describe(const sqlite::Error& error);

}  // namespace tolvi::data
