/*
 * Coroutines are spawned on a manual runtime and then moved on by hand: run_until_idle lets
 * whatever is ready proceed, and advance moves the clock past sleeps. Between those calls the test
 * body sends, closes or tries a lock, so each interleaving is fixed and no real time is waited.
 * What a coroutine saw goes into a local vector passed by reference, which the test compares at
 * the end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <asio/experimental/awaitable_operators.hpp>

#include "platform/runtime/async_mutex.hpp"
#include "platform/runtime/channel.hpp"
#include "platform/runtime/runtime.hpp"

namespace tolvi::rt {
namespace {

using namespace std::chrono_literals;
using namespace asio::experimental::awaitable_operators;

TEST(Channel, DeliversInOrderAndEndsAfterClose) {
  auto rt = Runtime::manual();
  Channel<int> channel;
  std::vector<int> got;
  bool ended = false;
  // State comes in as parameters, not captures: the closure is a temporary that is gone after this
  // statement, while a coroutine's parameters live in its frame until it finishes.
  rt->spawn([](Channel<int>& c, std::vector<int>& out, bool& end) -> asio::awaitable<void> {
    while (auto item = co_await c.receive()) out.push_back(*item);
    end = true;
  }(channel, got, ended));
  rt->run_until_idle();
  channel.send(1);
  channel.send(2);
  rt->run_until_idle();
  // Nothing runs between this send and the close, so 3 is still queued when the channel closes.
  // The loop must receive it before receive() gives the empty result that ends it.
  channel.send(3);
  channel.close();
  EXPECT_FALSE(channel.send(4));
  rt->run_until_idle();
  EXPECT_EQ(got, (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(ended);
}

TEST(Channel, AReceiveCancelledByATimerTakesNoItemAndLeavesTheChannelWorking) {
  auto rt = Runtime::manual();
  Channel<std::string> channel;
  std::vector<std::string> got;
  rt->spawn([](Runtime& r, Channel<std::string>& c, std::vector<std::string>& out) -> asio::awaitable<void> {
    // The operator cancels whichever side loses. Index 0 is the sleep and index 1 the receive, so
    // the branch is told by position.
    auto first = co_await (r.sleep(1s) || c.receive());
    out.push_back(first.index() == 0 ? "timeout" : "item");
    auto second = co_await c.receive();
    out.push_back(second.value_or("closed"));
  }(*rt, channel, got));
  rt->advance(1s);
  // If the cancelled receive were still registered, it would swallow this item and the second
  // receive would never finish.
  EXPECT_TRUE(channel.send("late"));
  rt->run_until_idle();
  EXPECT_EQ(got, (std::vector<std::string>{"timeout", "late"}));
}

TEST(OneShot, DeliversOneValueOrNothingWhenClosed) {
  auto rt = Runtime::manual();
  OneShot<int> sent, closed;
  std::vector<std::string> got;
  auto receive = [](OneShot<int>& o, std::vector<std::string>& out) -> asio::awaitable<void> {
    auto v = co_await o.receive();
    out.push_back(v ? std::to_string(*v) : "none");
  };
  rt->spawn(receive(sent, got));
  rt->spawn(receive(closed, got));
  rt->run_until_idle();
  EXPECT_TRUE(sent.send(7));
  // The first value holds the slot although no receiver has run since it was sent.
  EXPECT_FALSE(sent.send(8));
  closed.close();
  rt->run_until_idle();
  EXPECT_EQ(got, (std::vector<std::string>{"7", "none"}));
}

TEST(AsyncMutex, HoldersTakeTurnsAcrossAwaits) {
  auto rt = Runtime::manual();
  AsyncMutex<std::vector<std::string>> log;
  auto worker = [](Runtime& r, AsyncMutex<std::vector<std::string>>& m, std::string name) -> asio::awaitable<void> {
    auto guard = co_await m.lock();
    guard->push_back(name + " in");
    co_await r.sleep(10s);
    guard->push_back(name + " out");
  };
  rt->spawn(worker(*rt, log, "a"));
  rt->spawn(worker(*rt, log, "b"));
  // At 5 s worker a holds the lock, as it sleeps from 0 to 10 s with its guard alive. Worker b
  // enters at 10 s and leaves at 20 s, so by 35 s the lock is free again.
  rt->advance(5s);
  EXPECT_FALSE(log.try_lock().has_value());
  rt->advance(30s);
  auto guard = log.try_lock();
  ASSERT_TRUE(guard.has_value());
  // The first star opens the optional, the second reaches the guarded vector.
  EXPECT_EQ(**guard, (std::vector<std::string>{"a in", "a out", "b in", "b out"}));
}

}  // namespace
}  // namespace tolvi::rt
