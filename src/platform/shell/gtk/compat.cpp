/*
 * Wraps the GTK, WebKitGTK and X11 calls the shell backend needs in small functions that keep no
 * state of their own. The environment setters work only if they run before the library that reads
 * them starts. After that a data manager feeds a web context, the context and shared settings feed
 * the views, and run_script and posted_text carry text into and out of the pages. The X11 queries
 * first check that the display or window really is an X11 one and otherwise give a neutral answer.
 */
#include "platform/shell/gtk/compat.hpp"

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <X11/Xutil.h>

namespace tolvi::shell::gtk::compat {

// The final 0 tells setenv to leave a variable that already exists, which is how the user's own
// choice survives here and in the setters below.
void prefer_x11() { ::setenv("GDK_BACKEND", "x11", 0); }

bool asks_for_wayland(const char* gdk_backend) {
  if (!gdk_backend) return false;
  const std::string_view list(gdk_backend);
  // Only the first entry counts: "wayland,x11" gives true, "x11,wayland" false. Without a comma,
  // find returns npos and substr takes the whole value.
  return list.substr(0, list.find(',')) == "wayland";
}

void name_program(const std::string& identifier) { g_set_prgname(identifier.c_str()); }

void name_window_class(const std::string& identifier) { gdk_set_program_class(identifier.c_str()); }

bool places_windows(GtkWidget* window) { return GDK_IS_X11_DISPLAY(gtk_widget_get_display(window)); }

std::string display_backend() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return "none";
  if (GDK_IS_X11_DISPLAY(display)) return "x11";
  // Named by type, so that the Wayland headers need not be built against.
  std::string type = G_OBJECT_TYPE_NAME(display);
  if (type == "GdkWaylandDisplay") return "wayland";
  return type;
}

void prefer_lean_engines() {
  ::setenv("GDK_GL", "disable", 0);
  ::setenv("JSC_forceMiniVMMode", "true", 0);
}

void quiet_memory_monitor() { ::setenv("WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR", "1", 0); }

std::optional<std::string> posted_text(WebKitJavascriptResult* result) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!value || !jsc_value_is_string(value)) return std::nullopt;
  // This text is a fresh allocation, copied and then released with g_free; the value itself still
  // belongs to the result and is not released here.
  char* text = jsc_value_to_string(value);
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

void register_message_handler(WebKitUserContentManager* manager, const char* name) {
  webkit_user_content_manager_register_script_message_handler(manager, name);
}

GtkWidget* new_web_view(WebKitWebContext* context, WebKitUserContentManager* content, WebKitSettings* settings,
                        WebKitWebView* related) {
  // A view made with webkit_web_view_new_with_related_view would share the related view's
  // content manager (and hear its messages); the property keeps each view's own.
  if (related)
    return GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager", content,
                                   "settings", settings, nullptr));
  return GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                                 "settings", settings, nullptr));
}

WebKitSettings* new_settings() {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  return settings;
}

namespace {

// libglvnd reads its list of EGL vendors from here, once per process, on the first EGL call.
constexpr const char* egl_vendor_files = "__EGL_VENDOR_LIBRARY_FILENAMES";

// Runs `make` while this process finds no EGL vendor, then puts the variable back as it was, so
// the processes started later find theirs. Call before the first web view starts a web process;
// the program's other threads have no work yet and read no variables meanwhile.
template <class Make>
auto without_egl_vendors(Make make) {
  // getenv points into the environment, which the setenv below changes, so the text is copied
  // first. An empty optional records that the variable was unset, so it is removed again
  // afterwards and not left defined.
  const char* before = std::getenv(egl_vendor_files);
  const std::optional<std::string> kept = before ? std::optional<std::string>(before) : std::nullopt;
  ::setenv(egl_vendor_files, "", 1);
  auto made = make();
  if (kept)
    ::setenv(egl_vendor_files, kept->c_str(), 1);
  else
    ::unsetenv(egl_vendor_files);
  return made;
}

}  // namespace

WebKitWebContext* new_web_context(WebKitWebsiteDataManager* manager) {
  WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_poll_interval(pressure, 15 * 60);
  // The settings go in as a construction property, because the context accepts them only while it
  // is being made.
  auto* context = without_egl_vendors([&] {
    return WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager,
                                           "memory-pressure-settings", pressure, nullptr));
  });
  webkit_memory_pressure_settings_free(pressure);  // the context keeps a copy
  return context;
}

WebKitWebsiteDataManager* new_data_manager(const std::string& data_dir, const std::string& cache_dir) {
  return webkit_website_data_manager_new("base-data-directory", data_dir.c_str(), "base-cache-directory",
                                         cache_dir.c_str(), nullptr);
}

void run_script(WebKitWebView* view, const std::string& script) {
  // The length is passed, so the script need not be measured. With no callback, neither its result
  // nor an exception it throws is reported back.
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

void answer(WebKitURISchemeRequest* request, std::string bytes, const char* content_type, const char* allow_origin) {
  // The bytes move to the heap before their address is taken: a short string keeps its characters
  // inside the object, so a pointer taken earlier would not follow the move. They must outlive
  // this call, as WebKit may read the stream later.
  auto owned = std::make_unique<std::string>(std::move(bytes));
  const void* data = owned->data();
  const std::size_t size = owned->size();
  // GLib frees the string with the bytes it hands WebKit, so the body is not copied.
  GBytes* body = g_bytes_new_with_free_func(
      data, size, [](gpointer p) { delete static_cast<std::string*>(p); }, owned.release());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  // The stream holds its own reference to the bytes, and below the response holds one to the
  // stream, so only this function's references are dropped.
  g_bytes_unref(body);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response, content_type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", allow_origin);
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers over
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void make_transparent(GtkWidget* window, WebKitWebView* view) {
  // Call before the window is realized, since a new visual does not remake an existing native
  // window. Without an RGBA visual the window keeps its own.
  if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window)))
    gtk_widget_set_visual(window, visual);
  // GTK's themed background and the web view's own are separate layers; either one left opaque
  // would hide what lies behind.
  gtk_widget_set_app_paintable(window, TRUE);
  GdkRGBA clear{0, 0, 0, 0};
  webkit_web_view_set_background_color(view, &clear);
}

void set_size(GtkWindow* window, int width, int height, bool resizable) {
  gtk_window_set_default_size(window, width, height);
  // A size request is also a minimum, so on a resizable window it would stop the user from making
  // it smaller.
  if (!resizable) gtk_widget_set_size_request(GTK_WIDGET(window), width, height);
}

bool xembed_tray_present() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  // A tray announces itself by owning a selection named after its screen number,
  // "_NET_SYSTEM_TRAY_S0" for screen 0; no owner means no tray.
  const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(xdisplay));
  return XGetSelectionOwner(xdisplay, XInternAtom(xdisplay, selection.c_str(), False)) != None;
}

bool withdrawal_pending(GtkWidget* window) {
  GdkWindow* native = gtk_widget_get_window(window);
  if (!native || !GDK_IS_X11_WINDOW(native) || gtk_widget_get_mapped(window)) return false;
  GdkDisplay* display = gdk_window_get_display(native);
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  const Atom wm_state = gdk_x11_get_xatom_by_name_for_display(display, "WM_STATE");
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // The window may already be gone on the server, and an untrapped X error would end the program.
  // The pop below waits for outstanding requests, so the error is caught there.
  gdk_x11_display_error_trap_push(display);
  const int read = XGetWindowProperty(xdisplay, GDK_WINDOW_XID(native), wm_state, 0, 2, False, wm_state, &type, &format,
                                      &count, &after, &data);
  // A failed read or a missing property counts as not managed. Xlib returns 32-bit items as C
  // longs, eight bytes each on 64-bit Linux, hence the cast to long below. NormalState or
  // IconicState there gives true, WithdrawnState false.
  const bool failed = gdk_x11_display_error_trap_pop(display) != 0 || read != Success;
  // The first of the property's two 32-bit fields is the state (ICCCM 4.1.3.1).
  const bool managed =
      !failed && data && format == 32 && count >= 1 && reinterpret_cast<const long*>(data)[0] != WithdrawnState;
  if (data) XFree(data);
  return managed;
}

bool changes_wm_state(GtkWidget* window, const GdkEventProperty* event) {
  return event->atom == gdk_atom_intern_static_string("WM_STATE") && GDK_IS_X11_DISPLAY(gtk_widget_get_display(window));
}

guint32 event_time(GtkWidget* window) {
  GdkWindow* native = gtk_widget_get_window(window);
  // GDK gets the time by changing a property on this window and waiting for the event, so the
  // window needs GDK_PROPERTY_CHANGE_MASK among its events or the call hangs.
  if (native && GDK_IS_X11_WINDOW(native)) return gdk_x11_get_server_time(native);
  return GDK_CURRENT_TIME;
}

}  // namespace tolvi::shell::gtk::compat
