#include "platform/shell/gtk/gtk_backend.hpp"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "platform/log/log.hpp"
#include "platform/os/memory.hpp"
#include "platform/overloaded.hpp"
#include "platform/panic/panic.hpp"
#include "platform/shell/gtk/layer.hpp"
#include "platform/shell/gtk/main_loop.hpp"

namespace tolvi::shell::gtk {
namespace {

constexpr guint fatal_dialog_seconds = 120;
// How long a show waits for the window manager to withdraw the window first: one that is stopped
// or starved for longer still gets the window, at the risk of a state lost in the withdrawal.
constexpr std::chrono::seconds withdrawal_limit{5};

const log::Target log_backend{"tolvi_lib"};

Monitor to_monitor(GdkMonitor* monitor) {
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  return Monitor{model ? std::optional<std::string>(model) : std::nullopt,
                 {area.x * scale, area.y * scale},
                 {static_cast<std::uint32_t>(area.width * scale), static_cast<std::uint32_t>(area.height * scale)},
                 static_cast<double>(scale)};
}

// The window's outer rectangle in logical pixels: the X server's once it is on screen, else where
// and how large GTK will make it.
GdkRectangle frame(const NativeWindow& w) {
  GdkRectangle area{};
  if (w.layered) {
    const GdkPoint at = layer::origin(w.gtk_window());
    gtk_window_get_size(w.gtk_window(), &area.width, &area.height);
    area.x = at.x;
    area.y = at.y;
    return area;
  }
  GdkWindow* native = gtk_widget_get_window(w.window.get());
  if (native && gtk_widget_get_mapped(w.window.get())) {
    gdk_window_get_frame_extents(native, &area);
    return area;
  }
  gtk_window_get_position(w.gtk_window(), &area.x, &area.y);
  gtk_window_get_size(w.gtk_window(), &area.width, &area.height);
  return area;
}

// Where a visible window is now, to show it there again: not while it is full screen, which
// covers the place it comes back to.
void remember_place(NativeWindow& w) {
  // A layer surface keeps its margins while hidden.
  if (w.layered || !gtk_widget_get_visible(w.window.get()) || is_fullscreen(w)) return;
  const GdkRectangle area = frame(w);
  w.place = GdkPoint{area.x, area.y};
}

int scale_of(const NativeWindow& w) { return gtk_widget_get_scale_factor(w.window.get()); }

Position physical_position(const NativeWindow& w) {
  const GdkRectangle area = frame(w);
  return Position{area.x * scale_of(w), area.y * scale_of(w)};
}

Size physical_size(const NativeWindow& w) {
  const GdkRectangle area = frame(w);
  return Size{static_cast<std::uint32_t>(std::max(0, area.width * scale_of(w))),
              static_cast<std::uint32_t>(std::max(0, area.height * scale_of(w)))};
}

void focus(NativeWindow& w) {
  // Focusing never shows a hidden window, and a window that takes no focus gets none. A layer
  // surface gets the keys from the compositor, on a click.
  if (w.focusable && !w.layered && gtk_widget_get_visible(w.window.get()))
    gtk_window_present_with_time(w.gtk_window(), compat::event_time(w.window.get()));
}

void begin_drag(NativeWindow& w) {
  if (w.layered) {
    // Moved by the pointer's way from the press on (windows.cpp), while the button stays down.
    if (w.pressed && w.last_press) w.drag_from = layer::origin(w.gtk_window());
    return;
  }
  Press press;
  if (w.last_press) {
    press = *w.last_press;
  } else {
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(w.window.get()));
    int x = 0, y = 0;
    gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &x, &y);
    press = {static_cast<double>(x), static_cast<double>(y), GDK_CURRENT_TIME, 1};
  }
  gtk_window_begin_move_drag(w.gtk_window(), static_cast<gint>(press.button), static_cast<gint>(press.x_root),
                             static_cast<gint>(press.y_root), press.time);
}

}  // namespace

bool is_fullscreen(const NativeWindow& w) {
  GdkWindow* native = gtk_widget_get_window(w.window.get());
  return native && (gdk_window_get_state(native) & GDK_WINDOW_STATE_FULLSCREEN);
}

std::unique_ptr<Backend> make_backend(Pages pages) { return std::make_unique<GtkBackend>(std::move(pages)); }

int run(App& app) {
  auto* backend = dynamic_cast<GtkBackend*>(&app.backend());
  if (!backend) panic("gtk::run needs an App built on the GTK backend");
  return backend->run();
}

bool show_start_failure(App& app, const std::string& why) {
  auto* backend = dynamic_cast<GtkBackend*>(&app.backend());
  if (!backend || !backend->open_display()) return false;
  app.show_fatal_error(why);
  return true;
}

GtkBackend::GtkBackend(Pages pages) : pages_(std::move(pages)) {}

GtkBackend::~GtkBackend() {
  if (pings_) g_cancellable_cancel(pings_.get());
  if (network_watch_ != 0) g_source_remove(network_watch_);
  trays_.clear();
  windows_.clear();
}

bool GtkBackend::open_display() {
  if (display_open_) return true;
  const char* asked = std::getenv("GDK_BACKEND");
  // Where the compositor offers layer surfaces, native Wayland places the windows kept above
  // others, keeps them there and out of the focus; elsewhere XWayland does.
  const bool layered = (!asked || compat::asks_for_wayland(asked)) && layer::suits_session();
  if (layered) {
    ::setenv("GDK_BACKEND", "wayland,x11", 0);
  } else {
    if (compat::asks_for_wayland(asked))
      log_backend.warn(
          "GDK_BACKEND={} asks for native Wayland, where windows cannot be placed, kept above others "
          "or kept from taking the focus; unset it to run on XWayland",
          asked);
    compat::prefer_x11();
  }
  compat::prefer_lean_engines();
  compat::quiet_memory_monitor();
  compat::name_program(app_->context().identifier);
  if (!gtk_init_check(nullptr, nullptr)) return false;
  compat::name_window_class(app_->context().identifier);
  const std::string backend = compat::display_backend();
  log_backend.info("GDK backend {}", backend);
  layer_windows_ = layered && backend == "wayland" && layer::supported();
  if (layer_windows_) log_backend.info("windows kept above others are layer-shell surfaces");
  display_open_ = true;
  return true;
}

int GtkBackend::run() {
  if (!open_display()) {
    std::fputs("cannot open the display\n", stderr);
    return 1;
  }
  if (exit_code_) return *exit_code_;
  // Every window shows the program's icon in its title bar and task bar.
  const auto icon = app_->resource_dir() / "icons" / "128x128.png";
  if (!gtk_window_set_default_icon_from_file(icon.c_str(), nullptr))
    log_backend.warn("no window icon at {}", icon.string());
  // Ahead of everything queued so far: the setup hook runs before the loop handles anything else.
  post_idle(
      [this] {
        if (auto started = app_->start(); !started) {
          std::fprintf(stderr, "%s\n", started.error().message.c_str());
          exit(1);
        }
      },
      G_PRIORITY_HIGH);
  post_after(os::release_free_heap_after, os::release_free_heap);
  running_ = true;
  gtk_main();
  running_ = false;
  return exit_code_.value_or(0);
}

void GtkBackend::post_to_main(std::function<void()> work) { post_idle(std::move(work)); }

void GtkBackend::show_fatal_error(const std::string& title, const std::string& text) {
  GtkWidget* dialog =
      gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s", title.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), app_->context().product_name.c_str());
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  // Nobody may be there to close it (a session left alone, a test run): the program still ends.
  struct Pending {
    GtkWidget* dialog;
    guint source = 0;
  } pending{dialog};
  pending.source = g_timeout_add_seconds(
      fatal_dialog_seconds,
      [](gpointer data) -> gboolean {
        auto* p = static_cast<Pending*>(data);
        p->source = 0;
        gtk_dialog_response(GTK_DIALOG(p->dialog), GTK_RESPONSE_CLOSE);
        return G_SOURCE_REMOVE;
      },
      &pending);
  gtk_dialog_run(GTK_DIALOG(dialog));
  if (pending.source != 0) g_source_remove(pending.source);
  gtk_widget_destroy(dialog);
}

std::vector<std::string> message_dialog_texts() {
  std::vector<std::string> texts;
  GList* windows = gtk_window_list_toplevels();
  for (GList* at = windows; at; at = at->next) {
    if (!GTK_IS_MESSAGE_DIALOG(at->data) || !gtk_widget_get_visible(GTK_WIDGET(at->data))) continue;
    gchar* primary = nullptr;
    gchar* secondary = nullptr;
    g_object_get(at->data, "text", &primary, "secondary-text", &secondary, nullptr);
    texts.push_back(fmt::format("{}\n{}", primary ? primary : "", secondary ? secondary : ""));
    g_free(primary);
    g_free(secondary);
  }
  g_list_free(windows);
  return texts;
}

void close_message_dialogs() {
  GList* windows = gtk_window_list_toplevels();
  for (GList* at = windows; at; at = at->next)
    if (GTK_IS_MESSAGE_DIALOG(at->data)) gtk_dialog_response(GTK_DIALOG(at->data), GTK_RESPONSE_CLOSE);
  g_list_free(windows);
}

void GtkBackend::exit(int code) {
  if (exit_code_) return;
  exit_code_ = code;
  if (running_) gtk_main_quit();
}

NativeWindow* GtkBackend::find(std::string_view label) const {
  auto found = windows_.find(label);
  return found == windows_.end() || found->second->destroyed ? nullptr : found->second.get();
}

Result<NativeWindow*> GtkBackend::living(std::string_view label) const {
  if (auto* w = find(label)) return w;
  return fail("window not found: " + std::string(label));
}

bool GtkBackend::has_window(std::string_view label) const { return find(label) != nullptr; }

Result<> GtkBackend::apply(std::string_view label, const WindowOp& o) {
  auto found = living(label);
  if (!found) return std::unexpected(found.error());
  NativeWindow& w = **found;
  GtkWindow* window = w.gtk_window();
  std::visit(Overloaded{
                 [&](const op::Show&) { show(w); },
                 [&](const op::Hide&) {
                   w.show_waiting = w.focus_waiting = false;
                   // Shown next without the keys, until a click gives them again.
                   if (w.layered) layer::set_takes_keys(window, false);
                   w.drag_from.reset();
                   remember_place(w);
                   gtk_widget_hide(w.window.get());
                 },
                 [&](const op::Focus&) {
                   if (w.show_waiting)
                     w.focus_waiting = true;
                   else
                     focus(w);
                 },
                 [&](const op::Minimize&) { gtk_window_iconify(window); },
                 [&](const op::ToggleMaximize&) { toggle_maximize(w); },
                 [&](const op::StartDragging&) { begin_drag(w); },
                 [&](const op::Close&) { gtk_widget_destroy(w.window.get()); },
                 [&](const op::SetFocusable& v) {
                   w.focusable = v.on;
                   if (w.layered && !v.on) layer::set_takes_keys(window, false);
                   gtk_window_set_accept_focus(window, v.on);
                   gtk_window_set_focus_on_map(window, v.on && w.definition.focus);
                 },
                 [&](const op::SetAlwaysOnTop& v) {
                   if (!w.layered) gtk_window_set_keep_above(window, v.on);  // always above
                 },
                 [&](const op::SetFullscreen& v) {
                   if (w.layered) return;
                   if (v.on) {
                     remember_place(w);
                     release_size(w);
                     gtk_window_fullscreen(window);
                   } else {
                     gtk_window_unfullscreen(window);  // the size rules come back with the state change
                   }
                 },
                 [&](const op::SetSimpleFullscreen&) {},
                 [&](const op::SetPosition& v) {
                   const double scale = scale_of(w);
                   w.place = GdkPoint{static_cast<gint>(std::floor(v.to.x / scale)),
                                      static_cast<gint>(std::floor(v.to.y / scale))};
                   if (!w.layered) {
                     gtk_window_move(window, w.place->x, w.place->y);
                     return;
                   }
                   // The compositor tells a layer surface nothing of a move: reported here.
                   layer::move_to(window, *w.place);
                   report_geometry(w);
                 },
             },
             o);
  return {};
}

// A window shown again before the window manager has withdrawn it from its last show is mapped
// into that withdrawal: the window manager then deletes the states GTK has just written for the new
// map (full screen, kept above, off the taskbar) and takes the window on without them, or as a new
// window it places and maximizes, or beneath the focused one. So the map waits for WM_STATE to say
// the withdrawal is done (GTK writes the states again as it maps).
void GtkBackend::show(NativeWindow& w) {
  if (w.show_waiting || gtk_widget_get_visible(w.window.get())) return;
  // Placed at once, so that what the program reads of the window while it waits is where it shows.
  if (w.place && !w.layered) gtk_window_move(w.gtk_window(), w.place->x, w.place->y);
  if (w.layered || !compat::withdrawal_pending(w.window.get())) {
    show_now(w);
    return;
  }
  w.show_waiting = true;
  const std::uint64_t wait = ++w.show_wait;
  log_backend.debug("window {} shows once the window manager has withdrawn it", w.label());
  post_after(withdrawal_limit, [this, label = w.label(), serial = w.serial, wait] {
    NativeWindow* waiting = find(label);
    if (!waiting || waiting->serial != serial || !waiting->show_waiting || waiting->show_wait != wait) return;
    log_backend.warn("the window manager did not withdraw window {} within {}s; shown anyway", label,
                     withdrawal_limit.count());
    show_now(*waiting);
  });
}

void GtkBackend::wm_state_changed(NativeWindow& w) {
  if (w.show_waiting && !compat::withdrawal_pending(w.window.get())) show_now(w);
}

void GtkBackend::show_now(NativeWindow& w) {
  const bool focused = w.focus_waiting;
  w.show_waiting = w.focus_waiting = false;
  if (w.place && !w.layered) gtk_window_move(w.gtk_window(), w.place->x, w.place->y);
  gtk_widget_show(w.window.get());
  if (focused) focus(w);
}

Result<Size> GtkBackend::outer_size(std::string_view label) const {
  auto found = living(label);
  if (!found) return std::unexpected(found.error());
  return physical_size(**found);
}

Result<Position> GtkBackend::outer_position(std::string_view label) const {
  auto found = living(label);
  if (!found) return std::unexpected(found.error());
  return physical_position(**found);
}

Result<bool> GtkBackend::is_visible(std::string_view label) const {
  auto found = living(label);
  if (!found) return std::unexpected(found.error());
  // A show that waits for the window manager is a show: the window is on its way.
  return (*found)->show_waiting || gtk_widget_get_visible((*found)->window.get());
}

Result<std::optional<Monitor>> GtkBackend::current_monitor(std::string_view label) const {
  auto found = living(label);
  if (!found) return std::unexpected(found.error());
  // By the window's centre, which also answers for a window not yet on screen.
  const GdkRectangle area = frame(**found);
  GdkDisplay* display = gtk_widget_get_display((*found)->window.get());
  if (gdk_display_get_n_monitors(display) == 0) return std::optional<Monitor>{};
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, area.x + area.width / 2, area.y + area.height / 2);
  if (!monitor) return std::optional<Monitor>{};
  return std::optional<Monitor>{to_monitor(monitor)};
}

Result<std::vector<Monitor>> GtkBackend::monitors() const {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return fail("no display");
  std::vector<Monitor> out;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
    if (GdkMonitor* monitor = gdk_display_get_monitor(display, i)) out.push_back(to_monitor(monitor));
  return out;
}

void GtkBackend::remember_geometry(NativeWindow& w) {
  w.last_position = physical_position(w);
  w.last_size = physical_size(w);
}

void GtkBackend::report_geometry(NativeWindow& w) {
  const Position position = physical_position(w);
  const Size size = physical_size(w);
  if (w.last_position != position) {
    w.last_position = position;
    WindowEvent moved = window_event::Moved{position};
    app_->dispatch_window_event(w.label(), moved);
  }
  if (w.last_size != size && !w.destroyed) {
    w.last_size = size;
    WindowEvent resized = window_event::Resized{size};
    app_->dispatch_window_event(w.label(), resized);
  }
}

}  // namespace tolvi::shell::gtk
