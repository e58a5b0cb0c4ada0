/*
 * Runs shortcut batches and list requests as blocking jobs on the runtime, with at most one drain
 * and one list run at a time for a service. Callers add their work under a mutex and post a job if
 * the flag beside it shows none active. The two paths have separate locks and flags, so a list can
 * run beside a batch.
 */
#include "shortcuts/detail/service.hpp"

#include <exception>
#include <optional>

#include "platform/json/json.hpp"
#include "platform/panic/panic.hpp"
#include "settings/json.hpp"

namespace tolvi::shortcuts::detail {

// A service made here has the default Tool and stays registered, so a caller with its own Tool
// must register the listeners first.
std::shared_ptr<Service> service_of(shell::App& app) {
  if (auto service = app.state().try_get<Service>()) return service;
  app.state().manage(std::make_shared<Service>(Tool{}));
  return app.state().try_get<Service>();
}

void Service::enqueue(rt::Runtime& runtime, std::vector<settings::Shortcut> bound, settings::ShortcutTrigger trigger) {
  {
    auto runs = runs_.lock();
    runs->queue.push_back({std::move(bound), trigger});
    if (runs->draining) return;
    runs->draining = true;
  }
  runtime.post_blocking([self = shared_from_this()] { self->drain(); });
}

void Service::drain() {
  for (;;) {
    std::optional<Batch> batch;
    {
      auto runs = runs_.lock();
      // The empty check and the reset share one lock: a concurrent enqueue is either seen here or
      // finds draining false and posts a new job.
      if (runs->queue.empty()) {
        runs->draining = false;
        return;
      }
      batch = std::move(runs->queue.front());
      runs->queue.pop_front();
    }
    // One batch's fault must not leave the queue marked as draining with nobody draining it.
    try {
      run_shortcuts_for_trigger(batch->bound, batch->trigger, tool_);
    } catch (...) {
      report_panic(std::current_exception());
    }
  }
}

void Service::answer_list(rt::Runtime& runtime, shell::ReplySink sink) {
  {
    auto calls = list_calls_.lock();
    calls->waiting.push_back(std::move(sink));
    if (calls->running) return;
    calls->running = true;
  }
  runtime.post_blocking([self = shared_from_this()] { self->run_list(); });
}

void Service::run_list() {
  std::optional<std::expected<std::vector<settings::Shortcut>, std::string>> listed;
  try {
    listed = list_shortcuts(tool_);
  } catch (...) {
    report_panic(std::current_exception());
  }
  std::vector<shell::ReplySink> waiting;
  {
    auto calls = list_calls_.lock();
    // Sinks that joined during the run are taken along with the first. Clearing running under the
    // same lock makes a later call start a fresh run, and the sinks are called after the lock is
    // released.
    waiting.swap(calls->waiting);
    calls->running = false;
  }
  // After a panic the sinks go uncalled, and a dropped sink answers with an error.
  if (!listed) return;
  for (const auto& sink : waiting) {
    if (*listed) {
      sink(shell::JsonText{json::to_string(**listed)});
    } else {
      sink(std::unexpected(listed->error()));
    }
  }
}

}  // namespace tolvi::shortcuts::detail
