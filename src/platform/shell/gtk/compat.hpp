#pragma once
// Everything that depends on the versions of GTK 3, WebKitGTK 4.1 and AppIndicator we build
// against, and every X11-only call: the rest of the backend uses these and not the raw API where
// the two differ.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <string_view>

namespace tolvi::shell::gtk::compat {

// The names the kernel gives the web engine's web and network processes (their executables', cut to
// 15 bytes): the program finds its own by them, as the engine tells nobody which processes serve
// the views, nor when its network process ends.
inline constexpr std::string_view web_process_name = "WebKitWebProcess";
inline constexpr std::string_view network_process_name = "WebKitNetworkProcess";

// Positions and keep-above need X11, so Wayland sessions run us on XWayland (but for those that
// offer layer surfaces, layer.hpp); a backend the user chose with GDK_BACKEND is kept. Call before
// GTK starts.
void prefer_x11();

// Whether a GDK_BACKEND value (a list GDK tries in order) asks for native Wayland first, where
// windows cannot be placed, kept above others or kept from taking the focus.
bool asks_for_wayland(const char* gdk_backend);

// The desktop matches windows to the program's desktop entry by the windows' class on X11 and
// their app id on Wayland, both named here after the application identifier (GTK would make them
// "tolvi" and "Tolvi" from the executable's name). Call before GTK starts.
void name_program(const std::string& identifier);
// The X11 class, which GTK sets from the name above as it starts, capitalised; call after.
void name_window_class(const std::string& identifier);

// Whether the program places its own windows: an X11 window manager honours a move, a Wayland
// compositor places every window itself.
bool places_windows(GtkWidget* window);

// The backend GDK runs on ("x11", "wayland", or GDK's own name for another). After GTK starts.
std::string display_backend();

// The program's own GTK never draws with GL (the views composite nothing on the GPU, see
// new_settings), yet GDK's GL probe would load the software GL stack into it; and the web
// process's JavaScript engine runs in its small-heap mode (the JIT stays on), as four small pages
// idle there all day. A choice the user made in the environment is kept. Call before GTK starts
// (the web process inherits the environment when the first view starts it).
void prefer_lean_engines();

// WebKit's memory pressure monitor in the program's own process reads /proc/meminfo one byte per
// system call, every 1 to 5 seconds, all day: the largest share of what the idle program spends.
// It only tells the web processes to drop caches when the whole system runs short, and our four
// small pages hold little to drop, so it is switched off, unless the environment already sets
// WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR. Call before WebKit starts.
void quiet_memory_monitor();

// The page's message text: 4.1 hands over a WebKitJavascriptResult (the later API a JSCValue).
// None when the page posted something other than a string.
std::optional<std::string> posted_text(WebKitJavascriptResult* result);

// The handler's signal carries the result type above in 4.1.
void register_message_handler(WebKitUserContentManager* manager, const char* name);

// A floating web view with its own content manager and the shared settings; it joins the web
// process of `related` when given (so every view shares one process) and uses `context` otherwise.
GtkWidget* new_web_view(WebKitWebContext* context, WebKitUserContentManager* content, WebKitSettings* settings,
                        WebKitWebView* related);

// The settings every view shares. The pages are drawn without compositing on the GPU: a page
// composited there keeps GL surfaces and buffers of its own even while its window is hidden, and
// without them the program and its web processes need over a quarter less private memory.
// WebGL2 still works, each frame of its canvas copied into the page.
WebKitSettings* new_settings();

// The context every view's web process comes from. A web process measures its own memory by
// reading all of /proc/self/smaps, every 30 s by default: over a day that is most of what the idle
// program spends. Our pages stay far below the limit those checks guard (a few hundred MiB of
// 3 GiB), so they look every 15 minutes.
// The web process draws the pages, with GL where a page asks for it (the prompt's orb), and this
// process only puts what it drew on screen, without GL (see new_settings). Yet WebKit sets up EGL
// here as the context is made, which on a machine that draws in software loads Mesa and LLVM:
// about 10 MiB of private memory and a quarter of start-up. So the context is made while this
// process sees no EGL vendor; the web processes, started later, see them all.
WebKitWebContext* new_web_context(WebKitWebsiteDataManager* manager);

// A data manager keeping local storage and caches under these folders.
WebKitWebsiteDataManager* new_data_manager(const std::string& data_dir, const std::string& cache_dir);

// Runs script in the page, not waiting for it.
void run_script(WebKitWebView* view, const std::string& script);

// Answers a request of our scheme with these bytes and headers.
void answer(WebKitURISchemeRequest* request, std::string bytes, const char* content_type, const char* allow_origin);

// Lets whatever the page leaves unpainted show through: an RGBA visual where the screen has one.
void make_transparent(GtkWidget* window, WebKitWebView* view);

// A GTK window that is not resizable takes its content's natural size and ignores its default
// size, so its size is requested on the window instead.
void set_size(GtkWindow* window, int width, int height, bool resizable);

// Whether an X11 system tray (the older XEmbed kind, where AppIndicator puts its icon when the
// desktop has no StatusNotifierItem host) runs on the screen. False off X11.
bool xembed_tray_present();

// Whether the window manager has yet to withdraw a window the program unmapped: its WM_STATE
// still says Normal or Iconic. A window mapped again before then is mapped into the middle of the
// withdrawal (which the ICCCM asks clients to wait for): window managers then clear the states the
// new map asked for (full screen, kept above), place it as a new window, or leave it undrawn. False
// off X11, and for a window no window manager has managed.
bool withdrawal_pending(GtkWidget* window);

// Whether a property change the window heard of is of its WM_STATE. Its window must have
// GDK_PROPERTY_CHANGE_MASK among its events.
bool changes_wm_state(GtkWidget* window, const GdkEventProperty* event);

// An X server time stamp for presenting a window (focus-stealing prevention ignores a request
// without one); GDK_CURRENT_TIME off X11.
guint32 event_time(GtkWidget* window);

}  // namespace tolvi::shell::gtk::compat
