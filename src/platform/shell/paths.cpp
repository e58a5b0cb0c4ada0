/*
 * Builds per-user directory paths from environment variables, read afresh on each call. One helper
 * picks the base and the public functions append to it; nothing is created on disk.
 */
#include "platform/shell/paths.hpp"

#include <cstdlib>

namespace tolvi::shell {
namespace {

// An empty value is not an absolute path, so it falls back to HOME just as an unset one does.
Result<std::filesystem::path> base_dir(const char* variable, const char* fallback_under_home) {
  if (const char* value = std::getenv(variable); value && std::filesystem::path(value).is_absolute())
    return std::filesystem::path(value);
  const char* home = std::getenv("HOME");
  if (!home || !std::filesystem::path(home).is_absolute()) return fail("no home directory (HOME is not set)");
  return std::filesystem::path(home) / fallback_under_home;
}

}  // namespace

Result<std::filesystem::path> data_dir_for(std::string_view identifier) {
  auto base = base_dir("XDG_DATA_HOME", ".local/share");
  if (!base) return std::unexpected(base.error());
  // `identifier` must be relative, since joining an absolute path would discard the base.
  return *base / identifier;
}

Result<std::filesystem::path> log_dir_for(std::string_view identifier) {
  auto base = base_dir("XDG_STATE_HOME", ".local/state");
  if (!base) return std::unexpected(base.error());
  return *base / identifier / "logs";
}

Result<std::filesystem::path> config_home() { return base_dir("XDG_CONFIG_HOME", ".config"); }

}  // namespace tolvi::shell
