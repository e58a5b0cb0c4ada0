/*
 * Drives the scheduler under a simulated clock and checks what snoozes and timed pauses do when
 * they elapse, replace each other or collide. A test starts an engine, makes a request, lets the
 * engine settle, advances the clock and then compares filtered log lines, which carry the seconds
 * since the start. The mark for the open prompt and the pause changes sent to a recorder are
 * checked beside the log. Most tests switch the reminder loops off, so that a snooze or pause
 * timer is the one thing being timed; a derived fixture switches them on where the interplay with
 * the loops matters.
 */
#include "scheduler/scheduler.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/engine.hpp"

namespace tolvi::scheduler {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using testing::Engine;
using testing::EngineOptions;
using ::testing::IsEmpty;

// Stands in for the tray: records the pause changes it is told of, with the time.
struct RecordingIndicator {
  explicit RecordingIndicator(Engine& engine) : e(engine) {}
  void told(Change change, const Status& status) {
    if (change == Change::pause) shown.push_back(testing::stamp(e.now()) + (status.paused ? " paused" : " resumed"));
  }
  // Borrowed, so the recorder must not be told of a change once the engine is gone.
  Engine& e;
  std::vector<std::string> shown;
};

struct SnoozeAndPause : ::testing::Test {
  static EngineOptions options(bool loops) {
    EngineOptions o;
    o.start_loops = loops;
    return o;
  }
  // The loops are off by default. A loop's own timer would stay pending, and request_as_timer_ends
  // waits for a moment with no pending timer at all.
  explicit SnoozeAndPause(EngineOptions o = options(false)) : e(std::move(o)) {}
  void SetUp() override {
    ASSERT_TRUE(e.start().has_value());
    // Registered after start, so changes made while starting are not recorded. The lambda copies
    // the shared_ptr and does not capture the fixture.
    e.scheduler().on_change(
        [indicator = indicator](Change change, const Status& status) { indicator->told(change, status); });
  }

  void snooze(std::uint64_t seconds, AppWindow name = AppWindow::BreathingPrompt) {
    e.scheduler().snooze(name, seconds);
    e.settle();
  }
  void pause(std::uint64_t seconds) {
    e.scheduler().timed_pause(seconds);
    e.settle();
  }
  bool paused() { return e.scheduler().status().paused; }
  std::optional<std::string> active() { return e.open_prompt(); }
  std::vector<std::string> snooze_lines() { return e.lines("tolvi_lib::scheduler", "snooze|firing"); }
  std::vector<std::string> pause_lines() { return e.lines("tolvi_lib::scheduler", "reminders paused|timed pause"); }

  // Runs to `at`, and makes `request` right after the timer that ends there has woken its task,
  // before that task runs again.
  void request_as_timer_ends(rt::Duration at, const std::function<void()>& request) {
    bool done = false;
    // Advances to the target time with a pump of its own. When a 60 s timer ends, the clock reads
    // 60 s and no timer is pending, but its task has not run yet. At that point the request is
    // made and 1 is returned in place of a call to pump(), so the request gets in first. Later
    // calls pump as usual, because `done` is set.
    e.h.runtime().advance_to(e.t0 + at, [&]() -> std::size_t {
      if (!done && e.now() == at && e.h.runtime().pending_timers() == 0) {
        done = true;
        request();
        return 1;
      }
      return e.h.backend().pump();
    });
    // A failure here returns from this helper alone; the calling test goes on with its own checks.
    ASSERT_TRUE(done) << "the timer ending at the given time was never woken";
    e.settle();
  }

  Engine e;
  // Declared after `e`, because its constructor takes the engine by reference. The registered
  // callback shares ownership, so the recorder stays alive for it even when this pointer is
  // destroyed before the engine.
  std::shared_ptr<RecordingIndicator> indicator = std::make_shared<RecordingIndicator>(e);
};

TEST_F(SnoozeAndPause, ASecondSnoozeCancelsTheFirstAndOnlyTheSecondFires) {
  snooze(60);
  e.run_until(30s);
  // The first snooze would end at 60 s and this one ends at 30 + 60 = 90 s. Running on to 200 s
  // would show a firing from either.
  snooze(60);
  e.run_until(200s);
  EXPECT_THAT(snooze_lines(), ElementsAre("0 scheduler breathing_prompt: snoozed for 60s",
                                          "30 scheduler breathing_prompt: snoozed for 60s",
                                          "30 scheduler breathing_prompt: snooze cancelled",
                                          "90 scheduler breathing_prompt: snooze elapsed, firing",
                                          "90 firing scheduler breathing_prompt notification=Some(BreathingPrompt)"));
  EXPECT_THAT(e.ops("notification"), ElementsAre("90 show", "121.122 hide")) << "the preamble comes with it";
}

TEST_F(SnoozeAndPause, ASnoozeFiresPastTheActiveHoursTheSwitchAndOnboarding) {
  auto s = testing::onboarded();
  s.completed_onboarding = false;
  // The simulated local hour is 8, as the skip lines in the later tests show, so this window
  // excludes it.
  s.scheduler.active_hours = settings::ActiveHours{22, 23};
  s.micro_reminders.enabled = false;
  // The scheduler and the app's shared state each get the record, so neither is left with settings
  // that would allow a reminder.
  e.scheduler().apply_settings(s);
  *e.h.app().state().get<Mutex<settings::Settings>>().lock() = s;
  snooze(60);
  // A snooze of another window does not cancel the first: both fire, at 60 s and at 90 s.
  snooze(90, AppWindow::MicroBreath);
  e.run_until(90s);
  EXPECT_THAT(e.lines("tolvi_lib::scheduler", "firing"),
              ElementsAre("60 scheduler breathing_prompt: snooze elapsed, firing",
                          "60 firing scheduler breathing_prompt notification=Some(BreathingPrompt)",
                          "90 scheduler micro_breath_reminders: snooze elapsed, firing",
                          "90 firing scheduler micro_breath_reminders notification=None"));
  // The second firing at 90 s does not take the mark over from the first.
  EXPECT_EQ(active(), "breathing_prompt") << "no prompt was open, so the snoozed one is marked open";
}

// A snooze does not fire through a pause the user chose later, nor through a call: it is dropped,
// the mark it kept is released and its loop plans a full delay again.
TEST(Snooze, ASnoozeThatElapsesWhilePausedIsDroppedAndItsLoopPlansAnew) {
  const struct {
    const char* name;
    std::function<void(Engine&)> hold_back;
  } cases[] = {
      {"a timed pause", [](Engine& e) { e.scheduler().timed_pause(1800); }},
      {"auto-pause", [](Engine& e) { e.scheduler().set_auto_paused(true, "camera"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EngineOptions options;
    options.settings.micro_reminders.enabled = false;
    // A fresh engine for each case puts the clock back to 0, so both cases share one list of
    // expected lines. Its loops run, unlike those of the fixture.
    Engine e(options);
    ASSERT_TRUE(e.start().has_value());
    e.run_until(100s);
    (void)e.claim(AppWindow::BreathingPrompt);  // its preamble was answered with a snooze
    // Ends at 160 s. Holding back starts at 120 s, and the timed pause lasts until 1920 s, so the
    // snooze elapses well inside it.
    e.scheduler().snooze(AppWindow::BreathingPrompt, 60);
    e.run_until(120s);
    c.hold_back(e);
    e.run_until(200s);
    EXPECT_THAT(e.lines("tolvi_lib::scheduler", "breathing_prompt"),
                ElementsAre("0 scheduler breathing_prompt: next fire in 2700s (mode=Fixed { minutes: 45 })",
                            "100 scheduler breathing_prompt: snoozed for 60s",
                            "100 scheduler breathing_prompt: restarted by settings change",
                            "100 scheduler breathing_prompt: next fire in 2700s (mode=Fixed { minutes: 45 })",
                            "160 scheduler breathing_prompt: snooze elapsed while reminders are paused, not firing",
                            "160 scheduler breathing_prompt: restarted by settings change",
                            "160 scheduler breathing_prompt: next fire in 2700s (mode=Fixed { minutes: 45 })"));
    EXPECT_THAT(e.ops(), IsEmpty()) << "nothing is shown";
    EXPECT_EQ(e.open_prompt(), std::nullopt);
  }
}

// The snooze elapses while the micro breath holds the open mark. The mark must stay there, or
// closing the micro breath would no longer match what is recorded as open.
TEST_F(SnoozeAndPause, ASnoozeLeavesAnotherOpenPromptMarked) {
  (void)e.claim(AppWindow::MicroBreath);
  snooze(60);
  e.run_until(60s);
  EXPECT_EQ(e.lines("tolvi_lib::scheduler", "snooze elapsed").size(), 1u);
  EXPECT_EQ(active(), "micro_breath_reminders");
}

TEST_F(SnoozeAndPause, ASnoozeOfAMissingEntryFiresNothing) {
  snooze(5, AppWindow::Settings);  // a window without an entry
  e.run_until(10s);
  EXPECT_THAT(snooze_lines(), ElementsAre("0 scheduler settings: snoozed for 5s",
                                          "5 scheduler settings: entry removed during snooze, not firing"));
}

struct SnoozeWithLoops : SnoozeAndPause {
  SnoozeWithLoops() : SnoozeAndPause(options(true)) {}
};

TEST_F(SnoozeWithLoops, ASnoozeRestartsItsLoopAndItsOpenPromptHoldsTheOtherEntryBack) {
  e.run_until(900s);
  // Frees the mark taken by the micro breath at 900 s. The snooze can then take it at 1060 s, and
  // the micro loop finds it taken at its next turn, 1800 s.
  e.close_prompt(AppWindow::MicroBreath);
  e.run_until(1000s);
  snooze(60);
  e.run_until(1800s);
  // The restart at 1000 s moves the loop's next turn from 2700 s to 3700 s, so the snooze is not
  // followed by an early second prompt.
  EXPECT_THAT(e.lines("tolvi_lib::scheduler", "scheduler breathing_prompt: restarted|next fire in 2700s"),
              ElementsAre("0 scheduler breathing_prompt: next fire in 2700s (mode=Fixed { minutes: 45 })",
                          "1000 scheduler breathing_prompt: restarted by settings change",
                          "1000 scheduler breathing_prompt: next fire in 2700s (mode=Fixed { minutes: 45 })"));
  EXPECT_THAT(e.lines("tolvi_lib::scheduler", "micro_breath_reminders: skipping"),
              ElementsAre("1800 scheduler micro_breath_reminders: skipping fire enabled=true paused=false "
                          "auto_paused=false within_active_hours=true local_hour=8 active_hours=None "
                          "active=Some(\"breathing_prompt\")"));
}

TEST_F(SnoozeWithLoops, ALongerTimedPauseReplacesTheShorterAndRemindersResumeWhenItEnds) {
  pause(1800);
  e.run_until(600s);
  // The new end is 600 + 3600 = 4200 s; the old one was 1800 s. Replacing reports another pause
  // and no resume in between, so the indicator never flickers.
  pause(3600);
  e.run_until(4199s);
  EXPECT_TRUE(paused());
  e.run_until(4500s);
  // The micro breath fires at 4500 s and would hold the breathing prompt back at 5400 s if it
  // stayed open.
  e.close_prompt(AppWindow::MicroBreath);  // the first micro breath after the pause
  e.run_until(5400s);
  EXPECT_THAT(pause_lines(), ElementsAre("0 reminders paused for 1800s", "600 reminders paused for 3600s",
                                         "600 timed pause cancelled", "4200 timed pause elapsed, reminders resumed"));
  EXPECT_THAT(indicator->shown, ElementsAre("0 paused", "600 paused", "4200 resumed"));
  EXPECT_FALSE(paused());
  EXPECT_THAT(e.lines("tolvi_lib::scheduler", "breathing_prompt: skipping|firing scheduler breathing_prompt"),
              ElementsAre("2700 scheduler breathing_prompt: skipping fire enabled=true paused=true auto_paused=false "
                          "within_active_hours=true local_hour=8 active_hours=None active=None",
                          "5400 firing scheduler breathing_prompt notification=Some(BreathingPrompt)"));
}

TEST_F(SnoozeAndPause, ATimedPauseAfterAManualOneEndsThePause) {
  e.scheduler().toggle_pause();
  indicator->shown.clear();  // the manual pause is not what this test follows
  pause(1800);
  // The end of the timed pause lifts the manual pause as well, although that one had no end of its
  // own.
  e.run_until(1800s);
  EXPECT_FALSE(paused());
  EXPECT_THAT(indicator->shown, ElementsAre("0 paused", "1800 resumed"));
}

TEST_F(SnoozeAndPause, ASnoozeStoredAsTheOlderTimerEndsIsTheOneThatFires) {
  snooze(60);
  request_as_timer_ends(60s, [&] { e.scheduler().snooze(AppWindow::BreathingPrompt, 60); });
  // The older snooze had already been woken at 60 s, yet it finds itself replaced and opens
  // nothing.
  EXPECT_EQ(active(), std::nullopt);

  e.run_until(90s);
  // Cancels the snooze due at 120 s and sets one for 90 + 60 = 150 s. This works only if the older
  // task, on its way out, left the newer handle in place.
  snooze(60);  // the newer snooze can still be cancelled
  e.run_until(300s);
  EXPECT_THAT(
      snooze_lines(),
      ElementsAre("0 scheduler breathing_prompt: snoozed for 60s", "60 scheduler breathing_prompt: snoozed for 60s",
                  "60 scheduler breathing_prompt: snooze cancelled", "90 scheduler breathing_prompt: snoozed for 60s",
                  "90 scheduler breathing_prompt: snooze cancelled",
                  "150 scheduler breathing_prompt: snooze elapsed, firing",
                  "150 firing scheduler breathing_prompt notification=Some(BreathingPrompt)"));
}

TEST_F(SnoozeAndPause, ATimedPauseStoredAsTheOlderTimerEndsKeepsRemindersPaused) {
  pause(1800);
  // Stored before the ended pause has run, so that task must not resume reminders. The new pause
  // would last until 1800 + 3600 = 5400 s.
  request_as_timer_ends(1800s, [&] { e.scheduler().timed_pause(3600); });
  EXPECT_TRUE(paused());

  e.run_until(2000s);
  e.scheduler().toggle_pause();  // the manual resume takes the running pause's handle
  // Passes 5400 s, to show that the cancelled pause neither logs an end nor reports a second
  // resume.
  e.run_until(6000s);
  EXPECT_THAT(pause_lines(), ElementsAre("0 reminders paused for 1800s", "1800 reminders paused for 3600s",
                                         "1800 timed pause cancelled", "2000 timed pause cancelled"));
  EXPECT_THAT(indicator->shown, ElementsAre("0 paused", "1800 paused", "2000 resumed"));
  EXPECT_FALSE(paused()) << "whoever took the handle decides";
}

}  // namespace
}  // namespace tolvi::scheduler
