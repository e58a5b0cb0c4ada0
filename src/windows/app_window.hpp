#pragma once
// The four windows. The label ties a window to its definition, the shell's look-ups, the scheduler
// entry that shows it, the position file and the page's view; in commands and events a window is
// written by its variant name ("MicroBreath"), never by its label.
#include <array>
#include <optional>
#include <string_view>

#include "platform/json/json.hpp"

namespace tolvi {

enum class AppWindow { BreathingPrompt, MicroBreath, Settings, Notification };

inline constexpr std::array all_windows = {AppWindow::BreathingPrompt, AppWindow::MicroBreath, AppWindow::Settings,
                                           AppWindow::Notification};

std::string_view label(AppWindow window);
std::string_view variant_name(AppWindow window);

// The window of one of the four labels; none for any other text (a label can come from outside:
// a web view's, a file's).
std::optional<AppWindow> from_label(std::string_view label);

constexpr auto json_form(json::For<AppWindow>) {
  return json::unit_enum<AppWindow>({{AppWindow::BreathingPrompt, "BreathingPrompt"},
                                     {AppWindow::MicroBreath, "MicroBreath"},
                                     {AppWindow::Settings, "Settings"},
                                     {AppWindow::Notification, "Notification"}});
}

}  // namespace tolvi
