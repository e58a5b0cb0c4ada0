#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/process/process.hpp"

namespace tolvi::process {

std::expected<std::filesystem::path, std::string> resolve_program(std::string_view program,
                                                                  std::optional<std::string_view> path_variable) {
  if (program.empty()) return std::unexpected(os_error_text(ENOENT));
  if (program.find('/') != std::string_view::npos) return std::filesystem::path(program);

  // The C library's own default when PATH is unset.
  const std::string_view entries = path_variable.value_or("/bin:/usr/bin");
  // As execvp does: a candidate that exists but cannot be run is remembered, and a later entry may
  // still have the program.
  int failure = ENOENT;
  std::size_t start = 0;
  while (start <= entries.size()) {
    std::size_t end = entries.find(':', start);
    if (end == std::string_view::npos) end = entries.size();
    const std::string_view entry = entries.substr(start, end - start);
    start = end + 1;
    if (entry.empty() || entry.front() != '/') continue;

    std::filesystem::path candidate = std::filesystem::path(entry) / program;
    struct stat info {};
    if (::stat(candidate.c_str(), &info) != 0) continue;
    if (!S_ISREG(info.st_mode) || ::faccessat(AT_FDCWD, candidate.c_str(), X_OK, AT_EACCESS) != 0) {
      failure = EACCES;
      continue;
    }
    return candidate;
  }
  return std::unexpected(os_error_text(failure));
}

}  // namespace tolvi::process
