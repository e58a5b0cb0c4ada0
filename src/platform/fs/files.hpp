#pragma once
// Whole-file reads and atomic replacement, with the system's error text on failure.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tolvi::fs {

std::expected<std::string, std::string> read_text(const std::filesystem::path& path);

// A temporary file beside `path`, written, flushed to disk and renamed over `path`: a reader finds
// the old content or the new, never part of either. The temporary file does not outlive a failure.
std::expected<void, std::string> write_atomically(const std::filesystem::path& path, std::string_view text);

}  // namespace tolvi::fs
