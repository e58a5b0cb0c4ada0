/*
 * Each test starts a thread through spawn_thread, which gives either a handle or an error, and
 * then joins it. Join returns true after a normal end and false after a panic, so the caller
 * learns the outcome without being brought down by it.
 */
#include "platform/runtime/thread.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include "platform/panic/panic.hpp"

namespace tolvi::rt {
namespace {

TEST(Thread, RunsWithItsNameAndStackSize) {
  std::string name;
  std::size_t stack = 0;
  // The body writes to the test's locals by reference; they may be read only after join.
  auto handle = spawn_thread({.name = "tolvi-context", .stack_size = 8 * 1024 * 1024}, [&] {
    name = current_thread_name();
    pthread_attr_t attributes;
    // This asks the running thread for its real attributes instead of trusting the requested ones.
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
  });
  ASSERT_TRUE(handle.has_value()) << handle.error();
  EXPECT_TRUE(handle->join());
  EXPECT_EQ(name, "tolvi-context");
  EXPECT_GE(stack, 8u * 1024 * 1024);
}

TEST(Thread, APanicEndsOnlyTheThreadAndJoinReportsIt) {
  std::vector<std::string> messages;
  auto previous = take_panic_hook();
  set_panic_hook([&](const PanicInfo& info) { messages.push_back(info.thread_name + ": " + info.message); });
  auto handle = spawn_thread({.name = "tolvi-save"}, [] { panic("failed to spawn thread"); });
  ASSERT_TRUE(handle.has_value());
  EXPECT_FALSE(handle->join());
  // The hook refers to the local messages, so it must be replaced before they go out of scope.
  set_panic_hook(std::move(previous));
  EXPECT_EQ(messages, std::vector<std::string>{"tolvi-save: failed to spawn thread"});
}

TEST(Thread, AnImpossibleStackSizeIsAnError) {
  auto handle = spawn_thread({.name = "x", .stack_size = 1}, [] {});
  EXPECT_FALSE(handle.has_value());
}

}  // namespace
}  // namespace tolvi::rt
