/*
 * Opens folders relative to a descriptor and steps through their entries, with the directory
 * stream owning the descriptor once it exists.
 */
#include "platform/capture/detail/folder.hpp"

#include <fcntl.h>
#include <unistd.h>

namespace tolvi::capture::detail {

Folder Folder::open_at(int parent, const char* name) {
  Folder folder;
  const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return folder;
  folder.dir_.reset(::fdopendir(fd));
  // fdopendir takes the descriptor over only when it succeeds; after a failure it must be closed
  // here or it leaks.
  if (!folder.dir_) ::close(fd);
  return folder;
}

int Folder::fd() const { return ::dirfd(dir_.get()); }

std::string_view Folder::next() {
  while (const dirent* entry = ::readdir(dir_.get())) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") return name;
  }
  return {};
}

}  // namespace tolvi::capture::detail
