/*
 * Pins the exact text that settings records give for the log, both one value at a time and as the
 * one-line summary of a whole configuration, so a change in spelling, spacing or number format
 * fails here.
 */
#include <gtest/gtest.h>

#include "settings/settings.hpp"

namespace tolvi::settings {
namespace {

TEST(SettingsDescribe, RecordsReadAsTheirDebugTexts) {
  EXPECT_EQ(IntervalMode(Fixed{45}).fmt_debug(), "Fixed { minutes: 45 }");
  EXPECT_EQ(IntervalMode(Random{10, 30}).fmt_debug(), "Random { min_minutes: 10, max_minutes: 30 }");
  EXPECT_EQ((ActiveHours{9, 17}).fmt_debug(), "ActiveHours { start: 9, end: 17 }");
  EXPECT_EQ(fmt_debug(NotificationType::BreathingPrompt), "BreathingPrompt");
  // A default pattern is the static kind. The whole number of seconds keeps its decimal, as 10.0,
  // while the integer fields have none.
  EXPECT_EQ(BreathingPatternConfig{}.fmt_debug(),
            "Static(BreathingPatternConfigStatic { preset_id: 1, countdown_seconds: 10.0, rounds: 8 })");
  EXPECT_EQ(BreathingPatternConfig(BreathingPatternConfigStatic{-2, 0.1, 3}).fmt_debug(),
            "Static(BreathingPatternConfigStatic { preset_id: -2, countdown_seconds: 0.1, rounds: 3 })");
  EXPECT_EQ(BreathingPatternConfig(BreathingPatternConfigPlaylist{4}).fmt_debug(),
            "Playlist(BreathingPatternConfigPlaylist { playlist_id: 4 })");
}

TEST(SettingsDescribe, SchedulerConfigIsOneLine) {
  EXPECT_EQ(describe_scheduler_config(Settings{}),
            "interval=Fixed { minutes: 45 } active_hours=none micro(enabled=true interval=15m) auto_pause=true "
            "fullscreen=true launch_at_login=true completed_onboarding=false shortcuts=0");

  // Each value that is printed differs from the default line above, so a field that was left out
  // or read from the wrong place would show.
  Settings s;
  s.scheduler.interval = Random{20, 60};
  s.scheduler.active_hours = ActiveHours{9, 18};
  // Of these four values the line shows the switch and the interval, `enabled=false interval=5m`;
  // the rounds and the preset are not part of it.
  s.micro_reminders = {false, 5, 4, 3};
  s.auto_pause.enabled = false;
  s.visuals.fullscreen = false;
  s.launch_at_login = false;
  s.completed_onboarding = true;
  s.shortcuts = {{ShortcutTrigger::BreathingStarted, {{"a"}, {"b"}}},
                 {ShortcutTrigger::BreathingEnded, {}},
                 {ShortcutTrigger::MicroBreathEnded, {{"c"}}}};
  EXPECT_EQ(describe_scheduler_config(s),
            "interval=Random { min_minutes: 20, max_minutes: 60 } active_hours=9-18 micro(enabled=false interval=5m) "
            "auto_pause=false fullscreen=false launch_at_login=false completed_onboarding=true shortcuts=3");
}

}  // namespace
}  // namespace tolvi::settings
