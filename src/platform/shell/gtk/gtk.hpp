#pragma once
// The desktop backend on Linux: GTK 3 windows holding WebKitGTK web views on X11 (natively on
// Wayland, with layer surfaces, on wlroots compositors), tray icons through AppIndicator, and the
// pages served from the front end's embedded files.
//
//   auto app = std::make_unique<shell::App>(context, gtk::make_backend(gtk::build_pages()), runtime);
//   app->initialize_plugins();
//   return gtk::run(*app);
//
// All four web views share one web process and one set of settings (drawn without GPU
// compositing); each keeps its own injected scripts and message handler, so the native side
// knows which window a message came from. Local storage lives under
// the application data directory.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/assets.hpp"
#include "platform/shell/app.hpp"

namespace tolvi::shell::gtk {

struct Pages {
  assets::AssetTable files;               // what the pages' own scheme serves
  std::string bridge_script;              // runs in every page after its prelude
  std::optional<std::string> dev_server;  // when set, the pages load from here instead ("http://…/")
};

// The embedded front end and bridge script; the development server's pages instead when the build
// was configured with TOLVI_DEV_SERVER.
Pages build_pages();

std::unique_ptr<Backend> make_backend(Pages pages);

// Starts GTK (on X11 unless GDK_BACKEND names another backend, or natively on Wayland where the
// compositor offers layer surfaces for the windows kept above others), calls `app.start()` first thing
// once the loop runs (an error there is printed to standard error and ends the loop with 1), and
// runs the loop until `App::exit`. Returns the exit code. `app` must run on a backend from
// `make_backend`. Main thread.
int run(App& app);

// A fault that stopped start-up before the loop (a plugin that could not start) shown as the setup
// step's faults are: the fatal dialog with where the log file is, until it is closed. False, and
// nothing shown, where no display can be opened.
bool show_start_failure(App& app, const std::string& why);

// What a script evaluated in a page came to: its value as JSON text ("null" for undefined), or the
// exception it threw.
using ScriptDone = std::function<void(Result<std::string>)>;

// Evaluates `script` in the page of window `label`; `done` runs on the main thread once it has.
// For tests that look into the pages: the program talks to its pages only through the bridge, and
// a program that never calls this links none of it. Main thread.
void evaluate_script(App& app, std::string_view label, const std::string& script, ScriptDone done);

// The texts ("primary\nsecondary") of the message dialogs on screen, and closing them: for tests
// that look at what the user is told. Main thread.
std::vector<std::string> message_dialog_texts();
void close_message_dialogs();

}  // namespace tolvi::shell::gtk
