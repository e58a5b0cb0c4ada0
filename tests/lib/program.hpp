#pragma once
// The program on the headless shell: the real context, the real setup step and command table,
// in temporary data and log directories, on virtual time.
#include <fstream>
#include <memory>

#include "context/app_context.hpp"
#include "lib/commands.hpp"
#include "lib/startup.hpp"
#include "platform/log/capture.hpp"
#include "platform/shell/headless/headless.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"
#include "window_position/window_position.hpp"

namespace tolvi::testing {

class Program {
 public:
  // `wall_clock`: where the virtual wall clock starts.
  explicit Program(rt::SystemTime wall_clock = rt::SystemTime(std::chrono::hours(24 * 365 * 56)))
      : data_home_("XDG_DATA_HOME", home_.path().c_str()), state_home_("XDG_STATE_HOME", home_.path().c_str()) {
    previous_hook_ = take_panic_hook();
    set_panic_hook(previous_hook_);
    harness_ = std::make_unique<shell::headless::Harness>(context::build_app_context().shell_context(), wall_clock);
    lib::install_hooks(app(), tracker_);
  }
  ~Program() {
    harness_.reset();
    set_panic_hook(previous_hook_);
  }

  std::filesystem::path data_dir() const { return home_.path() / "io.tolviapp.breathe.app"; }
  void write_settings(const std::string& text) {
    std::filesystem::create_directories(data_dir());
    std::ofstream(data_dir() / "settings.json") << text;
  }

  shell::Result<> start() { return harness_->start(); }
  shell::headless::Harness& harness() { return *harness_; }
  shell::App& app() { return harness_->app(); }
  shell::headless::FakePage& page(const std::string& label) { return harness_->page(label); }
  const log::Capture& logs() const { return logs_; }

 private:
  TempDir home_;
  ScopedEnv data_home_, state_home_;
  log::Capture logs_;
  PanicHook previous_hook_;
  window_position::PositionTracker tracker_;
  std::unique_ptr<shell::headless::Harness> harness_;
};

}  // namespace tolvi::testing
