#include "data/database.hpp"

#include <sqlite3.h>

#include <fmt/format.h>

#include "data/repository_error.hpp"
#include "migrations/db_file/db_file.hpp"
#include "platform/log/log.hpp"

namespace tolvi::data {
namespace {

const log::Target log_lib{"tolvi_lib"};

// Read-write, created when missing, "file:" URIs allowed, and no SQLite mutex of its own: the
// SharedConnection's mutex already keeps every use to one thread at a time.
constexpr int open_flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
static_assert(open_flags == 0x8046);
constexpr int busy_timeout_ms = 5000;

}  // namespace

std::string describe(const sqlite::Error& error) { return error.message; }

std::expected<void, std::string> create_tables(const SharedConnection& connection, std::string_view batch,
                                               std::string_view tables) {
  auto db = connection->lock();
  if (auto created = db->execute(batch); !created)
    return std::unexpected(
        fmt::format("Could not instantiate table: {}: {}", tables, debug_string(StorageError{created.error()})));
  return {};
}

std::expected<SharedConnection, std::string> open_database(const std::filesystem::path& directory) {
  const std::filesystem::path path = migrations::migrate_db_file(directory, directory / database_file_name);
  log_lib.info("opening database at {}", path.string());

  auto connection = sqlite::Connection::open(path.string(), open_flags, busy_timeout_ms);
  if (!connection) return std::unexpected(fmt::format("failed to open database: {}", describe(connection.error())));
  // The playlist cascades depend on it; SQLite leaves foreign keys off unless asked.
  if (auto enabled = connection->execute("PRAGMA foreign_keys = ON"); !enabled)
    return std::unexpected(fmt::format("failed to enable foreign keys: {}", describe(enabled.error())));
  return std::make_shared<Mutex<sqlite::Connection>>(std::move(*connection));
}

}  // namespace tolvi::data
