/*
 * Maps windows to their two names by switch, and a label back to its window by trying label() on
 * each entry of all_windows.
 */
#include "windows/app_window.hpp"

namespace tolvi {

std::string_view label(AppWindow window) {
  switch (window) {
    case AppWindow::BreathingPrompt: return "breathing_prompt";
    case AppWindow::MicroBreath: return "micro_breath_reminders";
    case AppWindow::Settings: return "settings";
    case AppWindow::Notification: return "notification";
  }
  // Reached only by a value that is none of the enumerators.
  return "";
}

std::string_view variant_name(AppWindow window) {
  switch (window) {
    case AppWindow::BreathingPrompt: return "BreathingPrompt";
    case AppWindow::MicroBreath: return "MicroBreath";
    case AppWindow::Settings: return "Settings";
    case AppWindow::Notification: return "Notification";
  }
  return "";
}

std::optional<AppWindow> from_label(std::string_view text) {
  // A window left out of all_windows would have a label but not be found by it.
  for (auto window : all_windows)
    if (label(window) == text) return window;
  return std::nullopt;
}

}  // namespace tolvi
