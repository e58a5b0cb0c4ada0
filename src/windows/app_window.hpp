#pragma once
// The four windows. The label ties a window to its definition, the shell's look-ups, the scheduler
// entry that shows it, the position file and the page's view; in commands and events a window is
// written by its variant name ("MicroBreath"), never by its label.
#include <array>
#include <string_view>

#include "platform/json/json.hpp"

namespace tolvi {

enum class AppWindow { BreathingPrompt, MicroBreath, Settings, Notification };

inline constexpr std::array all_windows = {AppWindow::BreathingPrompt, AppWindow::MicroBreath, AppWindow::Settings,
                                           AppWindow::Notification};

std::string_view label(AppWindow window);
std::string_view variant_name(AppWindow window);

// Panics with "Unknown window: {}" for any text that is not one of the four labels: callers pass
// only labels they got from this enum.
AppWindow from_label(std::string_view label);

constexpr auto json_form(json::For<AppWindow>) {
  return json::unit_enum<AppWindow>({{AppWindow::BreathingPrompt, "BreathingPrompt"},
                                     {AppWindow::MicroBreath, "MicroBreath"},
                                     {AppWindow::Settings, "Settings"},
                                     {AppWindow::Notification, "Notification"}});
}

}  // namespace tolvi
