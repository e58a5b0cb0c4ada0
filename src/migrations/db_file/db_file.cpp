#include "migrations/db_file/db_file.hpp"

#include <array>
#include <string_view>

#include "platform/log/log.hpp"

namespace tolvi::migrations {
namespace {

namespace fs = std::filesystem;

const log::Target log_migration{"tolvi_lib::migrations::db_file"};

constexpr std::string_view old_name = "breathing_patterns.db";
constexpr std::array<std::string_view, 3> side_suffixes{"-journal", "-wal", "-shm"};

// A path whose metadata cannot be read counts as absent, like one that is not there.
bool path_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::status(path, ec));
}

fs::path with_suffix(const fs::path& path, std::string_view suffix) {
  fs::path out = path;
  out += suffix;
  return out;
}

}  // namespace

std::error_code rename_replacing(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  return ec;
}

void migrate_db_file(const fs::path& directory, const fs::path& database_path, const MoveFile& move) {
  const fs::path old_path = directory / old_name;
  if (path_exists(database_path) || !path_exists(old_path)) return;

  if (auto ec = move(old_path, database_path)) {
    log_migration.error("failed to migrate {}: {}", old_path.string(), ec.message());
    return;
  }
  log_migration.info("migrated {} -> {}", old_path.string(), database_path.string());

  for (std::string_view suffix : side_suffixes) {
    const fs::path old_side = with_suffix(old_path, suffix);
    if (!path_exists(old_side)) continue;
    if (auto ec = move(old_side, with_suffix(database_path, suffix)))
      log_migration.error("failed to migrate {}: {}", old_side.string(), ec.message());
  }
}

}  // namespace tolvi::migrations
