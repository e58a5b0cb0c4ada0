#pragma once
// The in-process backend the tests run the program on.
//
// It keeps each window's state, records every window operation in order ("notification: show"),
// can be told to refuse chosen operations, scripts the monitors and window sizes, and queues
// main-thread work until the test pumps it. Pages are fake: a `FakePage` speaks the bridge
// protocol through the same entry point the real web views use.
//
//   Harness h(context);            // a manual runtime on virtual time
//   h.start();                     // windows created, setup hook run
//   auto reply = h.page("settings").invoke("load_settings");
//   h.advance(45min);              // timers fire in order; main-thread work runs between them
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/shell/app.hpp"

namespace tolvi::shell::headless {

struct WindowState {
  WindowDefinition definition;
  bool visible = false;
  bool focused = false;
  bool focusable = true;
  bool always_on_top = false;
  bool fullscreen = false;
  bool maximized = false;
  Position position;
  Size size;
};

class HeadlessBackend final : public Backend {
 public:
  HeadlessBackend();

  // --- scripting
  // Every `op_name` (as `op_name()` gives it, or "outer_size", "outer_position", "current_monitor",
  // "monitors", "create_window") on window `label` ("*" for any) fails until cleared. Tray
  // operations fail on the label "tray": "create_tray", "set_tray_icon", "set_tray_item_text",
  // "set_tray_item_enabled".
  void fail(std::string label, std::string op_name, std::string message = "injected failure");
  void clear_failures();
  void set_monitors(std::vector<Monitor> monitors);
  // Which monitor `current_monitor` answers for a window (an index into the monitor list, or none).
  void set_current_monitor(std::string label, std::optional<std::size_t> index);
  void set_outer_size(std::string label, Size size);
  // Whether a tray host is there (it is unless told otherwise).
  void set_tray_host(bool present) { tray_host_ = present; }
  // The pages' web process ends by itself (it crashed): recorded as "web process ended", told to
  // the app on the main thread at the next pump, as a desktop backend tells it.
  void end_web_process();
  // The network process the pages load through ends by itself: recorded as "network process
  // ended", told to the app at the next pump.
  void end_network_process();
  // The pages' web process stops answering (stopped, or caught in a loop), until it is ended: pings
  // wait unanswered. Recorded as "web process stopped".
  void stop_web_process();
  // The pages' web process is gone and nobody is told (`pages_have_process` turns false). Recorded
  // as "web process gone".
  void lose_web_process_silently();

  // --- inspecting
  const std::vector<std::string>& ops() const { return ops_; }
  std::vector<std::string> ops_of(std::string_view label) const;
  void clear_ops() { ops_.clear(); }
  const WindowState* window(std::string_view label) const;
  std::optional<int> exit_code() const { return exit_code_; }
  std::vector<std::string> delivered(std::string_view label) const;

  // Runs queued main-thread work (also what that work queues) until none is left.
  std::size_t pump();
  // Waits until work is queued for the main thread or `limit` has passed; true when work is there.
  // For work that finishes on threads of its own (network transfers), not for timers.
  bool wait_for_work(std::chrono::milliseconds limit);

  // --- Backend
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
  // Recorded as "renew_pages" (refused by a failure of that name on "*"); the harness makes every
  // window's fake page again, in a new web process that answers.
  Result<std::vector<std::string>> renew_pages() override;
  // Recorded as "end web process"; the pages have no process then, until renewed.
  void end_pages_process() override;
  bool pages_have_process() override { return process_ == Process::answering || process_ == Process::stopped; }
  // Answered at the next pump, unless the process is stopped; a page without a process answers too,
  // as the engine's error for it does.
  void ping_page(std::string_view label, std::function<void()> answered) override;

  Result<> create_tray(const std::string& tray_id, const std::filesystem::path& image, const TrayMenu& menu) override;
  Result<> set_tray_icon(std::string_view tray_id, const std::filesystem::path& image) override;
  Result<> set_tray_item_text(std::string_view tray_id, std::string_view item_id, std::string_view text) override;
  Result<> set_tray_item_enabled(std::string_view tray_id, std::string_view item_id, bool enabled) override;
  bool has_tray_host() const override { return tray_host_; }

  // A tray as the user sees it now.
  struct TrayState {
    std::filesystem::path image;
    TrayMenu menu;
  };
  const TrayState* tray(std::string_view tray_id) const;
  // The user picks a menu item: its handler runs on the main thread at the next pump.
  void select_tray_item(std::string tray_id, std::string item_id);

  // Where delivered messages go besides the record (the harness's fake pages).
  std::function<void(const std::string& label, const std::string& message)> on_deliver;
  // Told of each renewed page (the harness's fake pages start again).
  std::function<void(const std::string& label)> on_renew;

 private:
  std::optional<Error> failure(std::string_view label, std::string_view op) const;
  // The item a tray operation changes, after the tray is found and the operation's injected failure
  // checked, in that order.
  Result<TrayItem*> tray_item(std::string_view tray_id, std::string_view item_id, std::string_view op_name);

  App* app_ = nullptr;
  std::map<std::string, WindowState, std::less<>> windows_;
  std::map<std::string, TrayState, std::less<>> trays_;
  std::vector<std::string> ops_;
  std::map<std::pair<std::string, std::string>, std::string> failures_;
  std::vector<Monitor> monitors_;
  std::map<std::string, std::optional<std::size_t>, std::less<>> current_monitor_;
  std::map<std::string, Size, std::less<>> sizes_;
  std::map<std::string, std::vector<std::string>, std::less<>> delivered_;
  std::mutex queue_mutex_;
  std::condition_variable queue_filled_;
  std::deque<std::function<void()>> queue_;
  std::optional<int> exit_code_;
  bool tray_host_ = true;
  enum class Process { answering, stopped, none } process_ = Process::answering;
};

class Harness;

// A page in a window, speaking the bridge protocol.
class FakePage {
 public:
  struct Reply {
    bool ok = false;
    Json value;  // the answer, or the error
  };

  FakePage(Harness& harness, std::string label) : harness_(harness), label_(std::move(label)) {}

  // Sends the call and runs the program until idle; the reply (a call never answered fails the test
  // through `Reply{false, "no reply"}`).
  Reply invoke(const std::string& command, Json args = Json::object());
  // Sends the call without running anything; collect the reply with `reply` later.
  std::uint64_t send_invoke(const std::string& command, Json args = Json::object());
  std::optional<Reply> reply(std::uint64_t call) const;
  // Sends the call and runs the program until it is answered, waiting up to `limit` for work that
  // finishes on threads of its own (a transfer); `Reply{false, "no reply"}` when none came.
  Reply invoke_waiting(const std::string& command, Json args,
                       std::chrono::milliseconds limit = std::chrono::seconds(20));

  // A channel the page hands a command as a callback number, and the messages it received on it.
  std::uint32_t open_channel();
  std::vector<Json> channel_messages(std::uint32_t handler) const;

  // Registers an event listener through the shell's event commands; its listener id.
  ListenerId listen(const std::string& event);
  void unlisten(ListenerId id);
  Reply emit(const std::string& event, Json payload);

  // Events heard so far, in order (of one name, or all).
  std::vector<Event> events(std::string_view name = {}) const;
  void clear_events() { events_.clear(); }

  void receive(const std::string& message);
  // The page is made again: it holds no replies, listeners or channels, and numbers its calls and
  // callbacks from 1 again, as a page freshly loaded does. The events heard before stay recorded.
  void renew();

 private:
  Harness& harness_;
  std::string label_;
  std::uint64_t next_call_ = 1;
  std::uint32_t next_handler_ = 1;
  std::map<std::uint64_t, Reply> replies_;
  std::map<std::uint32_t, std::string> handlers_;
  std::map<std::uint32_t, std::vector<Json>> channels_;
  std::vector<Event> events_;
};

class Harness {
 public:
  explicit Harness(Context context,
                   rt::SystemTime wall_clock_start = rt::SystemTime(std::chrono::hours(24 * 365 * 56)));
  ~Harness();

  App& app() { return *app_; }
  HeadlessBackend& backend() { return *backend_; }
  rt::Runtime& runtime() { return app_->runtime(); }

  // Builds the shell: plug-ins in order, then the event-loop start (windows, setup hook).
  Result<> start();
  // Runs the runtime's ready work and the main-thread queue until both are idle.
  void settle();
  void advance(rt::Duration d);
  // Settles again and again until `done`, waiting for work that other threads post to the main
  // thread, for at most `limit` of real time; whether `done` came true.
  bool settle_until(const std::function<bool()>& done, std::chrono::milliseconds limit);
  FakePage& page(const std::string& label);

 private:
  HeadlessBackend* backend_;
  std::unique_ptr<App> app_;
  std::map<std::string, std::unique_ptr<FakePage>> pages_;
};

}  // namespace tolvi::shell::headless
