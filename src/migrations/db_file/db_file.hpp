#pragma once
// Moves a database left under its older name ("breathing_patterns.db", with its "-journal", "-wal"
// and "-shm" side files) to the current database path, once: only while the current file does not
// exist. Never fails; every failure is logged under `tolvi_lib::migrations::db_file` and start-up
// goes on. The files move all together or not at all: when one cannot move, those already moved go
// back and the old database is opened where it is.
#include <filesystem>
#include <functional>
#include <system_error>

namespace tolvi::migrations {

// Renames `from` to `to`, replacing a file at `to`; an empty error code on success.
using MoveFile = std::function<std::error_code(const std::filesystem::path& from, const std::filesystem::path& to)>;

std::error_code rename_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

// The path to open: `database_path`, or the old file's when it could not be moved. `move` is a seam
// for tests: as root, no permission makes a rename in a temporary folder fail.
std::filesystem::path migrate_db_file(const std::filesystem::path& directory,
                                      const std::filesystem::path& database_path,
                                      const MoveFile& move = rename_replacing);

}  // namespace tolvi::migrations
