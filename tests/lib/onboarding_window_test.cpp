#include <gtest/gtest.h>

#include "program.hpp"

namespace tolvi::lib {
namespace {

using namespace std::chrono_literals;
using testing::Program;

// The whole road on a first start: the onboarding raises the settings window, the user closes it
// (the program only hides it), then opens it again from the tray.
TEST(OnboardingWindow, ClosedMidOnboardingItDropsOnTopAndTheTrayBringsItBackOnTop) {
  Program p;
  ASSERT_TRUE(p.start().has_value());
  p.harness().advance(1300ms);
  const auto* window = p.harness().backend().window("settings");
  ASSERT_TRUE(window->visible && window->always_on_top);

  EXPECT_TRUE(p.page("settings").invoke("plugin:window|close").ok);
  EXPECT_FALSE(window->visible);
  EXPECT_FALSE(window->always_on_top);

  p.harness().backend().select_tray_item("settings", "settings");
  p.harness().advance(0ms);
  EXPECT_TRUE(window->visible && window->always_on_top);

  EXPECT_TRUE(p.page("settings").emit("onboarding:completed", nullptr).ok);
  p.harness().advance(0ms);
  EXPECT_FALSE(window->always_on_top);
}

}  // namespace
}  // namespace tolvi::lib
