#include "migrations/db_file/db_file.hpp"

#include <array>
#include <string_view>
#include <utility>
#include <vector>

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

fs::path migrate_db_file(const fs::path& directory, const fs::path& database_path, const MoveFile& move) {
  const fs::path old_path = directory / old_name;
  if (path_exists(database_path) || !path_exists(old_path)) return database_path;

  // The side files go first and the main file last, all or nothing: SQLite must never open a
  // database whose hot journal or write-ahead log stayed behind under the other name. A move
  // interrupted half-way leaves the old main file in place, so the next start tries again.
  std::vector<std::pair<fs::path, fs::path>> moved;
  const auto give_up = [&](const fs::path& failed, std::error_code ec) {
    log_migration.error("failed to migrate {}: {}", failed.string(), ec.message());
    for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
      if (auto back = move(it->second, it->first))
        log_migration.error("failed to move {} back to {}: {}", it->second.string(), it->first.string(),
                            back.message());
    }
    // The user's history stays in view: the old file is opened where it is. A copy, as it must be:
    // the path belongs to the enclosing function, which goes on using it.
    return old_path;  // NOLINT(performance-no-automatic-move)
  };
  for (std::string_view suffix : side_suffixes) {
    const fs::path old_side = with_suffix(old_path, suffix);
    if (!path_exists(old_side)) continue;
    const fs::path new_side = with_suffix(database_path, suffix);
    if (auto ec = move(old_side, new_side)) return give_up(old_side, ec);
    moved.emplace_back(old_side, new_side);
  }
  if (auto ec = move(old_path, database_path)) return give_up(old_path, ec);
  log_migration.info("migrated {} -> {}", old_path.string(), database_path.string());
  return database_path;
}

}  // namespace tolvi::migrations
