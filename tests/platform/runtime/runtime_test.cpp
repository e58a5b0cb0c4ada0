/*
 * Checks how coroutine tasks, timers and wake-ups behave on the two kinds of runtime. On the
 * manual one the clock moves only when a test advances it, so waits of hours are checked to the
 * second without delay. On the threaded one real workers run the tasks, and the test thread waits
 * on a future for at most ten seconds. The task lambdas take what they need as parameters, not
 * captures: a coroutine's frame keeps its parameters, but not the lambda object it was called on.
 */
#include "platform/runtime/runtime.hpp"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include <asio/experimental/awaitable_operators.hpp>

#include "platform/panic/panic.hpp"
#include "platform/runtime/notifier.hpp"

namespace tolvi::rt {
namespace {

using namespace std::chrono_literals;
using namespace asio::experimental::awaitable_operators;

// rt must be declared before start, whose initialiser reads its clock.
struct ManualRuntime : ::testing::Test {
  std::unique_ptr<Runtime> rt = Runtime::manual();
  SteadyTime start = rt->clock().now();
  std::vector<std::string> events;

  long seconds_since_start() const {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(rt->clock().now() - start).count());
  }
  // Puts the virtual time in whole seconds before the text, so one comparison of events checks
  // both order and time.
  void note(const std::string& what) { events.push_back(std::to_string(seconds_since_start()) + " " + what); }
};

TEST_F(ManualRuntime, TimersFireInDeadlineOrderAtTheirVirtualTimes) {
  for (auto [name, wait] : {std::pair{"a", 2700s}, {"b", 600s}, {"c", 1800s}}) {
    // The name and wait are taken by value and so live in the coroutine's frame after the loop has
    // moved on.
    rt->spawn([](ManualRuntime& t, std::string n, Duration w) -> asio::awaitable<void> {
      co_await t.rt->sleep(w);
      t.note(n);
    }(*this, name, wait));
  }
  // 45 minutes is exactly 2700 seconds, so a timer due at the very end of the advance must fire
  // too.
  rt->advance(45min);
  EXPECT_EQ(events, (std::vector<std::string>{"600 b", "1800 c", "2700 a"}));
  EXPECT_EQ(rt->pending_timers(), 0u);
}

TEST_F(ManualRuntime, ALoopOfWaitsRepeatsOnTime) {
  rt->spawn([](ManualRuntime& t) -> asio::awaitable<void> {
    for (;;) {
      co_await t.rt->sleep(2700s);
      t.note("fire");
    }
  }(*this));
  // This reaches 8110 seconds: three rounds fit, and the fourth is not due until 10800.
  rt->advance(3 * 2700s + 10s);
  EXPECT_EQ(events, (std::vector<std::string>{"2700 fire", "5400 fire", "8100 fire"}));
}

TEST_F(ManualRuntime, AdvanceStopsShortOfLaterTimers) {
  rt->spawn([](ManualRuntime& t) -> asio::awaitable<void> {
    co_await t.rt->sleep(100s);
    t.note("late");
  }(*this));
  rt->advance(99s);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(seconds_since_start(), 99);
  rt->advance(1s);
  EXPECT_EQ(events, std::vector<std::string>{"100 late"});
}

TEST_F(ManualRuntime, HugeWaitsSaturateInsteadOfOverflowing) {
  rt->spawn([](ManualRuntime& t) -> asio::awaitable<void> {
    co_await t.rt->sleep(saturating_seconds(UINT64_MAX));
    t.note("never");
  }(*this));
  // Lets the task reach its sleep without moving the clock, so the deadline can be compared with
  // now exactly.
  rt->run_until_idle();
  ASSERT_TRUE(rt->next_deadline().has_value());
  EXPECT_EQ(*rt->next_deadline() - rt->clock().now(), longest_wait);
  rt->advance(24h * 365);
  EXPECT_TRUE(events.empty());
}

TEST_F(ManualRuntime, FirstOfTimerAndNotifierTakesWhicheverComesFirst) {
  Notifier wake;
  rt->spawn([](ManualRuntime& t, Notifier& n) -> asio::awaitable<void> {
    for (int i = 0; i < 2; ++i) {
      // The operator ends with the first side to finish and cancels the other. index() is 0 for
      // the left side, the timer, and 1 for the notifier.
      auto which = co_await (t.rt->sleep(10s) || n.wait());
      t.note(which.index() == 0 ? "timer" : "notified");
    }
  }(*this, wake));

  rt->advance(5s);
  wake.notify_one();
  rt->run_until_idle();
  EXPECT_EQ(events, std::vector<std::string>{"5 notified"});
  EXPECT_EQ(rt->pending_timers(), 1u) << "the losing timer is gone and the next round's timer is set";

  // The second round began at 5 seconds, so its timer is due at 15, where this advance ends.
  rt->advance(10s);
  EXPECT_EQ(events, (std::vector<std::string>{"5 notified", "15 timer"}));
  EXPECT_FALSE(wake.has_permit());
}

TEST_F(ManualRuntime, NotifierKeepsOnePermitAndNoneIsLostToACancelledWait) {
  Notifier wake;
  // Several wakes with nobody waiting leave exactly one permit.
  wake.notify_one();
  wake.notify_one();
  wake.notify_one();
  EXPECT_TRUE(wake.has_permit());

  int taken = 0;
  auto take = [](Notifier& n, int& count) -> asio::awaitable<void> {
    co_await n.wait();
    ++count;
  };
  // Two tasks compete for the single permit; the one left over stays parked in wait() and matters
  // further down.
  rt->spawn(take(wake, taken));
  rt->spawn(take(wake, taken));
  rt->run_until_idle();
  EXPECT_EQ(taken, 1) << "one permit releases one wait";

  // A wait cancelled by the timer side of "first of two waits" takes nothing: a wake that comes
  // after the cancellation is kept for the next wait.
  rt->spawn([](ManualRuntime& t, Notifier& n) -> asio::awaitable<void> {
    auto which = co_await (t.rt->sleep(1s) || n.wait());
    t.note(which.index() == 0 ? "timer" : "notified");
  }(*this, wake));
  rt->advance(1s);
  EXPECT_EQ(events, std::vector<std::string>{"1 timer"});
  // The cancelled wait must no longer count as a waiter here, or it could swallow this wake and
  // leave taken at 1.
  wake.notify_one();
  rt->run_until_idle();
  EXPECT_EQ(taken, 2) << "the parked second waiter took the wake";
  // Both takers have finished by now, so the wake finds nobody waiting and stays as a permit.
  wake.notify_one();
  EXPECT_TRUE(wake.has_permit());
}

TEST_F(ManualRuntime, TimerAndWakeAtTheSameInstantKeepThePermitWhenTheTimerWins) {
  Notifier wake;
  std::string winner;
  rt->spawn([](ManualRuntime& t, Notifier& n, std::string& w) -> asio::awaitable<void> {
    auto which = co_await (t.rt->sleep(10s) || n.wait());
    w = which.index() == 0 ? "timer" : "notifier";
  }(*this, wake, winner));
  rt->run_until_idle();

  // Both sides become ready before the task runs again.
  rt->advance_to(rt->clock().now() + 10s, [&, notified = false]() mutable -> std::size_t {
    // Holds back until the timer is no longer pending, then wakes exactly once. The flag lives in
    // the lambda itself, which is why it is mutable.
    if (notified || rt->pending_timers() != 0) return 0;
    notified = true;
    wake.notify_one();
    return 1;
  });
  ASSERT_FALSE(winner.empty());
  // Either side may win. What must hold is that the wake isn't lost: the notifier's win uses it
  // up, the timer's leaves it as a permit.
  EXPECT_EQ(wake.has_permit(), winner == "timer") << "winner: " << winner;
}

TEST(ThreadedRuntime, RunsTasksAndTimersOnWorkers) {
  auto rt = Runtime::threaded(2);
  std::promise<std::string> done;
  rt->spawn([](Runtime& r, std::promise<std::string>& p) -> asio::awaitable<void> {
    co_await r.sleep(1ms);
    // Read after the sleep, so the name shows where the task was resumed, not just where it
    // started.
    p.set_value(current_thread_name());
  }(*rt, done));
  auto future = done.get_future();
  ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(future.get(), "tolvi-worker");
}

TEST(ThreadedRuntime, APanicInATaskIsReportedOnceAndTheRuntimeGoesOn) {
  std::vector<PanicInfo> reported;
  std::mutex m;
  std::promise<void> panicked;
  auto previous = take_panic_hook();
  set_panic_hook([&](const PanicInfo& info) {
    // The hook runs on the worker, while reported belongs to the test thread.
    std::lock_guard lock(m);
    reported.push_back(info);
    // A promise accepts one value and throws on a second, so only the first report signals;
    // further ones would still show in the size check at the end.
    if (reported.size() == 1) panicked.set_value();
  });

  auto rt = Runtime::threaded(1);
  rt->spawn([]() -> asio::awaitable<void> {
    panic("boom");
    // Not reached, but it makes the lambda a coroutine. Without it panic would throw in the test
    // thread while the argument of spawn was being evaluated.
    co_return;
  }());
  ASSERT_EQ(panicked.get_future().wait_for(10s), std::future_status::ready);
  // The worker that reported the panic takes the next task.
  std::promise<void> after;
  rt->spawn([](std::promise<void>& p) -> asio::awaitable<void> {
    p.set_value();
    co_return;
  }(after));
  ASSERT_EQ(after.get_future().wait_for(10s), std::future_status::ready);
  // Comes before the hook is given back and before reported is read without the lock.
  rt->stop();
  set_panic_hook(std::move(previous));

  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].message, "boom");
  EXPECT_EQ(reported[0].file, "tests/platform/runtime/runtime_test.cpp");
  EXPECT_GT(reported[0].line, 0u);
  EXPECT_EQ(reported[0].thread_name, "tolvi-worker");
}

}  // namespace
}  // namespace tolvi::rt

namespace tolvi::rt {
namespace {

// If the only worker kept waiting for the first deadline, an hour away, the 50 ms timer set later
// would go unnoticed and the ten-second limit would pass.
TEST(ThreadedRuntime, AShortTimerSetWhileALongOneWaitsFiresOnTime) {
  auto rt = Runtime::threaded(1);
  std::promise<void> short_done;
  rt->spawn([](Runtime& r) -> asio::awaitable<void> { co_await r.sleep(std::chrono::hours(1)); }(*rt));
  rt->spawn([](Runtime& r, std::promise<void>& p) -> asio::awaitable<void> {
    co_await r.sleep(std::chrono::milliseconds(50));  // set after the hour-long wait began
    p.set_value();
  }(*rt, short_done));
  EXPECT_EQ(short_done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

TEST(ThreadedRuntime, AWaitThatLosesToANotifierEndsAndTheTaskGoesOn) {
  auto rt = Runtime::threaded(2);
  Notifier wake;
  std::promise<std::size_t> done;
  rt->spawn([](Runtime& r, Notifier& n, std::promise<std::size_t>& p) -> asio::awaitable<void> {
    auto which = co_await (r.sleep(std::chrono::hours(1)) || n.wait());
    // A further sleep shows that the task can still set timers after one of its waits was
    // cancelled.
    co_await r.sleep(std::chrono::milliseconds(1));
    p.set_value(which.index());
  }(*rt, wake, done));
  // May come before the task has begun to wait; the permit then keeps the wake for it.
  wake.notify_one();
  auto future = done.get_future();
  ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(future.get(), 1u);
}

}  // namespace
}  // namespace tolvi::rt
