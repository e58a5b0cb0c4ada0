#pragma once
// The application handle: what every module gets to reach the desktop, the state registry, the
// event bus, the command router and the runtime.
//
// Lifecycle: build an App from its context, a backend and a runtime; add plug-ins and hooks; the
// backend calls `start` when its event loop starts (it creates the declared windows, then runs
// the setup hook once, before anything else is handled). Window operations are main-thread only;
// `post_to_main` is how other threads get work done there, without waiting for it.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/notifier.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/shell/backend.hpp"
#include "platform/shell/bridge.hpp"
#include "platform/shell/commands.hpp"
#include "platform/shell/events.hpp"
#include "platform/shell/page_losses.hpp"
#include "platform/shell/permissions.hpp"
#include "platform/shell/state.hpp"
#include "platform/shell/tray.hpp"
#include "platform/shell/window.hpp"
#include "platform/shell/window_definition.hpp"

namespace tolvi::shell {

// What the shell is built from; the constant application context fills it in.
struct Context {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowDefinition> windows;
  PermissionTable permissions;         // empty: every window is refused every shell command
  std::filesystem::path resource_dir;  // empty: beside the executable, else <prefix>/share/tolvi
};

// A platform service, initialised in registration order while the shell is built.
class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;
  virtual Result<> initialize(App& app) = 0;
};

using SetupHook = std::function<std::expected<void, std::string>(App&)>;
using WindowEventHook = std::function<void(App&, const Window&, WindowEvent&)>;
// Ends what was shown with pages that are gone: they can no longer close it themselves.
using PagesLostHook = std::function<void(App&)>;

enum class PageWait {
  always,           // until the page listens
  once_made_again,  // only for a page made again since start-up (`EventBus::when_page_listens_again`)
};

// While a window is shown, its page is asked for an answer every `page_ping_interval`; a page that
// has not answered within `page_answer_limit` is taken for lost (a renderer caught in a loop, a
// driver that hangs, a stopped process), as is one that no web process serves.
inline constexpr std::chrono::seconds page_ping_interval{2};
inline constexpr std::chrono::seconds page_answer_limit{10};
// How long pages may leave a ping unanswered once one of them has said it will be busy
// (`expect_busy_pages`): the software renderer builds the 3D orb's shaders on the web process's one
// thread, which every page shares, in seconds on a busy machine.
inline constexpr std::chrono::seconds page_busy_limit{60};

class App {
 public:
  App(Context context, std::unique_ptr<Backend> backend, std::unique_ptr<rt::Runtime> runtime);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  const Context& context() const { return context_; }
  StateRegistry& state() { return state_; }
  EventBus& events() { return events_; }
  CommandRouter& commands() { return commands_; }
  Bridge& bridge() { return bridge_; }
  rt::Runtime& runtime() { return *runtime_; }
  Backend& backend() { return *backend_; }

  // --- building
  void add_plugin(std::unique_ptr<Plugin> plugin);
  Result<> initialize_plugins();  // in the order added; the first failure stops
  void set_setup_hook(SetupHook hook);
  void set_window_event_hook(WindowEventHook hook);
  void set_pages_lost_hook(PagesLostHook hook);

  // --- called by the backend on the main thread
  // Creates every declared window that is created at start, then runs the setup hook. An error
  // here is fatal: its text is "Failed to setup app: {}". A panic in the hook is reported and
  // ends the program with the panic exit code. Either fault of the hook is also shown to the user
  // by the backend (a message dialog on the desktop), with the log file's path.
  Result<> start();
  void dispatch_window_event(std::string_view label, WindowEvent& event);
  void dispatch_tray_item(std::string_view tray_id, const std::string& item_id);

  // --- for modules
  std::optional<Window> get_window(std::string_view label);
  // Main thread. Makes every page again, as at start-up, in a new web process: what the old pages
  // and their process held is given back, their registrations and the answers to their calls
  // still on their way go with them, and the new pages load and register afresh. Calls the old
  // pages made before this are still carried out.
  // Refused while pages that were lost wait to be made again (`lose_pages`).
  Result<> renew_pages();
  // Main thread. The pages are lost: their web process ended by itself (a crash, the kernel's
  // out-of-memory killer; backends call `web_process_ended`), or a page did not listen in time.
  // Their registrations and the answers still on their way go, the pages-lost hook ends what was
  // shown with them, and every page is made again in a new web process, at once or after the wait
  // `PageLosses` sets (one Warn line each time). A loss while they wait to be made again changes
  // nothing. A window still shown then shows its new page.
  void lose_pages(std::string_view why);
  // Main thread; for backends, once for each end of the pages' web process that they did not ask
  // for. Logs it at Error, then `lose_pages`.
  void web_process_ended(std::string_view how);
  // Main thread; for backends, once for each end of the network process the pages load their files
  // through. A page loading then may never come up, or lack code it fetches later: logged at
  // Error, then `lose_pages`.
  void network_process_ended();
  // Main thread. Runs `ready` on the main thread once the page of window `label` listens to
  // `event`, at once when it does (or, `once_made_again`, when it was never made again). When it
  // has not listened within `page_listen_limit`, `gave_up` runs instead, on the main thread, and
  // the pages are lost (`lose_pages`). The limit counts from the wait or from the last time the
  // pages were made again, whichever is later, and not while lost pages wait to be made again: a
  // wait begun then has the whole limit once they are back. A wait begun before the pages were
  // last made again that runs out is not given up the first time: the pages are made once more
  // (Warn "the page of window {} did not listen within {}s; it is waited for once more, on new
  // pages") and it has the limit again. Pages that no web process serves, at
  // the wait's start or while it runs, are made again (Warn "no web process serves the page of
  // window {}").
  void when_page_listens(std::string label, std::string event, PageWait wait, std::function<void()> ready,
                         std::function<void()> gave_up);
  // Main thread. Runs `stalled` on the main thread unless the page of window `label` calls
  // `command` within `limit`. A later wait for the same page and command takes this one's place;
  // the pages made again, or lost, end it.
  void when_page_calls(std::string label, std::string command, rt::Duration limit, std::function<void()> stalled);
  // Main thread; for the bridge: the page of window `label` called `command`.
  void note_page_call(std::string_view label, std::string_view command);
  // Main thread. The page of window `label` is about to keep its web process busy: for
  // `page_busy_limit` from now an unanswered ping does not lose the pages (the pages made again end
  // it).
  void expect_busy_pages(std::string_view label);
  // Main thread. How many times the pages were made again since start-up.
  std::uint64_t pages_made_again() const { return pages_made_again_; }
  // Main thread. Whether the window was shown since its page was loaded: a page that draws its view
  // once shown then holds what the user saw and did there, its window hidden or not.
  bool shown_since_page_load(std::string_view label) const;
  // Main thread; what `Window::apply` calls. Before a window shows, pages that no web process
  // serves are made again (Warn "no web process serves the page of window {}"); while any window
  // is shown its page is asked to answer (`page_answer_limit`).
  Result<> apply_window_op(std::string_view label, const WindowOp& op);
  const WindowDefinition* window_definition(std::string_view label) const;
  Result<Window> create_window(const WindowDefinition& definition);

  // Main thread. Fails when the image cannot be used or the desktop has no tray.
  Result<Tray> create_tray(std::string tray_id, const std::filesystem::path& image, const TrayMenu& menu,
                           TrayItemHandler on_item);
  // Main thread. A tray made by `create_tray`, by its id.
  std::optional<Tray> tray(std::string_view tray_id);
  // Main thread. Whether the desktop has a tray that shows tray icons now.
  bool has_tray_host() const;

  // Any thread. A panic inside `work` is reported and stops the program (exit code 101).
  void post_to_main(std::function<void()> work);
  void exit(int code);

  // Shows a fault that stops start-up to the user (the backend's fatal dialog), with where the log
  // file is. Main thread.
  void show_fatal_error(const std::string& why);

  Result<std::filesystem::path> app_data_dir() const;
  // The data directory, for a module that cannot go on without one: panics with "failed to resolve
  // app data dir: {}" when there is none.
  std::filesystem::path data_dir() const;
  Result<std::filesystem::path> app_log_dir() const;
  std::filesystem::path resource_dir() const;

 private:
  struct ListenWait;
  struct CallWait {
    std::uint64_t id;
    std::string label;
    std::string command;
    std::function<void()> stalled;
    std::shared_ptr<rt::Notifier> ended;
  };
  struct Ping {
    std::uint64_t serial = 0;
    std::optional<rt::SteadyTime> sent;  // unanswered since
  };

  void add_builtin_commands();
  void note_new_page(const WindowDefinition& definition);
  Result<> make_pages_again();
  // The waits and pings of pages that are gone end with them.
  void forget_page_watches(const std::function<bool(std::string_view label)>& gone);
  void limit_listen_wait(std::shared_ptr<ListenWait> wait, rt::Duration limit);
  void listen_wait_expired(std::shared_ptr<ListenWait> wait);
  // False, with the pages lost, when no web process serves them (`label` names the window asking).
  bool pages_served(std::string_view label);
  void watch_pages();
  void check_pages();

  Context context_;
  std::filesystem::path resource_dir_;
  std::unique_ptr<rt::Runtime> runtime_;
  std::unique_ptr<Backend> backend_;
  StateRegistry state_;
  EventBus events_;
  CommandRouter commands_;
  Bridge bridge_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  std::map<std::string, TrayItemHandler, std::less<>> tray_handlers_;
  SetupHook setup_hook_;
  WindowEventHook window_event_hook_;
  PagesLostHook pages_lost_hook_;
  std::set<std::string, std::less<>> shown_since_page_load_;
  PageLosses page_losses_;
  std::uint64_t pages_made_again_ = 0;
  rt::SteadyTime pages_made_at_{};                              // when they were made again last
  bool lost_pages_wait_ = false;                                // lost pages wait to be made again
  std::vector<std::shared_ptr<ListenWait>> held_listen_waits_;  // expired while lost pages waited
  std::vector<std::weak_ptr<ListenWait>> listen_waits_;         // that may not have ended yet
  std::vector<CallWait> call_waits_;
  std::uint64_t next_call_wait_ = 1;
  std::map<std::string, Ping, std::less<>> pings_;
  std::uint64_t next_ping_ = 1;
  std::optional<rt::SteadyTime> busy_until_;  // pages said to be busy until then
  bool watching_pages_ = false;               // a check of the pages is on its way
};

}  // namespace tolvi::shell
