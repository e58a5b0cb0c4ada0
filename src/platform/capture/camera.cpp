#include <sys/stat.h>

#include <algorithm>
#include <system_error>

#include "platform/capture/detail/entries.hpp"
#include "platform/capture/probes.hpp"

namespace tolvi::capture {
namespace {

bool is_process_folder(const std::string& name) {
  return !name.empty() && std::ranges::all_of(name, [](char c) { return c >= '0' && c <= '9'; });
}

// "/dev/" and "/dev" name the same folder; the comparison below needs one form.
std::filesystem::path without_trailing_slash(std::filesystem::path path) {
  path = path.lexically_normal();
  if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
  return path;
}

}  // namespace

CameraProbe::CameraProbe(std::filesystem::path proc_root, std::filesystem::path dev_root, uid_t user)
    : proc_root_(std::move(proc_root)), dev_root_(without_trailing_slash(std::move(dev_root))), user_(user) {}

bool CameraProbe::in_use() const {
  for (const std::string& pid : detail::entry_names(proc_root_)) {
    if (!is_process_folder(pid)) continue;
    // A process's folder belongs to the user it runs as.
    struct stat owner {};
    if (::stat((proc_root_ / pid).c_str(), &owner) != 0 || owner.st_uid != user_) continue;

    const std::filesystem::path fds = proc_root_ / pid / "fd";
    for (const std::string& fd : detail::entry_names(fds)) {
      std::error_code error;
      const std::filesystem::path target = std::filesystem::read_symlink(fds / fd, error);
      if (error) continue;
      // Sockets and pipes read "socket:[…]" and have no parent folder, so they never match.
      if (target.parent_path() == dev_root_ && target.filename().string().starts_with("video")) return true;
    }
  }
  return false;
}

}  // namespace tolvi::capture
