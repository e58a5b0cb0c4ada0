#pragma once
// What the placement and position tests share: a fresh data directory and the setup step's call.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "context/app_context.hpp"
#include "platform/shell/headless/headless.hpp"
#include "tests/support/scoped_env.hpp"
#include "window_position/window_position.hpp"

namespace tolvi::testing {

inline constexpr const char* micro = "micro_breath_reminders";

inline shell::Context app_context() { return context::build_app_context().shell_context(); }

// XDG_DATA_HOME points at a temporary folder (restored afterwards) and the app's own folder in it
// exists, as the setup step leaves it.
class TempDataHome {
 public:
  explicit TempDataHome(const std::string& identifier) : root_(make_root()), env_("XDG_DATA_HOME", root_.c_str()) {
    dir_ = root_ / identifier;
    std::filesystem::create_directories(dir_);
  }
  ~TempDataHome() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  const std::filesystem::path& dir() const { return dir_; }

 private:
  static std::filesystem::path make_root() {
    std::string name = (std::filesystem::temp_directory_path() / "tolvi-test-XXXXXX").string();
    if (!::mkdtemp(name.data())) ADD_FAILURE() << "mkdtemp failed";
    return name;
  }

  std::filesystem::path root_;
  ScopedEnv env_;
  std::filesystem::path dir_;
};

// The setup step's placement.
inline void place_at_setup(shell::headless::Harness& h, const window_position::PositionTracker& tracker) {
  h.app().set_setup_hook([&tracker](shell::App& app) { return window_position::place_windows(app, tracker); });
}

}  // namespace tolvi::testing
