#pragma once
// What the placement and position tests share: a fresh data directory and the setup step's call.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "context/app_context.hpp"
#include "platform/shell/headless/headless.hpp"
#include "tests/support/temp_data_home.hpp"
#include "window_position/window_position.hpp"

namespace tolvi::testing {

inline constexpr const char* micro = "micro_breath_reminders";

inline shell::Context app_context() { return context::build_app_context().shell_context(); }

// The setup step's placement.
inline void place_at_setup(shell::headless::Harness& h, const window_position::PositionTracker& tracker) {
  h.app().set_setup_hook([&tracker](shell::App& app) { return window_position::place_windows(app, tracker); });
}

}  // namespace tolvi::testing
