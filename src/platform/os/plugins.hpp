#pragma once
// The platform services as shell plug-ins; start-up adds them in the order it wants them in force.
//
//   "os"               the operating-system facts (`OsFacts` in the state registry)
//   "single-instance"  hands a second launch over to the running instance, then ends it
//   "opener"           the URL opener (`shell::UrlOpener`) and the pages' "plugin:opener|open_url"
//   "autostart"        launch at login (`shell::LaunchAtLogin`)
//   "deep-link"        the URL-scheme service, in deep_links.hpp
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/single_instance.hpp"
#include "platform/shell/app.hpp"

namespace tolvi::os {

class OsFactsPlugin final : public shell::Plugin {
 public:
  std::string_view name() const override { return "os"; }
  shell::Result<> initialize(shell::App& app) override;
};

class SingleInstancePlugin final : public shell::Plugin {
 public:
  // Runs on the main thread of the running instance, once for each later launch.
  using OnSecondLaunch = std::function<void(shell::App&, const Launch&)>;
  // Runs in a later launch once the running instance has its arguments; it should not return.
  using OnHandedOver = std::function<void()>;

  // `args` are the process's arguments after the program's name.
  SingleInstancePlugin(std::vector<std::string> args, OnSecondLaunch on_second_launch,
                       OnHandedOver on_handed_over = exit_after_hand_over);
  ~SingleInstancePlugin() override;

  std::string_view name() const override { return "single-instance"; }
  shell::Result<> initialize(shell::App& app) override;

  // Flushes the logs and ends the process with exit code 0, running nothing else of it.
  static void exit_after_hand_over();

 private:
  std::vector<std::string> args_;
  OnSecondLaunch on_second_launch_;
  OnHandedOver on_handed_over_;
  std::unique_ptr<SingleInstance> guard_;
};

class OpenerPlugin final : public shell::Plugin {
 public:
  std::string_view name() const override { return "opener"; }
  shell::Result<> initialize(shell::App& app) override;
};

// The login entry starts the running executable, or, when that is the full program a launcher
// starts, the launcher beside it: the command people start, whose name an update keeps.
class AutostartPlugin final : public shell::Plugin {
 public:
  struct Launcher {
    std::string program;   // the file name of the program the launcher starts
    std::string launcher;  // the launcher's file name, in the same folder
  };
  explicit AutostartPlugin(std::optional<Launcher> launcher = std::nullopt) : launcher_(std::move(launcher)) {}

  std::string_view name() const override { return "autostart"; }
  shell::Result<> initialize(shell::App& app) override;

 private:
  std::optional<Launcher> launcher_;
};

}  // namespace tolvi::os
