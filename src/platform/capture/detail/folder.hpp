#pragma once
// A folder opened for reading its entries one by one, without building a path or a list for each:
// the camera probe opens thousands of them at every poll, the microphone probe a few.
#include <dirent.h>

#include <memory>
#include <string_view>

namespace tolvi::capture::detail {

class Folder {
 public:
  // `name` below the folder open as `parent` (AT_FDCWD: from the working folder, or a whole path).
  // An empty Folder when it cannot be opened.
  static Folder open_at(int parent, const char* name);

  explicit operator bool() const { return dir_ != nullptr; }
  // The descriptor to open or stat entries from; valid while the Folder lives.
  int fd() const;
  // The next entry's name ("." and ".." left out), or an empty view at the end. The view lasts
  // until the next call.
  std::string_view next();

 private:
  struct Close {
    void operator()(DIR* dir) const { ::closedir(dir); }
  };
  std::unique_ptr<DIR, Close> dir_;
};

}  // namespace tolvi::capture::detail
