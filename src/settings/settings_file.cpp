/*
 * Loads and saves the settings record as a JSON file. Loading goes from an existence check through
 * reading and parsing to clamping the streak goal, and a failure before the clamp ends in the
 * default record. Saving creates the directory, keeps a copy of an existing file that would not
 * load, then replaces the file. The functions share no state but the file itself.
 */
#include "settings/settings_file.hpp"

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <variant>

#include "platform/fs/files.hpp"
#include "platform/log/log.hpp"
#include "settings/json.hpp"

namespace tolvi::settings {

namespace {

const log::Target log_settings{"tolvi_lib::settings"};

// A goal the streak figures can work with, whatever a hand-edited file says.
void clamp_streak_goal(StreakMinCompletion& goal) {
  // Only the number changes, never the kind of goal: a rate of 1.5 becomes 1.0, and 0 cycles
  // become 1.
  if (auto* rate = std::get_if<CompletionRate>(&goal)) {
    rate->value = std::clamp(rate->value, 0.05, 1.0);
  } else if (auto* cycles = std::get_if<BreathCycles>(&goal)) {
    cycles->value = std::max<std::uint64_t>(cycles->value, 1);
  } else if (auto* sessions = std::get_if<MinSessionCount>(&goal)) {
    sessions->value = std::max<std::uint64_t>(sessions->value, 1);
  }
}

// Follows symbolic links, so a link to nothing counts as missing, while a directory of that name
// counts as existing and fails later, at the read. The error code keeps a failed lookup from
// throwing.
bool metadata_readable(const std::filesystem::path& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  return !ec && std::filesystem::exists(status);
}

// An existing file that would not load is kept beside the new one, so a save never silently throws
// away what the user wrote by hand.
void keep_unreadable_copy(const std::filesystem::path& path) {
  std::error_code ec;
  // On a first save there is no file yet, and so nothing to keep.
  if (!std::filesystem::is_regular_file(path, ec)) return;
  // The same read and parse as in load_settings_file, so a copy is made for the files that loading
  // would replace with defaults. A goal that is merely out of range parses, and gets no copy.
  if (auto text = fs::read_utf8_text(path); text && json::from_str<Settings>(*text)) return;
  std::filesystem::path copy = path;
  copy += ".bak";
  // Read without the UTF-8 check, since failing that check may be the very reason for the copy.
  // The copy has one fixed name, so a later one replaces it.
  auto bytes = fs::read_text(path);
  auto copied = bytes ? fs::write_atomically(copy, *bytes) : std::unexpected(bytes.error());
  if (!copied) {
    log_settings.error("failed to keep a copy of {}: {}", path.string(), copied.error());
    return;
  }
  log_settings.warn("settings file {} unreadable, kept a copy at {}", path.string(), copy.string());
}

}  // namespace

std::filesystem::path settings_path(const std::filesystem::path& data_dir) { return data_dir / "settings.json"; }

bool settings_file_exists(const std::filesystem::path& data_dir) { return metadata_readable(settings_path(data_dir)); }

Settings load_settings_file(const std::filesystem::path& data_dir) {
  const auto path = settings_path(data_dir);
  // Tested apart from the read so that a missing file, normal on a first start, is logged as
  // information and not as an error.
  if (!metadata_readable(path)) {
    log_settings.info("settings file not found at {}, using defaults", path.string());
    return {};
  }
  auto text = fs::read_utf8_text(path);
  if (!text) {
    log_settings.error("failed to read settings file {}, using defaults: {}", path.string(), text.error());
    return {};
  }
  auto settings = json::from_str<Settings>(*text);
  if (!settings) {
    log_settings.error("failed to parse settings file {}, falling back to defaults: {}", path.string(),
                       settings.error().message);
    return {};
  }
  // The defaults returned above need no clamp: their goal is 3 sessions.
  clamp_streak_goal(settings->streak_settings.criteria.min_completion);
  return std::move(*settings);
}

std::expected<void, std::string> save_settings_file(const std::filesystem::path& data_dir, const Settings& settings) {
  const auto path = settings_path(data_dir);
  const auto dir = path.parent_path();
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // The code is tested rather than the result, because create_directories also returns false when
  // the directory already exists.
  if (ec) {
    log_settings.error("failed to create settings dir {}: {}", dir.string(), ec.message());
    return std::unexpected(ec.message());
  }
  // Writing JSON cannot fail, so there is no serialisation error to report.
  const std::string text = json::to_string_pretty(settings);
  // Must come before the write, which replaces the old content. A failed copy is logged and does
  // not stop the save.
  keep_unreadable_copy(path);
  if (auto written = fs::write_atomically(path, text); !written) {
    log_settings.error("failed to write settings file {}: {}", path.string(), written.error());
    return written;
  }
  log_settings.info("settings saved to {}", path.string());
  return {};
}

}  // namespace tolvi::settings
