#pragma once
// `settings.json` in the application data directory (`data_dir`). All synchronous, from any thread;
// nothing is locked or cached, every load reads the file anew. The in-memory settings are the
// caller's.
#include <expected>
#include <filesystem>
#include <string>

#include "settings/settings.hpp"

namespace tolvi::settings {

// The data directory joined with "settings.json".
std::filesystem::path settings_path(const std::filesystem::path& data_dir);

// True when the metadata of the path can be read.
bool settings_file_exists(const std::filesystem::path& data_dir);

// Never fails: the file's record, or the defaults when the file is missing, unreadable or does not
// parse (each logged). On the loaded record the streak goal is clamped: a completion rate into
// 0.05..1.0, a count of 0 to 1. The file itself is never written here.
Settings load_settings_file(const std::filesystem::path& data_dir);

// Writes the record as given (indented by two spaces, no final line feed), creating the directory
// when missing. The file is replaced atomically; an existing file that does not read is first copied
// to `settings.json.bak`. The error is the display text of what failed.
std::expected<void, std::string> save_settings_file(const std::filesystem::path& data_dir, const Settings& settings);

}  // namespace tolvi::settings
