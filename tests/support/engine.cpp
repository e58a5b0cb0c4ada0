/*
 * Drives the reminder engine through virtual time and keeps a stamped record of what it did.
 * Native events are stamped by listeners as they arrive, while log lines and window operations
 * gather at their sources until take_new copies the new ones under the current time. Scripted
 * pages reply from coroutines that sleep on the same virtual clock, so their replies come as steps
 * of run_until. Call start before stepping; the query methods then only filter what was gathered.
 */
#include "tests/support/engine.hpp"

#include <gtest/gtest.h>

#include "platform/sync/mutex.hpp"
#include "scheduler/payloads.hpp"
#include "scheduler/scheduler.hpp"
#include "tray/tray.hpp"

namespace tolvi::testing {
namespace {

// The last piece has no bar after it: bar is npos, and substr cuts the huge length down to the end
// of the text. For "firing|skipping" the pieces start at 0 and 7. An empty piece, as after a
// trailing bar, matches every text.
bool contains_any(std::string_view text, std::string_view alternatives) {
  for (std::size_t start = 0;;) {
    const auto bar = alternatives.find('|', start);
    if (text.find(alternatives.substr(start, bar - start)) != std::string_view::npos) return true;
    if (bar == std::string_view::npos) return false;
    start = bar + 1;
  }
}

}  // namespace

// h reads the options before they are moved into options_, because h is declared earlier in the
// class. Keep that member order; it also puts the temporary data home and the log capture in place
// before the shell exists.
Engine::Engine(EngineOptions options)
    : h(options.context, options.wall_clock_start), t0(h.runtime().clock().now()), options_(std::move(options)) {
  scheduler_ = scheduler::Scheduler::create(
      utc_hour, h.runtime(), [this](AppWindow entry, std::optional<settings::Notification> notification) {
        scheduler::trigger_prompt(h.app(), entry, notification);
      });
  for (const char* name : {scheduler::notification_event, scheduler::triggered_event}) {
    h.app().events().listen(name, [this](const shell::Event& e) {
      events_.push_back({stamp(now()), e.name + " " + e.payload.dump()});
    });
  }
  // prompt_pages_ is looked up at each event, so a script set in the middle of a run counts from
  // the next prompt on.
  h.app().events().listen(scheduler::triggered_event, [this](const shell::Event& event) {
    auto shown = json::from_value<scheduler::SchedulerEvent>(event.payload);
    if (!shown) return;
    const AppWindow window = std::get<scheduler::Triggered>(*shown).window;
    if (window == AppWindow::BreathingPrompt && options_.prompt_plays) {
      h.app().post_to_main(
          [this] { h.page("breathing_prompt").send_invoke(std::string(scheduler::prompt_playing_call)); });
    }
    if (!prompt_pages_) return;
    const auto open = window == AppWindow::MicroBreath ? prompt_pages_->second : prompt_pages_->first;
    // The lambda captures nothing and takes parameters instead: those are copied into the
    // coroutine's frame, while captures would die with the temporary lambda at the first
    // suspension.
    h.runtime().spawn([](Engine& engine, AppWindow closing, rt::Duration after) -> asio::awaitable<void> {
      co_await engine.h.runtime().sleep(after);
      engine.close_now(closing);
    }(*this, window, open));
  });
  // The earlier handler is kept and called first, so the page gets the message before an answer to
  // it is timed.
  auto deliver = h.backend().on_deliver;
  h.backend().on_deliver = [this, deliver](const std::string& label, const std::string& message) {
    deliver(label, message);
    if (label != "notification" || !script_) return;
    auto parsed = shell::Json::parse(message);
    if (parsed["kind"] != "event" || parsed["event"]["event"] != scheduler::notification_event) return;
    // Answer and delay go in by value, so changing the script later leaves an answer already under
    // way as it was.
    h.runtime().spawn([](Engine& e, shell::Json answer, rt::Duration after) -> asio::awaitable<void> {
      co_await e.h.runtime().sleep(after);
      e.h.app().post_to_main([&e, answer] {
        e.h.page("notification")
            .send_invoke("plugin:event|emit", {{"event", scheduler::notification_action_event}, {"payload", answer}});
      });
    }(*this, script_->first, script_->second));
  };
}

shell::Result<> Engine::start() {
  // The settings and the scheduler are registered and applied before the tray, before_loops and
  // the loops, which may look them up. A tray that fails to build ends the hook there, with no
  // loops started.
  h.app().set_setup_hook([this](shell::App& app) -> std::expected<void, std::string> {
    auto settings = std::make_shared<Mutex<settings::Settings>>(options_.settings);
    app.state().manage(settings);
    app.state().manage(scheduler_);
    scheduler_->apply_settings(options_.settings);
    if (options_.build_tray) {
      if (auto built = tray::build_tray(app); !built) return built;
    }
    if (options_.before_loops) options_.before_loops(app);
    logged_ = log.records().size();  // what start-up logs is not part of a timeline
    if (options_.start_loops) scheduler::start_scheduler_loops(scheduler_, settings);
    return {};
  });
  auto started = h.start();
  // The scripted page hears its events through the bridge, as a real page does.
  if (h.app().get_window("notification")) h.page("notification").listen(scheduler::notification_event);
  opped_ = h.backend().ops().size();  // the windows' and the tray's creation are not part of a timeline
  take_new();
  return started;
}

void Engine::settle() {
  h.settle();
  take_new();
}

// Deadlines are read afresh after each step, so timers set by one step are met too. A timer due
// exactly at the end still fires. With timers at 2700 and 2730.122 and an end of 2730, the first
// fires and is stamped 2700; the second waits for a later call.
void Engine::run_until(rt::Duration since_start) {
  const auto end = t0 + since_start;
  const auto pump = [this] { return h.backend().pump(); };
  settle();
  for (;;) {
    auto next = h.runtime().next_deadline();
    if (!next || *next > end) break;
    h.runtime().advance_to(*next, pump);
    take_new();
  }
  h.runtime().advance_to(end, pump);
  take_new();
}

// Everything new gets the present time, so this must run after each advance and before the next,
// or older entries would carry a later stamp. logged_ and opped_ count what was already taken from
// the two sources.
void Engine::take_new() {
  const auto at = stamp(now());
  auto records = log.records();
  for (; logged_ < records.size(); ++logged_) log_.emplace_back(at, records[logged_]);
  const auto& all = h.backend().ops();
  for (; opped_ < all.size(); ++opped_) ops_.push_back({at, all[opped_]});
}

std::vector<std::string> Engine::lines(std::string_view target, std::string_view containing) const {
  std::vector<std::string> out;
  for (const auto& [at, record] : log_) {
    // Both filters look at the record alone; the stamp is added afterwards and cannot match.
    if (!target.empty() && record.target != target) continue;
    if (!containing.empty() && !contains_any(record.text, containing)) continue;
    out.push_back(at + " " + record.text);
  }
  return out;
}

std::vector<std::string> Engine::ops(std::string_view label) const {
  std::vector<std::string> out;
  // With the label "notification", an operation "notification: hide" taken at 2730.122 comes out
  // as "2730.122 hide". Without a label the prefix is empty and the text stays whole.
  const std::string prefix = label.empty() ? "" : std::string(label) + ": ";
  for (const auto& op : ops_)
    if (op.text.starts_with(prefix)) out.push_back(op.at + " " + op.text.substr(prefix.size()));
  return out;
}

// The space after the name makes the match exact, so an event whose name merely begins with it is
// left out.
std::vector<std::string> Engine::events(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& e : events_)
    if (name.empty() || e.text.starts_with(std::string(name) + " ")) out.push_back(e.at + " " + e.text);
  return out;
}

void Engine::script_notification_page(shell::Json answer, rt::Duration after) {
  if (answer.is_null()) {
    script_.reset();
    return;
  }
  script_.emplace(std::move(answer), after);
}

// A refused claim marks the test as failed but does not stop it; the claim's notification is
// returned either way.
std::optional<settings::Notification> Engine::claim(AppWindow entry) {
  auto claim = scheduler_->try_claim_prompt(scheduler::Asker::reminder, entry, h.runtime().clock().system_now());
  EXPECT_EQ(claim.outcome, scheduler::Claim::granted) << label(entry) << " may not fire now";
  return claim.notification;
}

// The marker is released at once, but the window hides only when the main queue runs. Scripted
// pages call this from inside a step; close_prompt adds the settle for calls from a test.
void Engine::close_now(AppWindow entry) {
  scheduler_->release_prompt(entry);
  h.app().post_to_main([this, entry] {
    if (auto window = h.app().get_window(label(entry))) (void)window->hide();
  });
}

void Engine::close_prompt(AppWindow entry) {
  close_now(entry);
  settle();
}

void Engine::script_prompt_pages(rt::Duration prompt_open, rt::Duration micro_open) {
  prompt_pages_.emplace(prompt_open, micro_open);
}

std::optional<std::string> Engine::open_prompt() const {
  auto open = scheduler_->open_prompt();
  if (!open) return std::nullopt;
  return std::string(label(*open));
}

}  // namespace tolvi::testing
