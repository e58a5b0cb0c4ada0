#pragma once
// The GTK backend's inside. Only the files of this folder include it; the program sees gtk.hpp.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/process/own_child.hpp"
#include "platform/shell/backend.hpp"
#include "platform/shell/gtk/compat.hpp"
#include "platform/shell/gtk/gobject.hpp"
#include "platform/shell/gtk/gtk.hpp"

namespace tolvi::shell::gtk {

class GtkBackend;

// Where and when the last primary press on a page was: a drag the page asks for starts there.
struct Press {
  double x_root = 0;
  double y_root = 0;
  double x = 0;  // in the window
  double y = 0;
  guint32 time = GDK_CURRENT_TIME;
  guint button = 1;
};

struct NativeWindow {
  GtkBackend* backend = nullptr;
  std::uint64_t serial = 0;   // tells a window from a later one of the same label
  std::uint64_t process = 0;  // which of the backend's web processes its page runs in
  WindowDefinition definition;
  Ref<GtkWidget> window;
  Ref<GtkWidget> view;
  Ref<WebKitUserContentManager> content;
  GdkScreen* screen = nullptr;  // told of a compositor coming or going (a round window only); GDK owns it
  bool destroyed = false;       // gone from the screen; the record goes at the next turn of the loop
  bool focusable = true;
  std::optional<Position> last_position;  // physical, as last reported to the hook
  std::optional<Size> last_size;
  std::optional<Press> last_press;
  bool pressed = false;  // the primary button is down on the page
  // A layer surface (layer.hpp), which the compositor neither moves nor lets the user move: its
  // own drag moves it, from where it was when the press that began the drag came.
  bool layered = false;
  std::optional<GdkPoint> drag_from;
  // Where the window goes when shown next (logical): GTK forgets a hidden window's position.
  std::optional<GdkPoint> place;
  // Where the window was (logical: its frame's corner, its own size) before the backend maximized
  // it itself; set while it is maximized so (maximize.cpp).
  std::optional<GdkRectangle> unmaximized;
  // A show that waits for the window manager to withdraw the window first
  // (compat::withdrawal_pending), whether a focus waits with it, and which wait it is.
  bool show_waiting = false;
  bool focus_waiting = false;
  std::uint64_t show_wait = 0;

  ~NativeWindow();
  const std::string& label() const { return definition.label; }
  GtkWindow* gtk_window() const { return GTK_WINDOW(window.get()); }
  WebKitWebView* web_view() const { return WEBKIT_WEB_VIEW(view.get()); }
};

// Full screen must win over the window's own size rules: a window that is not resizable (or has
// size limits) makes GTK and the window manager hold it to its size, and a full-screen window
// would stay a strip of that width. The rules are let go while the window is full screen and
// given back, with the window's own size, when it leaves full screen (windows.cpp).
void release_size(NativeWindow& window);
void hold_size(NativeWindow& window);

bool is_fullscreen(const NativeWindow& window);

// Maximizes the window, or gives a maximized one back its earlier size and place (maximize.cpp).
void toggle_maximize(NativeWindow& window);

// A round window is cut to its disc while no compositor runs, and whole again while one does.
void fit_shape(NativeWindow& window);

// What the window hears of presses and moves on its page's view (windows.cpp), for each view it gets.
void connect_view_signals(NativeWindow& window);

struct NativeTray {
  struct Binding {
    GtkBackend* backend;
    std::string tray_id;
    std::string item_id;
  };

  // The session bus, held from before the indicator is made (see create_tray).
  Ref<GDBusConnection> bus;
  Ref<AppIndicator> indicator;
  Ref<GtkWidget> menu;
  std::map<std::string, GtkWidget*, std::less<>> items;  // owned by the menu
  std::vector<std::unique_ptr<Binding>> bindings;

  ~NativeTray();
};

class GtkBackend final : public Backend {
 public:
  explicit GtkBackend(Pages pages);
  ~GtkBackend() override;

  // Starts GTK on the display once; false when there is none.
  bool open_display();
  int run();
  App& app() const { return *app_; }

  void attach(App& app) override { app_ = &app; }
  void post_to_main(std::function<void()> work) override;
  void exit(int code) override;
  void show_fatal_error(const std::string& title, const std::string& text) override;
  Result<> create_window(const WindowDefinition& definition) override;
  bool has_window(std::string_view label) const override;
  Result<> apply(std::string_view label, const WindowOp& op) override;
  Result<Size> outer_size(std::string_view label) const override;
  Result<Position> outer_position(std::string_view label) const override;
  Result<bool> is_visible(std::string_view label) const override;
  Result<std::optional<Monitor>> current_monitor(std::string_view label) const override;
  Result<std::vector<Monitor>> monitors() const override;
  void deliver(std::string_view label, const std::string& message) override;
  Result<std::vector<std::string>> renew_pages() override;
  void end_pages_process() override;
  bool pages_have_process() override;
  void ping_page(std::string_view label, std::function<void()> answered) override;
  Result<> create_tray(const std::string& tray_id, const std::filesystem::path& image, const TrayMenu& menu) override;
  Result<> set_tray_icon(std::string_view tray_id, const std::filesystem::path& image) override;
  Result<> set_tray_item_text(std::string_view tray_id, std::string_view item_id, std::string_view text) override;
  Result<> set_tray_item_enabled(std::string_view tray_id, std::string_view item_id, bool enabled) override;
  bool has_tray_host() const override;

  // --- for the signal handlers
  // The window manager changed the window's WM_STATE: a show that waited for it may go on.
  void wm_state_changed(NativeWindow& window);
  void remember_geometry(NativeWindow& window);
  void report_geometry(NativeWindow& window);
  void forget(NativeWindow& window);
  void serve(WebKitURISchemeRequest* request);
  void receive(NativeWindow& window, WebKitJavascriptResult* message);
  bool decide(NativeWindow& window, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
  // The web process of the window's page ended, not by the program's own renewal.
  void web_process_ended(NativeWindow& window, const char* how);
  // The network process the pages load through ended.
  void network_process_ended();

  // `evaluate_script` of gtk.hpp, in page_script.cpp.
  void evaluate(std::string_view label, const std::string& script, ScriptDone done);

 private:
  NativeWindow* find(std::string_view label) const;
  Result<NativeWindow*> living(std::string_view label) const;
  Result<WebKitWebContext*> web_context();
  Result<> add_web_view(NativeWindow& window);
  void drop_web_view(NativeWindow& window);
  std::string page_url(const WindowDefinition& definition) const;
  bool is_own_page(std::string_view uri) const;
  void connect_window_signals(NativeWindow& window);
  void show(NativeWindow& window);
  void show_now(NativeWindow& window);
  // The web processes of this process that serve no page of a window yet: those of the pages just
  // made (web_view.cpp).
  std::vector<process::OwnChild> unclaimed_web_processes();
  void let_stopped_processes_go();
  // Watches the engine's network process for its end, once it runs.
  void watch_network_process();

  Pages pages_;
  App* app_ = nullptr;
  Ref<WebKitWebContext> context_;
  Ref<WebKitSettings> settings_;
  std::map<std::string, std::unique_ptr<NativeWindow>, std::less<>> windows_;
  std::map<std::string, std::unique_ptr<NativeTray>, std::less<>> trays_;
  std::uint64_t next_serial_ = 1;
  std::uint64_t process_ = 0;  // the web process new views join; a renewal starts the next
  std::optional<std::uint64_t> ended_process_;
  // The web process of the pages now, and those of pages made before that were ended but may still
  // run (one stopped as it started, which the engine cannot end).
  std::vector<process::OwnChild> pages_processes_;
  std::vector<process::OwnChild> ended_processes_;
  Ref<GCancellable> pings_;  // cancelled as the backend goes, so no answer reaches the app after it
  std::optional<process::OwnChild> network_process_;
  guint network_watch_ = 0;
  std::optional<int> exit_code_;
  bool running_ = false;
  bool display_open_ = false;
  bool layer_windows_ = false;  // windows kept above others become layer surfaces
};

}  // namespace tolvi::shell::gtk
