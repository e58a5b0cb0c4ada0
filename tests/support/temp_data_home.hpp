#pragma once
// The program's data directory in a private folder for the life of the object.
#include <filesystem>
#include <string>

#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"

namespace tolvi::testing {

// XDG_DATA_HOME points at a temporary folder (restored afterwards) and the app's own folder in it
// exists, as the setup step leaves it.
class TempDataHome {
 public:
  explicit TempDataHome(const std::string& identifier) : env_("XDG_DATA_HOME", root_.path().c_str()) {
    dir_ = root_.path() / identifier;
    std::filesystem::create_directories(dir_);
  }

  const std::filesystem::path& dir() const { return dir_; }

 private:
  TempDir root_;
  ScopedEnv env_;
  std::filesystem::path dir_;
};

}  // namespace tolvi::testing
