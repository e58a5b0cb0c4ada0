#include "platform/shell/app.hpp"

#include <unistd.h>

#include "platform/log/log.hpp"
#include "platform/panic/panic.hpp"
#include "platform/shell/paths.hpp"

namespace tolvi::shell {
namespace {

std::string what_stopped(std::exception_ptr caught) {
  try {
    std::rethrow_exception(caught);
  } catch (const Panic& p) {
    return p.message();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "an unknown failure";
  }
}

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
  // <prefix>/share/tolvi, its executable being <prefix>/bin/tolvi-app.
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
    if (auto ok = plugin->initialize(*this); !ok) return fail(std::string(plugin->name()) + ": " + ok.error().message);
  }
  return {};
}

void App::set_setup_hook(SetupHook hook) { setup_hook_ = std::move(hook); }
void App::set_window_event_hook(WindowEventHook hook) { window_event_hook_ = std::move(hook); }
void App::set_pages_lost_hook(PagesLostHook hook) { pages_lost_hook_ = std::move(hook); }

Result<> App::start() {
  for (const auto& definition : context_.windows) {
    if (!definition.create) continue;
    if (auto created = backend_->create_window(definition); !created)
      return fail("failed to create window " + definition.label + ": " + created.error().message);
    note_new_page(definition);
  }
  if (!setup_hook_) return {};
  try {
    if (auto ok = setup_hook_(*this); !ok) {
      // The dialog names the log file, so the file has the reason before the dialog shows.
      log_shell.error("Failed to setup app: {}", ok.error());
      show_fatal_error(ok.error());
      return fail("Failed to setup app: " + ok.error());
    }
  } catch (...) {
    // A panic in the setup step stops the program once it is reported.
    report_panic(std::current_exception());
    show_fatal_error(what_stopped(std::current_exception()));
    exit(panic_exit_code);
    return fail("Failed to setup app: the setup step panicked");
  }
  return {};
}

void App::show_fatal_error(const std::string& why) {
  std::string text = why;
  if (auto file = log::file_path()) text += fmt::format("\n\nThe log file is {}", file->string());
  log::flush();
  backend_->show_fatal_error(fmt::format("{} could not start", context_.product_name), text);
}

void App::dispatch_window_event(std::string_view label, WindowEvent& event) {
  if (window_event_hook_) window_event_hook_(*this, Window(*this, std::string(label)), event);
}

void App::dispatch_tray_item(std::string_view tray_id, const std::string& item_id) {
  auto found = tray_handlers_.find(tray_id);
  if (found != tray_handlers_.end() && found->second) found->second(*this, item_id);
}

Result<Tray> App::create_tray(std::string tray_id, const std::filesystem::path& image, const TrayMenu& menu,
                              TrayItemHandler on_item) {
  if (auto created = backend_->create_tray(tray_id, image, menu); !created) return std::unexpected(created.error());
  tray_handlers_[tray_id] = std::move(on_item);
  return Tray(*this, std::move(tray_id));
}

std::optional<Tray> App::tray(std::string_view tray_id) {
  if (!tray_handlers_.contains(tray_id)) return std::nullopt;
  return Tray(*this, std::string(tray_id));
}

bool App::has_tray_host() const { return backend_->has_tray_host(); }

std::optional<Window> App::get_window(std::string_view label) {
  if (!backend_->has_window(label)) return std::nullopt;
  return Window(*this, std::string(label));
}

void App::note_new_page(const WindowDefinition& definition) {
  if (definition.visible)
    shown_since_page_load_.insert(definition.label);
  else
    shown_since_page_load_.erase(definition.label);
}

Result<> App::apply_window_op(std::string_view label, const WindowOp& op) {
  const bool show = std::holds_alternative<op::Show>(op);
  // A window shown over pages that nothing serves would stay empty: it shows their new pages.
  if (show) (void)pages_served(label);
  auto applied = backend_->apply(label, op);
  if (applied && show) {
    shown_since_page_load_.emplace(label);
    watch_pages();
  }
  return applied;
}

const WindowDefinition* App::window_definition(std::string_view label) const {
  for (const auto& definition : context_.windows)
    if (definition.label == label) return &definition;
  return nullptr;
}

Result<Window> App::create_window(const WindowDefinition& definition) {
  if (backend_->has_window(definition.label)) return fail("a window labelled " + definition.label + " already exists");
  if (auto created = backend_->create_window(definition); !created) return std::unexpected(created.error());
  note_new_page(definition);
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
std::filesystem::path App::data_dir() const {
  auto dir = app_data_dir();
  if (!dir) panic("failed to resolve app data dir: " + dir.error().message);
  return *dir;
}
Result<std::filesystem::path> App::app_log_dir() const { return log_dir_for(context_.identifier); }

std::filesystem::path App::resource_dir() const { return resource_dir_; }

namespace {

template <class T>
std::expected<T, std::string> unsigned_value(const Json& value) {
  if (!value.is_number_unsigned()) return std::unexpected(std::string("expected an unsigned integer"));
  return value.get<T>();
}

// A value of the wrong kind is refused as if the key were missing.
template <class Read>
auto or_missing(const Invocation& call, std::string_view key, Read read) {
  return [&call, key, read](const Json& value) {
    auto got = read(value);
    if (!got) got = std::unexpected(missing_key_reason(call.command, key));
    return got;
  };
}

// What a window operation gives a page: nothing, or the operation's error text.
Reply operation_reply(const Result<>& done) {
  if (!done) return std::unexpected(done.error().message);
  return Json();
}

}  // namespace

void App::add_builtin_commands() {
  commands_.add_shell_command("plugin:app|version",
                              [](App& app, const Invocation&) -> Outcome { return Json(app.context().version); });

  // The event commands' refusals keep their own reasons: pages match these texts.
  commands_.add_shell_command("plugin:event|listen", [](App& app, const Invocation& call) -> Outcome {
    auto event = read_arg<std::string>(call, "event", text_value);
    auto handler = read_arg<std::uint32_t>(call, "handler", unsigned_value<std::uint32_t>);
    if (!event || !handler)
      return Reply(std::unexpected(invalid_args_error("event", call.command, "expected event and handler")));
    return Json(app.events().listen_page(call.window_label, *event, *handler));
  });

  commands_.add_shell_command("plugin:event|unlisten", [](App& app, const Invocation& call) -> Outcome {
    auto id = read_arg<ListenerId>(call, "eventId", or_missing(call, "eventId", unsigned_value<ListenerId>));
    if (!id) return Reply(std::unexpected(id.error()));
    app.events().unlisten_page(call.window_label, *id);
    return Json();
  });

  commands_.add_shell_command("plugin:event|emit", [](App& app, const Invocation& call) -> Outcome {
    auto name = read_arg<std::string>(call, "event", or_missing(call, "event", text_value));
    if (!name) return Reply(std::unexpected(name.error()));
    // Links reach the program only through the URL-scheme service, never from a page.
    if (name->starts_with(reserved_event_prefix))
      return Reply(std::unexpected("event name `" + *name + "` is reserved"));
    const Json* payload = find_arg(call, "payload");
    app.events().emit(*name, payload ? *payload : Json());
    return Json();
  });

  // Window commands act on the calling page's own window, whatever the arguments say.
  commands_.add_shell_command("plugin:window|close", [](App& app, const Invocation& call) -> Outcome {
    WindowEvent request = window_event::CloseRequested{};
    app.dispatch_window_event(call.window_label, request);
    if (std::get<window_event::CloseRequested>(request).prevented) return Json();
    return operation_reply(app.backend().apply(call.window_label, op::Close{}));
  });

  // The caption button's maximize: maximizes, or restores a maximized window.
  auto toggle_maximize = [](App& app, const Invocation& call) -> Outcome {
    const auto* definition = app.window_definition(call.window_label);
    if (!definition || !definition->resizable || !definition->maximizable) return Json();
    return operation_reply(app.backend().apply(call.window_label, op::ToggleMaximize{}));
  };
  commands_.add_shell_command("plugin:window|maximize", toggle_maximize);
  commands_.add_shell_command("plugin:window|toggle_maximize", toggle_maximize);
  // The drag regions' double click: granted to every window, so the notification's own regions
  // get an answer too (its window is not resizable, so nothing happens there).
  commands_.add_shell_command("plugin:window|internal_toggle_maximize", toggle_maximize);

  commands_.add_shell_command("plugin:window|start_dragging", [](App& app, const Invocation& call) -> Outcome {
    return operation_reply(app.backend().apply(call.window_label, op::StartDragging{}));
  });
}

}  // namespace tolvi::shell
