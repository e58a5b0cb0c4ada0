#pragma once
// Whole-file reads and atomic replacement, with errors as display texts ("Is a directory").
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tolvi::settings::detail {

// The whole file, which must be UTF-8 ("stream did not contain valid UTF-8" otherwise).
std::expected<std::string, std::string> read_text_file(const std::filesystem::path& path);

// Writes `text` to a new file beside `path`, flushes it to disk and renames it over `path`, so a
// reader finds the old file or the new one, never a part. The new file takes the old one's
// permissions. On failure `path` is untouched and the new file is removed.
std::expected<void, std::string> replace_file(const std::filesystem::path& path, std::string_view text);

}  // namespace tolvi::settings::detail
