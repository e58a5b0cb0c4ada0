#include "lib/run.hpp"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "context/app_context.hpp"
#include "context/names.hpp"
#include "lib/log_target.hpp"
#include "lib/setup.hpp"
#include "platform/log/log.hpp"
#include "platform/os/deep_links.hpp"
#include "platform/os/memory.hpp"
#include "platform/os/os_facts.hpp"
#include "platform/os/plugins.hpp"
#include "platform/panic/panic.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/runtime/thread.hpp"
#include "platform/shell/gtk/gtk.hpp"
#include "platform/shell/log_plugin.hpp"
#include "platform/updater/updater.hpp"

namespace tolvi::lib {
namespace {

constexpr std::size_t context_stack_size = 8 * 1024 * 1024;

// The context is built on a thread with a large stack of its own; a failure there ends the
// process with one line on standard error.
context::AppContext build_context_on_its_thread() {
  std::optional<context::AppContext> built;
  auto thread = rt::spawn_thread({.name = "tolvi-context", .stack_size = context_stack_size},
                                 [&built] { built = context::build_app_context(); });
  if (!thread) panic("unable to create thread with 8MiB stack");
  if (!thread->join() || !built) {
    std::fputs("the generated application context failed during creation\n", stderr);
    std::exit(panic_exit_code);
  }
  return std::move(*built);
}

// A fault before the windows exist is reported as the setup step's are: in the log where one can
// be written (a plugin that failed before the log's own may have left none), and in the fatal
// dialog where there is a display.
void report_start_failure(shell::App& app, const std::string& why) {
  if (!log::file_path()) {
    if (auto dir = app.app_log_dir()) (void)log::configure({.directory = *dir});
  }
  log_lib.error("error while building the application: {}", why);
  log::flush();
  shell::gtk::show_start_failure(app, why);
}

}  // namespace

int run(RunOptions options) {
  os::limit_malloc_arenas();
  install_terminate_handler();
  window_position::PositionTracker tracker;
  auto context = build_context_on_its_thread();
  updater::UpdaterOptions updater_options{.program = context.identity.package_name};
  if (options.adjust) options.adjust(context, updater_options);
  // What the updater runs a new version with before it switches to it: far enough to show that the
  // program loads, and no further (no window, no instance, no data folder).
  if (auto args = os::command_line_arguments(); args.size() == 1 && args[0] == "--version") {
    std::printf("%s %s\n", context.identity.package_name.c_str(), context.identity.version.text().c_str());
    return std::fflush(stdout) == 0 ? 0 : 1;
  }

  shell::App app(context.shell_context(), shell::gtk::make_backend(shell::gtk::build_pages()), rt::Runtime::threaded());
  app.add_plugin(std::make_unique<os::OsFactsPlugin>());
  app.add_plugin(std::make_unique<updater::UpdaterPlugin>(*context.plugin("updater"), std::move(updater_options)));
  app.add_plugin(std::make_unique<os::SingleInstancePlugin>(
      os::command_line_arguments(), [](shell::App& a, const os::Launch& launch) { on_second_launch(a, launch.args); }));
  const shell::Json* deep_link_settings = context.plugin("deep-link");
  app.add_plugin(std::make_unique<os::DeepLinkPlugin>(deep_link_settings ? *deep_link_settings : shell::Json(),
                                                      os::command_line_arguments()));
  app.add_plugin(std::make_unique<os::OpenerPlugin>());
  app.add_plugin(std::make_unique<shell::LogPlugin>(log::Outputs{}));
  app.add_plugin(std::make_unique<os::AutostartPlugin>(
      os::AutostartPlugin::Launcher{std::string(context::program_file), std::string(context::launcher_file)}));
  for (auto& plugin : options.added) app.add_plugin(std::move(plugin));
  install_hooks(app, tracker);

  if (auto built = app.initialize_plugins(); !built) {
    std::fprintf(stderr, "error while building the application: %s\n", built.error().message.c_str());
    report_start_failure(app, built.error().message);
    return 1;
  }
  int code = shell::gtk::run(app);
  // Nothing of the program's own runs when it ends: the process goes without waiting for work in
  // flight (a shortcut's child, a timer) to wind down.
  log::flush();
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace tolvi::lib
