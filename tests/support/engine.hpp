#pragma once
// The reminder engine on the headless shell, as start-up sets it up: the in-memory settings and
// the scheduler in the state registry, the settings applied, optionally the tray and the loops.
// Virtual time starts at 08:00:00 UTC on a Monday; the local hour is pinned to the UTC hour.
//
// What happens is stamped with the virtual time it happened at ("2730.122 notification: hide"),
// so a test reads as a timeline: `run_until(t)` steps from timer to timer and stamps the new log
// lines, window and tray operations and native events after each step.
#include <date/date.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "context/app_context.hpp"
#include "platform/log/capture.hpp"
#include "platform/shell/headless/headless.hpp"
#include "scheduler/loop.hpp"
#include "scheduler/prompt.hpp"
#include "scheduler/scheduler.hpp"
#include "settings/settings.hpp"
#include "tests/support/temp_data_home.hpp"

namespace tolvi::testing {

using namespace std::chrono_literals;

inline const rt::SystemTime monday_8am = date::sys_days{date::year{2026} / 3 / 2} + 8h;

inline std::uint32_t utc_hour(rt::SystemTime t) {
  const auto since_midnight = t - date::floor<date::days>(t);
  return static_cast<std::uint32_t>(date::floor<std::chrono::hours>(since_midnight).count());
}

inline settings::Settings onboarded() {
  settings::Settings s;
  s.completed_onboarding = true;
  return s;
}

// "2700", "2730.122": seconds since the start, with milliseconds when there are any.
inline std::string stamp(rt::Duration since_start) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_start).count();
  return ms % 1000 == 0 ? std::to_string(ms / 1000) : fmt::format("{}.{:03}", ms / 1000, ms % 1000);
}

// The program's own context, with the images of the source tree's resources.
inline shell::Context engine_context() {
  auto context = context::build_app_context().shell_context();
  context.resource_dir = TOLVI_RESOURCE_DIR;
  return context;
}

struct EngineOptions {
  settings::Settings settings = onboarded();
  rt::SystemTime wall_clock_start = monday_8am;
  bool build_tray = false;
  bool start_loops = true;
  shell::Context context = engine_context();
  std::function<void(shell::App&)> before_loops;
  // The breathing prompt's page makes the call that says it plays as it is shown, as the real page
  // does; false: an empty page, which never does.
  bool prompt_plays = true;
};

// The same options with the window `label` left out of the context.
inline EngineOptions without_window(EngineOptions options, std::string_view label) {
  std::erase_if(options.context.windows, [&](const auto& d) { return d.label == label; });
  return options;
}

class Engine {
 public:
  explicit Engine(EngineOptions options = {});

  shell::Result<> start();

  // Steps from timer to timer up to `since_start`, stamping what each step did.
  void run_until(rt::Duration since_start);
  // Runs what is ready now and stamps it.
  void settle();
  rt::Duration now() { return h.runtime().clock().now() - t0; }

  // Stamped records, each "<time> <text>", of the log target `target` (all targets when empty);
  // `containing` keeps only the lines that contain one of its alternatives ("firing|skipping").
  std::vector<std::string> lines(std::string_view target = "tolvi_lib::scheduler",
                                 std::string_view containing = {}) const;
  // Stamped window operations of one window ("2700 show"), or all operations ("2700 notification: show").
  std::vector<std::string> ops(std::string_view label = {}) const;
  // Stamped native events: "2700.122 notification {...}".
  std::vector<std::string> events(std::string_view name = {}) const;

  // The notification page, scripted: every "notification" it hears is answered with `answer`
  // `after` the delivery, as the page would emit it. Null: no answer.
  void script_notification_page(shell::Json answer, rt::Duration after);

  scheduler::Scheduler& scheduler() { return *scheduler_; }
  // What the loop does when the gates let `entry` fire: the marker, and the entry's own preamble.
  std::optional<settings::Notification> claim(AppWindow entry);
  // What the page's close_prompt does to the marker and the window.
  void close_prompt(AppWindow entry);
  // The breathing prompt's and the micro breath's pages, scripted: each closes its prompt, as
  // `close_prompt` does, `prompt_open` or `micro_open` after "scheduler_triggered" showed it.
  void script_prompt_pages(rt::Duration prompt_open, rt::Duration micro_open);
  // The label of the open prompt's window, if one is open.
  std::optional<std::string> open_prompt() const;

  TempDataHome home{"io.tolviapp.breathe.app"};
  log::Capture log;
  shell::headless::Harness h;
  std::shared_ptr<scheduler::Scheduler> scheduler_;
  rt::SteadyTime t0;

 private:
  struct Stamped {
    std::string at;
    std::string text;
  };
  void take_new();
  void close_now(AppWindow entry);

  EngineOptions options_;
  std::size_t logged_ = 0;
  std::size_t opped_ = 0;
  std::vector<std::pair<std::string, log::Record>> log_;
  std::vector<Stamped> ops_;
  std::vector<Stamped> events_;
  std::optional<std::pair<shell::Json, rt::Duration>> script_;
  std::optional<std::pair<rt::Duration, rt::Duration>> prompt_pages_;
};

}  // namespace tolvi::testing
