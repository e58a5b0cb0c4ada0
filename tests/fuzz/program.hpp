#pragma once
// The program on the headless shell for the fuzz targets: the real context, setup step and
// command table in a temporary data folder, on virtual time, started once and kept across inputs.
// Lines below Error are not even formatted: millions of inputs each log a refusal.
#include <filesystem>
#include <memory>

#include "context/app_context.hpp"
#include "lib/setup.hpp"
#include "platform/log/log.hpp"
#include "platform/shell/headless/headless.hpp"
#include "system_monitor/system_monitor.hpp"
#include "tests/fuzz/fuzz.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"
#include "window_position/window_position.hpp"

namespace tolvi::fuzz {

class Program {
 public:
  Program() : data_home_("XDG_DATA_HOME", home_.path().c_str()), state_home_("XDG_STATE_HOME", home_.path().c_str()) {
    log::set_level(log::Level::error);
    auto context = context::build_app_context().shell_context();
    context.resource_dir = TOLVI_RESOURCE_DIR;
    harness_ = std::make_unique<shell::headless::Harness>(std::move(context));
    lib::install_hooks(app(), tracker_);
    // Neither camera nor microphone is in use, whatever this machine's devices do.
    app().state().manage(std::make_shared<system_monitor::Conditions>());
    check(harness_->start().has_value(), "the program starts");
  }
  ~Program() { harness_.reset(); }

  std::filesystem::path data_dir() const { return home_.path() / "io.tolviapp.breathe.app"; }
  shell::headless::Harness& harness() { return *harness_; }
  shell::App& app() { return harness_->app(); }
  const window_position::PositionTracker& tracker() const { return tracker_; }

 private:
  testing::TempDir home_{"tolvi-fuzz"};
  testing::ScopedEnv data_home_, state_home_;
  window_position::PositionTracker tracker_;
  std::unique_ptr<shell::headless::Harness> harness_;
};

}  // namespace tolvi::fuzz
