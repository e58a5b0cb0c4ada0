// A small program for the system test: the shell on the GTK backend with the program's four
// windows (hidden at start), the single-instance plug-in, a tray, and a window-event hook that
// hides a window on a close request. It prints what happens, one "host: …" line an event, and
// takes commands on standard input, one a line:
//
//   windows                 one line a window: label, exists, visible, position and size
//   monitors LABEL          every monitor, then the window's own
//   show LABEL | hide LABEL
//   move LABEL X Y          physical pixels
//   close LABEL             closes the window for good (no close request)
//   create LABEL            creates the window again from its definition
//   tray-text ITEM TEXT     changes a tray item's text
//   tray-icon FILE          swaps the tray's image for one of the resource folder
//   leave LABEL KIND URL    asks the page to leave by a clicked link (KIND "link") or by setting
//                           its location; links the opener takes are printed, not opened
//   exit CODE
//
// End of input ends the program with 0.
#include <cstdio>
#include <iostream>
#include <sstream>
#include "platform/assets/embedded.hpp"

#include <fmt/format.h>

#include "context/permissions.hpp"
#include "platform/os/opener.hpp"
#include "platform/os/plugins.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/runtime/thread.hpp"
#include "platform/shell/gtk/gtk.hpp"

namespace {

using namespace tolvi;
using namespace tolvi::shell;

template <class... Args>
void say(fmt::format_string<Args...> format, Args&&... args) {
  fmt::print("host: {}\n", fmt::format(format, std::forward<Args>(args)...));
  std::fflush(stdout);
}

Context host_context() {
  Context c{.product_name = "Tolvi", .version = "1.3.2", .identifier = "io.tolviapp.breathe.app"};
  WindowDefinition shared{.decorations = false, .transparent = true, .visible = false, .shadow = false};
  auto window = [&](std::string label, std::string title, double width, double height) {
    WindowDefinition d = shared;
    d.label = std::move(label);
    d.title = std::move(title);
    d.width = width;
    d.height = height;
    return d;
  };
  auto settings = window("settings", "Tolvi", 1224, 880);
  settings.min_width = 800, settings.min_height = 760, settings.max_width = 1490, settings.max_height = 1490;
  auto micro = window("micro_breath_reminders", "Tolvi \u2014 Micro Breath", 220, 220);
  micro.resizable = false, micro.focusable = false, micro.always_on_top = true;
  auto prompt = window("breathing_prompt", "Tolvi \u2014 Breathe", 480, 480);
  prompt.min_width = 480, prompt.max_width = 480, prompt.center = true, prompt.resizable = false,
  prompt.always_on_top = true;
  auto notification = window("notification", "Tolvi \u2014 Notification", 432, 140);
  notification.resizable = false, notification.always_on_top = true;
  c.windows = {settings, micro, prompt, notification};
  c.permissions = context::build_permission_table();
  return c;
}

void describe_windows(App& app) {
  for (const auto& definition : app.context().windows) {
    auto window = app.get_window(definition.label);
    if (!window) {
      say("window {} exists=false", definition.label);
      continue;
    }
    auto position = window->outer_position().value_or(Position{});
    auto size = window->outer_size().value_or(Size{});
    say("window {} exists=true visible={} x={} y={} width={} height={}", definition.label,
        window->is_visible().value_or(false), position.x, position.y, size.width, size.height);
  }
}

void handle(App& app, const std::optional<Tray>& tray, const std::string& line) {
  std::istringstream words(line);
  std::string command, argument;
  words >> command >> argument;
  if (command == "windows") {
    describe_windows(app);
  } else if (command == "show" || command == "hide") {
    auto window = app.get_window(argument);
    if (!window) return say("no window {}", argument);
    if (command == "show") {
      (void)window->show();
      (void)window->set_focus();
    } else {
      (void)window->hide();
    }
    say("{} {} done", command, argument);
  } else if (command == "monitors") {
    auto describe = [](const Monitor& m) {
      return fmt::format("x={} y={} width={} height={} scale={}", m.position.x, m.position.y, m.size.width,
                         m.size.height, m.scale_factor);
    };
    auto window = app.get_window(argument);
    if (!window) return say("no window {}", argument);
    for (const auto& m : window->available_monitors().value_or(std::vector<Monitor>{})) say("monitor {}", describe(m));
    auto own = window->current_monitor();
    say("current monitor {}", own && *own ? describe(**own) : "none");
  } else if (command == "move") {
    Position to;
    words >> to.x >> to.y;
    auto window = app.get_window(argument);
    auto moved = window ? window->set_position(to) : fail("no window " + argument);
    say("move {}", moved ? "done" : moved.error().message);
  } else if (command == "close") {
    auto window = app.get_window(argument);
    auto closed = window ? window->apply(op::Close{}) : fail("no window " + argument);
    say("close {}", closed ? "done" : closed.error().message);
  } else if (command == "create") {
    const auto* definition = app.window_definition(argument);
    if (!definition) return say("create: no definition {}", argument);
    auto created = app.create_window(*definition);
    say("create {}", created ? "done" : created.error().message);
  } else if (command == "tray-icon" && tray) {
    auto changed = tray->set_icon(app.resource_dir() / argument);
    say("tray-icon {}", changed ? "done" : changed.error().message);
  } else if (command == "leave") {
    std::string kind, url;
    words >> kind >> url;
    app.events().emit_to(argument, "system_test_leave", Json{{"kind", kind}, {"url", url}});
  } else if (command == "tray-text" && tray) {
    std::string text;
    std::getline(words >> std::ws, text);
    auto changed = tray->set_item_text(argument, text);
    say("tray-text {}", changed ? "done" : changed.error().message);
  } else if (command == "exit") {
    app.exit(std::stoi(argument));
  } else {
    say("unknown command {}", line);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The shell is tested on the fixture pages, with the real bridge script.
  auto pages = gtk::build_pages();
  pages.files = embedded::fixture_files();
  auto app = std::make_unique<App>(host_context(), gtk::make_backend(std::move(pages)), rt::Runtime::threaded());
  App& shell = *app;
  std::optional<Tray> tray;

  app->add_plugin(std::make_unique<os::OsFactsPlugin>());
  app->add_plugin(std::make_unique<os::SingleInstancePlugin>(
      std::vector<std::string>(argv + 1, argv + argc), [](App&, const os::Launch& launch) {
        say("second launch args={} cwd={}", Json(launch.args).dump(), launch.cwd.string());
      }));

  app->state().manage<UrlOpener>(std::make_shared<os::Opener>(
      os::url_scope(shell.context().permissions.plugin_scope("opener")), [](const std::string& uri) -> Result<> {
        say("opened {}", uri);
        return {};
      }));

  app->set_window_event_hook([](App&, const Window& window, WindowEvent& event) {
    if (auto* close = std::get_if<window_event::CloseRequested>(&event)) {
      close->prevent_close();
      (void)window.hide();
      say("close requested {}", window.label());
    }
  });

  // Pages report what they saw through this command, which only this host has.
  app->commands().set_dispatcher([](App&, const Invocation& call) -> std::optional<Outcome> {
    if (call.command != "system_test_report") return std::nullopt;
    say("report {}: {}", call.window_label, call.args.value("text", ""));
    return Reply(Json());
  });

  app->set_setup_hook([&](App& a) -> std::expected<void, std::string> {
    TrayMenu menu{
        {{"show", "Show settings", true}, TrayItem::separator(), {"pause", "Pause", false}, {"quit", "Quit", true}}};
    auto created = a.create_tray("main", a.resource_dir() / "tray_icon_osx.png", menu,
                                 [](App&, const std::string& item) { say("tray item {}", item); });
    if (!created) return std::unexpected(created.error().message);
    tray = *created;
    auto reader = rt::spawn_thread({.name = "host-input"}, [&shell, &tray] {
      std::string line;
      while (std::getline(std::cin, line)) shell.post_to_main([&shell, &tray, line] { handle(shell, tray, line); });
      shell.post_to_main([&shell] { shell.exit(0); });
    });
    if (!reader) return std::unexpected(reader.error());
    say("started");
    return {};
  });

  if (auto ok = app->initialize_plugins(); !ok) {
    std::fprintf(stderr, "%s\n", ok.error().message.c_str());
    return 1;
  }
  int code = gtk::run(*app);
  say("exiting with {}", code);
  return code;
}
