#include "data/database.hpp"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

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
// The schema this program knows; a file marked with a later one was made by a newer program.
constexpr std::int64_t schema_version = 0;

sqlite::Result<std::set<std::string>> column_names(sqlite::Connection& db, std::string_view table) {
  auto statement = db.prepare("SELECT name FROM pragma_table_info(?1)");
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_all(table); !bound) return std::unexpected(bound.error());
  std::set<std::string> names;
  for (;;) {
    auto row = statement->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return names;
    names.emplace(statement->column_text(0));
  }
}

// A column of the file's table that this program's statements never name and that takes neither
// NULL nor a default: every insert would fail. `ours` holds the table as this program makes it.
sqlite::Result<std::optional<std::string>> unfillable_column(sqlite::Connection& file, sqlite::Connection& ours,
                                                             std::string_view table) {
  auto known = column_names(ours, table);
  if (!known) return std::unexpected(known.error());
  auto statement =
      file.prepare("SELECT name FROM pragma_table_info(?1) WHERE \"notnull\" = 1 AND dflt_value IS NULL AND pk = 0");
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_all(table); !bound) return std::unexpected(bound.error());
  for (;;) {
    auto row = statement->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return std::nullopt;
    std::string name(statement->column_text(0));
    if (!known->contains(name)) return name;
  }
}

std::vector<std::string_view> table_names(std::string_view tables) {
  std::vector<std::string_view> names;
  while (!tables.empty()) {
    const auto comma = tables.find(", ");
    names.push_back(tables.substr(0, comma));
    tables = comma == std::string_view::npos ? std::string_view() : tables.substr(comma + 2);
  }
  return names;
}

// SQLite opens the database and its side files wherever their names lead: a FIFO there would hold
// the first write for ever, and a device is no storage. Only regular files (or none yet) are opened.
std::optional<std::string> not_regular_file(const std::filesystem::path& database) {
  for (std::string_view suffix : {"", "-journal", "-wal", "-shm"}) {
    std::filesystem::path path = database;
    path += suffix;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
      return fmt::format("{} is not a regular file", path.string());
  }
  return std::nullopt;
}

}  // namespace

std::string describe(const sqlite::Error& error) { return error.message; }

std::expected<void, std::string> create_tables(const SharedConnection& connection, std::string_view batch,
                                               std::string_view tables) {
  const auto failed = [tables](const sqlite::Error& error) {
    return std::unexpected(
        fmt::format("Could not instantiate table: {}: {}", tables, debug_string(StorageError{error})));
  };
  auto db = connection->lock();
  if (auto created = db->execute(batch); !created) return failed(created.error());
  // The same batch on an empty database gives the tables as this program makes them.
  auto ours = sqlite::Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, 0);
  if (!ours) return failed(ours.error());
  if (auto created = ours->execute(batch); !created) return failed(created.error());
  for (std::string_view table : table_names(tables)) {
    auto column = unfillable_column(*db, *ours, table);
    if (!column) return failed(column.error());
    if (*column)
      return std::unexpected(fmt::format(
          "Could not instantiate table: {}: the column {} takes no NULL and has no default, and this program does "
          "not fill it (the database was made by another version)",
          table, **column));
  }
  return {};
}

std::expected<SharedConnection, std::string> open_database(const std::filesystem::path& directory) {
  const std::filesystem::path path = migrations::migrate_db_file(directory, directory / database_file_name);
  log_lib.info("opening database at {}", path.string());

  if (auto refused = not_regular_file(path))
    return std::unexpected(fmt::format("failed to open database: {}", *refused));
  auto connection = sqlite::Connection::open(path.string(), open_flags, busy_timeout_ms);
  if (!connection) return std::unexpected(fmt::format("failed to open database: {}", describe(connection.error())));
  if (auto version = connection->prepare("PRAGMA user_version"); !version) {
    return std::unexpected(fmt::format("failed to open database: {}", describe(version.error())));
  } else if (auto row = version->step(); !row) {
    return std::unexpected(fmt::format("failed to open database: {}", describe(row.error())));
  } else if (*row && version->column_int64(0) > schema_version) {
    return std::unexpected(
        fmt::format("failed to open database: its schema version {} is newer than this program's {} (the "
                    "database was made by a newer version)",
                    version->column_int64(0), schema_version));
  }
  // The playlist cascades depend on it; SQLite leaves foreign keys off unless asked.
  if (auto enabled = connection->execute("PRAGMA foreign_keys = ON"); !enabled)
    return std::unexpected(fmt::format("failed to enable foreign keys: {}", describe(enabled.error())));
  return std::make_shared<Mutex<sqlite::Connection>>(std::move(*connection));
}

}  // namespace tolvi::data
