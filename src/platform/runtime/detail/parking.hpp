#pragma once
// The one way a coroutine of the runtime waits for something that is not I/O: it parks on an Asio
// timer that never expires by itself, and a waker cancels that timer. Cancellation from outside
// (the losing side of "first of two waits") is Asio's own per-operation cancellation of the timer
// wait, which is clean; a cancelled receive of an Asio channel is not, so nothing here uses one.
#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include <asio/awaitable.hpp>
#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace tolvi::rt::detail {

class Parking : public std::enable_shared_from_this<Parking> {
 public:
  // `executor` must be the executor of the coroutine that will park (its strand), so the waker's
  // cancel cannot run between the woken check and the start of the timer wait.
  explicit Parking(const asio::any_io_executor& executor) : timer_(executor, asio::steady_timer::time_point::max()) {}

  // Any thread. Waking twice is waking once.
  void wake() {
    if (woken_.exchange(true)) return;
    asio::post(timer_.get_executor(), [self = shared_from_this()] { self->timer_.cancel(); });
  }

  bool woken() const { return woken_.load(); }

  // True when woken; false when the waiting coroutine was cancelled from outside.
  asio::awaitable<bool> park() {
    if (!woken_.load()) {
      std::error_code ignored;  // aborted either way: woken, or cancelled from outside
      co_await timer_.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
    }
    auto state = co_await asio::this_coro::cancellation_state;
    co_return state.cancelled() == asio::cancellation_type::none;
  }

 private:
  asio::steady_timer timer_;
  std::atomic<bool> woken_{false};
};

// Waiters in arrival order. Holds them weakly: a waiter belongs to its coroutine's frame. Not
// thread-safe on its own; its owner guards it with its mutex.
class WaitList {
 public:
  void add(const std::shared_ptr<Parking>& p) { waiting_.push_back(p); }

  void remove(const std::shared_ptr<Parking>& p) {
    std::erase_if(waiting_, [&](const std::weak_ptr<Parking>& w) { return w.lock() == p || w.expired(); });
  }

  // Wakes the first waiter that still exists; false when there is none.
  bool wake_one() {
    while (!waiting_.empty()) {
      auto p = waiting_.front().lock();
      waiting_.pop_front();
      if (p) {
        p->wake();
        return true;
      }
    }
    return false;
  }

  void wake_all() {
    while (wake_one()) {
    }
  }

  bool empty() const { return waiting_.empty(); }

 private:
  std::deque<std::weak_ptr<Parking>> waiting_;
};

// Waits until `try_take` (called under `mutex`) yields a value. A cancelled wait takes nothing and
// passes a wake it may have received on to the next waiter, so no permit or item is lost to it;
// it then ends with asio::error::operation_aborted.
template <class TryTake>
auto wait_until_taken(std::mutex& mutex, WaitList& waiters, TryTake try_take)
    -> asio::awaitable<typename decltype(try_take())::value_type> {
  auto executor = co_await asio::this_coro::executor;
  for (;;) {
    std::shared_ptr<Parking> parking;
    {
      std::lock_guard lock(mutex);
      if (auto taken = try_take()) co_return std::move(*taken);
      parking = std::make_shared<Parking>(executor);
      waiters.add(parking);
    }
    if (!co_await parking->park()) {
      std::lock_guard lock(mutex);
      waiters.remove(parking);
      if (parking->woken()) waiters.wake_one();
      throw asio::system_error(asio::error::operation_aborted);
    }
  }
}

}  // namespace tolvi::rt::detail
