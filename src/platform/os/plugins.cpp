/*
 * Puts the platform services in force on the shell app. Three of the plug-ins leave an object in
 * its state registry, one of them also adding a page command, while the single-instance one either
 * claims the socket or hands this launch over. The process that keeps the guard hears of later
 * launches on the guard's own thread and passes each to the main thread.
 */
#include "platform/os/plugins.hpp"

#include <cstdio>
#include <cstdlib>

#include "platform/log/log.hpp"
#include "platform/os/autostart.hpp"
#include "platform/os/opener.hpp"
#include "platform/os/os_facts.hpp"

namespace tolvi::os {

shell::Result<> OsFactsPlugin::initialize(shell::App& app) {
  app.state().emplace<OsFacts>(current_os());
  return {};
}

SingleInstancePlugin::SingleInstancePlugin(std::vector<std::string> args, OnSecondLaunch on_second_launch,
                                           OnHandedOver on_handed_over)
    : args_(std::move(args)),
      on_second_launch_(std::move(on_second_launch)),
      on_handed_over_(std::move(on_handed_over)) {}

SingleInstancePlugin::~SingleInstancePlugin() = default;

shell::Result<> SingleInstancePlugin::initialize(shell::App& app) {
  auto socket = instance_socket_path(app.context().identifier);
  if (!socket) return std::unexpected(socket.error());
  std::error_code ec;
  Launch launch{args_, std::filesystem::current_path(ec)};
  // Two log-ins of one user (or a changed runtime folder) give two sockets; the data folder's own
  // lock still keeps one program on it.
  InstanceOptions options;
  if (auto data = app.app_data_dir()) {
    // The lock is taken on this folder, so it must exist before acquire opens it. When it cannot
    // be made, folder_lock stays empty and the socket alone keeps instances apart.
    std::filesystem::create_directories(*data, ec);
    if (!ec) options.folder_lock = *data / "instance.lock";
  }
  auto guard = SingleInstance::acquire(
      *socket, launch,
      [&app, on_launch = on_second_launch_](Launch later) {
        app.post_to_main([&app, on_launch, later = std::move(later)] {
          if (on_launch) on_launch(app, later);
        });
      },
      options);
  if (!guard) return std::unexpected(guard.error());
  if (!*guard) {
    on_handed_over_();
    return {};
  }
  guard_ = std::move(*guard);
  return {};
}

void SingleInstancePlugin::exit_after_hand_over() {
  // _Exit runs no exit handlers or destructors and need not flush stdio, so buffered output has to
  // be written first.
  log::flush();
  std::fflush(nullptr);
  // Nothing of this process has started that needs ending: no window, no setup step.
  std::_Exit(0);
}

shell::Result<> OpenerPlugin::initialize(shell::App& app) {
  auto opener = std::make_shared<Opener>(url_scope(app.context().permissions.plugin_scope(name())));
  app.state().manage<shell::UrlOpener>(opener);
  app.commands().add_shell_command("plugin:opener|open_url",
                                   [opener](shell::App&, const shell::Invocation& call) -> shell::Outcome {
                                     auto url = shell::read_arg<std::string>(call, "url", shell::text_value);
                                     if (!url) return shell::Reply(std::unexpected(url.error()));
                                     if (auto opened = opener->open_url(*url); !opened)
                                       return shell::Reply(std::unexpected(opened.error().message));
                                     return shell::Json();
                                   });
  return {};
}

shell::Result<> AutostartPlugin::initialize(shell::App& app) {
  std::error_code ec;
  auto executable = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return shell::fail("cannot find the program's executable: " + ec.message());
  // With program "app-full" and launcher "app", /opt/x/app-full becomes /opt/x/app; an executable
  // of another name is registered as it is.
  if (launcher_ && executable.filename() == launcher_->program)
    executable = executable.parent_path() / launcher_->launcher;
  app.state().manage<shell::LaunchAtLogin>(
      std::make_shared<XdgAutostart>(app.context().identifier, app.context().product_name, executable));
  return {};
}

}  // namespace tolvi::os
