#include "platform/shell/app.hpp"

#include <unistd.h>

#include "platform/log/log.hpp"
#include "platform/panic/panic.hpp"
#include "platform/shell/paths.hpp"

namespace tolvi::shell {
namespace {

const log::Target log_shell{"tolvi_lib"};

constexpr std::string_view reserved_event_prefix = "deep-link://";

std::filesystem::path executable_dir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::current_path() : exe.parent_path();
}

// Found once, at start-up: after an update has swapped the installation folder, the running
// executable's own path names the old tree, which is gone, while the same place holds the new one.
std::filesystem::path find_resource_dir(const Context& context) {
  if (!context.resource_dir.empty()) return context.resource_dir;
  // The build puts the resources beside the executable; an installed program finds them under
  // <prefix>/share/tolvi, its executable being <prefix>/bin/tolvi.
  auto beside = executable_dir() / "resources";
  std::error_code ec;
  if (std::filesystem::is_directory(beside, ec)) return beside;
  return executable_dir().parent_path() / "share" / "tolvi";
}

}  // namespace

App::App(Context context, std::unique_ptr<Backend> backend, std::unique_ptr<rt::Runtime> runtime)
    : context_(std::move(context)),
      resource_dir_(find_resource_dir(context_)),
      runtime_(std::move(runtime)),
      backend_(std::move(backend)),
      events_([this](const std::string& label, std::uint32_t handler, const Event& event) {
        bridge_.send_event(label, handler, event);
      }),
      bridge_(*this) {
  backend_->attach(*this);
  add_builtin_commands();
}

App::~App() {
  // Tasks go first, while everything they may still touch as they unwind exists.
  runtime_->stop();
  runtime_.reset();
  state_.clear();
}

void App::add_plugin(std::unique_ptr<Plugin> plugin) { plugins_.push_back(std::move(plugin)); }

Result<> App::initialize_plugins() {
  for (auto& plugin : plugins_) {
    if (auto ok = plugin->initialize(*this); !ok)
      return fail(std::string(plugin->name()) + ": " + ok.error().message);
  }
  return {};
}

void App::set_setup_hook(SetupHook hook) { setup_hook_ = std::move(hook); }
void App::set_window_event_hook(WindowEventHook hook) { window_event_hook_ = std::move(hook); }

Result<> App::start() {
  for (const auto& definition : context_.windows) {
    if (!definition.create) continue;
    if (auto created = backend_->create_window(definition); !created)
      return fail("failed to create window " + definition.label + ": " + created.error().message);
  }
  if (!setup_hook_) return {};
  try {
    if (auto ok = setup_hook_(*this); !ok) return fail("Failed to setup app: " + ok.error());
  } catch (...) {
    // A panic in the setup step stops the program once it is reported.
    report_panic(std::current_exception());
    exit(panic_exit_code);
    return fail("Failed to setup app: the setup step panicked");
  }
  return {};
}

void App::dispatch_window_event(std::string_view label, WindowEvent& event) {
  if (window_event_hook_) window_event_hook_(*this, Window(*this, std::string(label)), event);
}

void App::dispatch_tray_item(std::string_view tray_id, const std::string& item_id) {
  auto found = tray_handlers_.find(tray_id);
  if (found != tray_handlers_.end() && found->second) found->second(*this, item_id);
}

Result<Tray> App::create_tray(std::string tray_id, const std::filesystem::path& image, TrayMenu menu,
                              TrayItemHandler on_item) {
  if (auto created = backend_->create_tray(tray_id, image, menu); !created) return std::unexpected(created.error());
  tray_handlers_[tray_id] = std::move(on_item);
  return Tray(*this, std::move(tray_id));
}

std::optional<Tray> App::tray(std::string_view tray_id) {
  if (!tray_handlers_.contains(tray_id)) return std::nullopt;
  return Tray(*this, std::string(tray_id));
}

std::optional<Window> App::get_window(std::string_view label) {
  if (!backend_->has_window(label)) return std::nullopt;
  return Window(*this, std::string(label));
}

const WindowDefinition* App::window_definition(std::string_view label) const {
  for (const auto& definition : context_.windows)
    if (definition.label == label) return &definition;
  return nullptr;
}

Result<Window> App::create_window(const WindowDefinition& definition) {
  if (backend_->has_window(definition.label)) return fail("a window labelled " + definition.label + " already exists");
  if (auto created = backend_->create_window(definition); !created) return std::unexpected(created.error());
  return Window(*this, definition.label);
}

void App::post_to_main(std::function<void()> work) {
  backend_->post_to_main([this, work = std::move(work)] {
    try {
      work();
    } catch (...) {
      report_panic(std::current_exception());
      exit(panic_exit_code);
    }
  });
}

void App::exit(int code) { backend_->exit(code); }

Result<std::filesystem::path> App::app_data_dir() const { return data_dir_for(context_.identifier); }
Result<std::filesystem::path> App::app_log_dir() const { return log_dir_for(context_.identifier); }

std::filesystem::path App::resource_dir() const { return resource_dir_; }

void App::add_builtin_commands() {
  commands_.add_shell_command("plugin:app|version", [](App& app, Invocation& call) {
    call.responder->resolve(Json(app.context().version));
  });

  commands_.add_shell_command("plugin:event|listen", [](App& app, Invocation& call) {
    const auto& args = call.args;
    if (!args.contains("event") || !args["event"].is_string() || !args.contains("handler") ||
        !args["handler"].is_number_unsigned()) {
      call.responder->reject(Json(invalid_args_error("event", call.command, "expected event and handler")));
      return;
    }
    auto id = app.events().listen_page(call.window_label, args["event"].get<std::string>(),
                                       args["handler"].get<std::uint32_t>());
    call.responder->resolve(Json(id));
  });

  commands_.add_shell_command("plugin:event|unlisten", [](App& app, Invocation& call) {
    if (!call.args.contains("eventId") || !call.args["eventId"].is_number_unsigned()) {
      call.responder->reject(Json(invalid_args_error("eventId", call.command, missing_key_reason(call.command, "eventId"))));
      return;
    }
    app.events().unlisten_page(call.window_label, call.args["eventId"].get<ListenerId>());
    call.responder->resolve(Json());
  });

  commands_.add_shell_command("plugin:event|emit", [](App& app, Invocation& call) {
    if (!call.args.contains("event") || !call.args["event"].is_string()) {
      call.responder->reject(Json(invalid_args_error("event", call.command, missing_key_reason(call.command, "event"))));
      return;
    }
    auto name = call.args["event"].get<std::string>();
    // Links reach the program only through the URL-scheme service, never from a page.
    if (name.starts_with(reserved_event_prefix)) {
      call.responder->reject(Json("event name `" + name + "` is reserved"));
      return;
    }
    app.events().emit(name, call.args.contains("payload") ? call.args["payload"] : Json());
    call.responder->resolve(Json());
  });

  // Window commands act on the calling page's own window, whatever the arguments say.
  commands_.add_shell_command("plugin:window|close", [](App& app, Invocation& call) {
    WindowEvent request = window_event::CloseRequested{};
    app.dispatch_window_event(call.window_label, request);
    if (!std::get<window_event::CloseRequested>(request).prevented) {
      if (auto closed = app.backend().apply(call.window_label, op::Close{}); !closed) {
        call.responder->reject(Json(closed.error().message));
        return;
      }
    }
    call.responder->resolve(Json());
  });

  // The caption button's maximize: maximizes, or restores a maximized window.
  auto toggle_maximize = [](App& app, Invocation& call) {
    const auto* definition = app.window_definition(call.window_label);
    if (definition && definition->resizable && definition->maximizable) {
      if (auto done = app.backend().apply(call.window_label, op::ToggleMaximize{}); !done) {
        call.responder->reject(Json(done.error().message));
        return;
      }
    }
    call.responder->resolve(Json());
  };
  commands_.add_shell_command("plugin:window|maximize", toggle_maximize);
  commands_.add_shell_command("plugin:window|toggle_maximize", toggle_maximize);

  commands_.add_shell_command("plugin:window|start_dragging", [](App& app, Invocation& call) {
    if (auto done = app.backend().apply(call.window_label, op::StartDragging{}); !done) {
      call.responder->reject(Json(done.error().message));
      return;
    }
    call.responder->resolve(Json());
  });
}

}  // namespace tolvi::shell
