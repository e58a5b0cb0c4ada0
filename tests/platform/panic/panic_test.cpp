/*
 * Checks the text and source location a panic carries, the layout of a description, and the order
 * in which chained hooks see a reported exception.
 */
#include "platform/panic/panic.hpp"

#include <gtest/gtest.h>

namespace tolvi {
namespace {

TEST(Panic, DescriptionCarriesTheLocationThenTheMessage) {
  try {
    panic("Unknown window: nope");
  } catch (const Panic& p) {
    EXPECT_STREQ(p.what(), "Unknown window: nope");
    EXPECT_STREQ(p.where().file_name(), "tests/platform/panic/panic_test.cpp");
  }
  PanicInfo info{"boom", "src/lib/setup.cpp", 12, 5, "main"};
  EXPECT_EQ(info.description(), "panicked at src/lib/setup.cpp:12:5:\nboom");
}

TEST(Panic, HooksWrapTheOneBeforeThem) {
  std::vector<std::string> calls;
  // Kept so that it can be put back below: the test's hooks refer to calls, which ends with this
  // function.
  auto original = take_panic_hook();
  set_panic_hook([&](const PanicInfo& i) { calls.push_back("inner " + i.message); });
  auto inner = take_panic_hook();
  set_panic_hook([&, inner](const PanicInfo& i) {
    calls.push_back("outer " + i.message);
    // Runs after the outer entry is recorded, hence outer before inner.
    inner(i);
  });
  report_panic(std::make_exception_ptr(std::runtime_error("disk gone")));
  set_panic_hook(std::move(original));
  EXPECT_EQ(calls, (std::vector<std::string>{"outer disk gone", "inner disk gone"}));
}

}  // namespace
}  // namespace tolvi
