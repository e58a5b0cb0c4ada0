/*
 * Runs coroutines, plain work and sleeps on an Asio context, driven either by worker threads or by
 * a caller that steps a virtual clock. On the threaded kind a sleep is an Asio timer. On the
 * manual kind it parks the coroutine and leaves a weak entry in a timer queue; moving the clock
 * wakes due entries, and the next poll runs the posted cancel that resumes the coroutine. Stopping
 * releases the work guards, stops the contexts and only then joins their threads.
 */
#include "platform/runtime/runtime.hpp"

#include <map>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/use_awaitable.hpp>

#include "platform/panic/panic.hpp"
#include "platform/runtime/detail/parking.hpp"
#include "platform/runtime/thread.hpp"

namespace tolvi::rt {
namespace detail {

// The virtual clock's timers: deadlines in order, equal deadlines in the order they were set, woken
// one at a time as the test moves the clock.
class TimerQueue {
 public:
  using Key = std::pair<SteadyTime, std::uint64_t>;

  // The sequence number breaks ties: two sleeps until 5 get keys such as (5, 0) and (5, 1) and
  // wake in that order. It also keeps keys distinct, so remove erases one sleep and not another
  // with the same deadline.
  Key add(SteadyTime at, const std::shared_ptr<Parking>& parking) {
    std::lock_guard lock(mutex_);
    Key key{at, next_sequence_++};
    entries_.emplace(key, parking);
    return key;
  }

  void remove(const Key& key) {
    std::lock_guard lock(mutex_);
    entries_.erase(key);
  }

  std::optional<SteadyTime> next() const {
    std::lock_guard lock(mutex_);
    if (entries_.empty()) return std::nullopt;
    return entries_.begin()->first.first;
  }

  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
  }

  // Entries whose Parking is gone are dropped and do not count as a wake. With live entries at 5,
  // 5 and 9 and the clock at 5, two calls return true and the third false. Waking only posts the
  // cancel, so no coroutine resumes under the mutex.
  bool wake_first_due(SteadyTime now) {
    std::lock_guard lock(mutex_);
    while (!entries_.empty() && entries_.begin()->first.first <= now) {
      auto parking = entries_.begin()->second.lock();
      entries_.erase(entries_.begin());
      if (parking) {
        parking->wake();
        return true;
      }
    }
    return false;
  }

 private:
  mutable std::mutex mutex_;
  std::map<Key, std::weak_ptr<Parking>> entries_;
  std::uint64_t next_sequence_ = 0;
};

}  // namespace detail

struct Runtime::Impl {
  Impl(std::unique_ptr<Clock> c, VirtualClock* v, unsigned concurrency)
      : clock(std::move(c)), virtual_clock(v), context(static_cast<int>(concurrency)) {}

  std::unique_ptr<Clock> clock;
  VirtualClock* virtual_clock;  // set for a manual runtime
  asio::io_context context;
  // Without this guard run would return once no work is left, ending the workers; on a manual
  // runtime poll would mark the idle context stopped, and later polls would run nothing.
  asio::executor_work_guard<asio::io_context::executor_type> keep_running{context.get_executor()};
  detail::TimerQueue timers;  // manual only
  std::vector<JoinHandle> workers;
  // Threaded only: the context and threads for work that blocks.
  std::unique_ptr<asio::io_context> blocking;
  std::unique_ptr<asio::executor_work_guard<asio::io_context::executor_type>> keep_blocking;
  std::vector<JoinHandle> blocking_workers;
  bool stopped = false;
};

Runtime::Runtime(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::unique_ptr<Runtime> Runtime::threaded(unsigned workers) {
  auto impl = std::make_unique<Impl>(std::make_unique<RealClock>(), nullptr, workers);
  // The threads keep this plain pointer because the unique_ptr moves into the Runtime below, while
  // the Impl stays at its address.
  auto* raw = impl.get();
  for (unsigned i = 0; i < workers; ++i) {
    auto worker = spawn_thread({.name = "tolvi-worker", .stack_size = 0}, [raw] { raw->context.run(); });
    if (!worker) panic("failed to start a runtime worker: " + worker.error());
    impl->workers.push_back(std::move(*worker));
  }
  impl->blocking = std::make_unique<asio::io_context>();
  impl->keep_blocking =
      std::make_unique<asio::executor_work_guard<asio::io_context::executor_type>>(impl->blocking->get_executor());
  for (unsigned i = 0; i < 2; ++i) {
    auto worker = spawn_thread({.name = "tolvi-blocking", .stack_size = 0}, [raw] { raw->blocking->run(); });
    if (!worker) panic("failed to start a runtime worker: " + worker.error());
    impl->blocking_workers.push_back(std::move(*worker));
  }
  return std::unique_ptr<Runtime>(new Runtime(std::move(impl)));
}

std::unique_ptr<Runtime> Runtime::manual(SystemTime system_start) {
  auto clock = std::make_unique<VirtualClock>(system_start);
  auto* virtual_clock = clock.get();
  return std::unique_ptr<Runtime>(new Runtime(std::make_unique<Impl>(std::move(clock), virtual_clock, 1)));
}

Runtime::~Runtime() { stop(); }

void Runtime::stop() {
  if (impl_->stopped) return;
  impl_->stopped = true;
  impl_->keep_running.reset();
  // Handlers still queued are not run; the joins wait only for those already running.
  impl_->context.stop();
  for (auto& worker : impl_->workers) worker.join();
  if (impl_->blocking) {
    impl_->keep_blocking.reset();
    impl_->blocking->stop();
    for (auto& worker : impl_->blocking_workers) worker.join();
  }
}

const Clock& Runtime::clock() const { return *impl_->clock; }

asio::any_io_executor Runtime::executor() { return impl_->context.get_executor(); }

void Runtime::spawn(asio::awaitable<void> task) {
  // The strand becomes the coroutine's executor, the one sleep_until hands to Parking. An
  // operation_aborted that escapes the task is reported here too.
  asio::co_spawn(asio::make_strand(impl_->context), std::move(task), [](std::exception_ptr caught) {
    if (caught) report_panic(caught);
  });
}

void Runtime::post(std::function<void()> work) {
  asio::post(impl_->context, [work = std::move(work)] {
    // A throw leaving the handler would come out of run and end the worker, or out of poll into
    // the caller of run_until_idle.
    try {
      work();
    } catch (...) {
      report_panic(std::current_exception());
    }
  });
}

void Runtime::post_blocking(std::function<void()> work) {
  if (!impl_->blocking) return post(std::move(work));
  asio::post(*impl_->blocking, [work = std::move(work)] {
    try {
      work();
    } catch (...) {
      report_panic(std::current_exception());
    }
  });
}

asio::awaitable<void> Runtime::sleep(Duration d) { co_await sleep_until(saturating_add(clock().now(), d)); }

asio::awaitable<void> Runtime::sleep_until(SteadyTime t) {
  auto executor = co_await asio::this_coro::executor;
  if (!is_manual()) {
    // On the real clock a wait is Asio's own timer: the kernel's timer that the workers' reactor
    // sleeps on, re-armed without waking anybody when an earlier deadline is set, so an idle
    // program wakes once per deadline and no thread of its own keeps time. Cancelled, the wait
    // ends with operation_aborted.
    asio::steady_timer timer(executor, std::chrono::steady_clock::time_point(t.time_since_epoch()));
    co_await timer.async_wait(asio::use_awaitable);
    co_return;
  }
  auto parking = std::make_shared<detail::Parking>(executor);
  auto key = impl_->timers.add(t, parking);
  // wake_first_due has already erased the entry of a woken sleep, so only a cancelled one removes
  // its key; if it was both, the erase finds nothing.
  if (!co_await parking->park()) {
    impl_->timers.remove(key);
    throw asio::system_error(asio::error::operation_aborted);
  }
}

bool Runtime::is_manual() const { return impl_->virtual_clock != nullptr; }

// Only a pass that runs nothing ends the loop, so other_work must return 0 once its queues are
// empty.
std::size_t Runtime::run_until_idle(const std::function<std::size_t()>& other_work) {
  if (!is_manual()) panic("run_until_idle drives a manual runtime only");
  std::size_t total = 0;
  for (;;) {
    // Due timers first, then the other queues, then the handlers both of them made ready: a test
    // can act between a timer's wake and the task's next step.
    std::size_t ran = impl_->timers.wake_first_due(impl_->clock->now()) ? 1 : 0;
    if (other_work) ran += other_work();
    ran += impl_->context.poll();
    if (ran == 0) return total;
    total += ran;
  }
}

void Runtime::advance(Duration d, const std::function<std::size_t()>& other_work) {
  advance_to(saturating_add(clock().now(), d), other_work);
}

void Runtime::advance_to(SteadyTime t, const std::function<std::size_t()>& other_work) {
  if (!is_manual()) panic("advance drives a manual runtime only");
  // Ready tasks run first, so that the timers they set are seen when the next deadline is read.
  run_until_idle(other_work);
  // The next deadline is read anew each time. Going from 0 to 15 with timers at 10 and 20, the
  // clock stops at 10; if the woken task sleeps 3 more, it stops at 13 too, then goes to 15 and
  // leaves 20 waiting.
  while (auto next = impl_->timers.next()) {
    if (*next > t) break;
    impl_->virtual_clock->advance_to(*next);
    run_until_idle(other_work);
  }
  impl_->virtual_clock->advance_to(t);
  run_until_idle(other_work);
}

std::optional<SteadyTime> Runtime::next_deadline() const { return impl_->timers.next(); }

std::size_t Runtime::pending_timers() const { return impl_->timers.size(); }

}  // namespace tolvi::rt
