#pragma once
// The async runtime: tasks (C++20 coroutines on Asio), timers and the clock they run on.
//
// Two kinds, one interface:
// - `threaded`: a small pool of named worker threads and the real clock; what the program runs.
//   Its timers are Asio's, kept by the workers themselves: no thread wakes until a deadline is due.
// - `manual`: no threads of its own and a virtual clock. The test drives it: `run_until_idle`
//   runs every ready handler, `advance` moves the clock from timer to timer in deadline order and
//   runs what each one wakes, so 45 minutes of reminders pass at once, in order.
//
// Each spawned task runs on a strand of its own: its parts never run at the same time, also the
// two sides of "first of two waits" (`co_await (a || b)` with asio::experimental::awaitable_operators).
// A task that throws is reported as a panic (the panic hook runs) and only that task ends.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "platform/runtime/clock.hpp"

namespace tolvi::rt {

namespace detail {
class TimerQueue;
}

class Runtime {
 public:
  static std::unique_ptr<Runtime> threaded(unsigned workers = 2);
  static std::unique_ptr<Runtime> manual(SystemTime system_start = SystemTime(std::chrono::hours(24 * 365 * 56)));
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  const Clock& clock() const;
  asio::any_io_executor executor();

  void spawn(asio::awaitable<void> task);
  // Plain work on a worker; a throw is reported as a panic.
  void post(std::function<void()> work);
  // Work that blocks (waits for a child process): threaded, it runs on threads of its own, so it
  // never holds up the tasks; manual, like `post`.
  void post_blocking(std::function<void()> work);

  asio::awaitable<void> sleep(Duration d);  // saturating; ends with operation_aborted when cancelled
  asio::awaitable<void> sleep_until(SteadyTime t);

  // Threaded: stops the workers and joins them; tasks still waiting are destroyed with the runtime.
  void stop();

  // --- driving a manual runtime; `other_work` runs further queues (the main thread's) in the same
  // loop and returns how many items it ran.
  bool is_manual() const;
  std::size_t run_until_idle(const std::function<std::size_t()>& other_work = {});
  void advance(Duration d, const std::function<std::size_t()>& other_work = {});
  void advance_to(SteadyTime t, const std::function<std::size_t()>& other_work = {});
  // The virtual clock's timers (a threaded runtime has none of these: none and zero).
  std::optional<SteadyTime> next_deadline() const;
  std::size_t pending_timers() const;

 private:
  struct Impl;
  explicit Runtime(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace tolvi::rt
