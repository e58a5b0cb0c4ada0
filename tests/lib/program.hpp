#pragma once
// The program on the headless shell: the real context, the real setup step and command table,
// in temporary data and log directories, on virtual time.
#include <fstream>
#include <memory>

#include "context/app_context.hpp"
#include "lib/commands.hpp"
#include "lib/setup.hpp"
#include "platform/log/capture.hpp"
#include "platform/shell/headless/headless.hpp"
#include "platform/shell/services.hpp"
#include "system_monitor/system_monitor.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"
#include "window_position/window_position.hpp"

namespace tolvi::testing {

// Launch at login that records the wanted state and can be told to fail.
class FakeLaunchAtLogin final : public shell::LaunchAtLogin {
 public:
  std::vector<std::string> calls;
  std::optional<std::string> failure;
  shell::Result<> enable() override { return record("enable"); }
  shell::Result<> disable() override { return record("disable"); }
  shell::Result<bool> is_enabled() const override { return !calls.empty() && calls.back() == "enable"; }

 private:
  shell::Result<> record(std::string call) {
    calls.push_back(std::move(call));
    if (failure) return shell::fail(*failure);
    return {};
  }
};

class Program {
 public:
  // `wall_clock`: where the virtual wall clock starts; `resource_dir`: the program's resources.
  explicit Program(rt::SystemTime wall_clock = rt::SystemTime(std::chrono::hours(24 * 365 * 56)),
                   std::filesystem::path resource_dir = TOLVI_RESOURCE_DIR)
      : data_home_("XDG_DATA_HOME", home_.path().c_str()), state_home_("XDG_STATE_HOME", home_.path().c_str()) {
    previous_hook_ = take_panic_hook();
    set_panic_hook(previous_hook_);
    auto context = context::build_app_context().shell_context();
    context.resource_dir = std::move(resource_dir);
    harness_ = std::make_unique<shell::headless::Harness>(std::move(context), wall_clock);
    lib::install_hooks(app(), tracker_);
    app().state().manage<shell::LaunchAtLogin>(launch_at_login_);
    // Neither camera nor microphone is in use, whatever this machine's devices do.
    app().state().manage(std::make_shared<system_monitor::Conditions>());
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
  FakeLaunchAtLogin& launch_at_login() { return *launch_at_login_; }

 private:
  TempDir home_;
  ScopedEnv data_home_, state_home_;
  log::Capture logs_;
  PanicHook previous_hook_;
  window_position::PositionTracker tracker_;
  std::shared_ptr<FakeLaunchAtLogin> launch_at_login_ = std::make_shared<FakeLaunchAtLogin>();
  std::unique_ptr<shell::headless::Harness> harness_;
};

}  // namespace tolvi::testing
