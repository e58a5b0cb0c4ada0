#pragma once
// Whole-file reads and atomic replacement, with the system's error text ("Is a directory") on
// failure.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tolvi::fs {

// A regular file only: anything else (a FIFO, a device) fails at once with "not a regular file"
// instead of blocking, a directory with "Is a directory".
std::expected<std::string, std::string> read_text(const std::filesystem::path& path);

// The whole file, which must be UTF-8 ("stream did not contain valid UTF-8" otherwise).
std::expected<std::string, std::string> read_utf8_text(const std::filesystem::path& path);

// Writes `text` to a new file beside `path`, flushes it to disk and renames it over `path`, so a
// reader finds the old file or the new one, never a part. The new file takes the old one's
// permissions. On failure `path` is untouched and the new file is removed. A symbolic link is
// written through: the new file is made beside the link's final target and renamed over it.
std::expected<void, std::string> write_atomically(const std::filesystem::path& path, std::string_view text);

}  // namespace tolvi::fs
