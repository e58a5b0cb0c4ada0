// Reminders that fall due together, or one inside the other: the breathing prompt comes first and
// is never lost to a micro breath; the micro breath gives way.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/engine.hpp"

namespace tolvi::scheduler {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using testing::Engine;
using testing::EngineOptions;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// In hours, so that it can be added to seconds and handed to `run_until`.
constexpr auto day = 24h;

// The loops as start-up spawns them, but `second` a moment after `first`: on the program's threads
// either may plan first, a few microseconds apart.
void start_loops(Engine& e, AppWindow first, AppWindow second, rt::Duration apart) {
  // Both loops get the same shared settings, so a change made during a test reaches both.
  const auto settings = e.h.app().state().get_shared<Mutex<settings::Settings>>();
  e.h.runtime().spawn(scheduler_entry_loop(e.scheduler_, first, settings));
  // Lets the first loop plan before the second exists. The engine's time counts from its start, so
  // running until `apart` is also the gap between the two.
  e.run_until(apart);
  e.h.runtime().spawn(scheduler_entry_loop(e.scheduler_, second, settings));
  e.settle();
}

// Keeps the engine from starting the loops itself, so that the test decides which goes first and
// how far apart.
EngineOptions loops_started_by_the_test() {
  EngineOptions options;
  options.start_loops = false;
  return options;
}

// A day holds 32 breathing prompts at 45 minutes and 96 micro breaths at 15. The 32 that coincide
// are skipped, which leaves 64. The counts must be the same whichever loop plans first.
TEST(RemindersDueTogether, ADayOnTheDefaultsBringsEveryBreathingPromptTheIntervalPromises) {
  const struct {
    const char* name;
    AppWindow first;
    AppWindow second;
  } cases[] = {
      {"the breathing prompt's loop plans first", AppWindow::BreathingPrompt, AppWindow::MicroBreath},
      {"the micro breath's loop plans first", AppWindow::MicroBreath, AppWindow::BreathingPrompt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Engine e(loops_started_by_the_test());
    ASSERT_TRUE(e.start().has_value());
    e.script_prompt_pages(2min, 1min);
    start_loops(e, c.first, c.second, 1ms);
    // The extra second takes in the reminders due at the very end of the day, as the later loop
    // runs a millisecond behind.
    e.run_until(day + 1s);

    // Every 45 minutes; each third micro breath falls due with it and gives way.
    EXPECT_EQ(e.lines("tolvi_lib::scheduler", "firing scheduler breathing_prompt").size(), 32u);
    EXPECT_THAT(e.lines("tolvi_lib::scheduler", "breathing_prompt: skipping|breathing_prompt: waiting"), IsEmpty());
    EXPECT_EQ(e.lines("tolvi_lib::scheduler", "firing scheduler micro_breath_reminders").size(), 64u);
    const auto skipped = e.lines("tolvi_lib::scheduler", "micro_breath_reminders: skipping");
    ASSERT_EQ(skipped.size(), 32u);
    // Each skip has to be owed to the breathing prompt and not to a pause or another gate.
    for (const auto& line : skipped) EXPECT_TRUE(line.ends_with("active=Some(\"breathing_prompt\")")) << line;
    EXPECT_THAT(e.events(triggered_event).at(2), HasSubstr("{\"Triggered\":\"BreathingPrompt\"}"))
        << "the breathing prompt first, after its preamble";
  }
}

TEST(RemindersDueTogether, ADayOfRandomIntervalsLosesNoBreathingPromptToAMicroBreath) {
  std::size_t waited = 0;
  // Where the breathing prompt's loop starts decides, with the clock's sub-second part then, its
  // delays and so where its reminders fall among the micro breaths.
  for (const auto start : {20370ms, 95500ms, 333333ms, 512800ms, 777100ms}) {
    SCOPED_TRACE(start.count());
    auto options = loops_started_by_the_test();
    // Random intervals move the breathing prompt against the micro breaths, so it can fall due
    // while one is open.
    options.settings.scheduler.interval = settings::Random{20, 60};
    Engine e(options);
    ASSERT_TRUE(e.start().has_value());
    e.script_prompt_pages(150s, 47300ms);
    start_loops(e, AppWindow::MicroBreath, AppWindow::BreathingPrompt, start);
    e.run_until(day);

    const auto checks = e.lines("tolvi_lib::scheduler",
                                "firing scheduler breathing|breathing_prompt: waiting|"
                                "breathing_prompt: skipping");
    EXPECT_GE(checks.size(), 23u) << "about one an hour";
    // The lines are in order of time, so whatever follows a wait is how that wait ended.
    for (std::size_t i = 0; i < checks.size(); ++i) {
      EXPECT_EQ(checks[i].find("skipping"), std::string::npos) << checks[i];
      if (checks[i].find("waiting for micro_breath_reminders to close") == std::string::npos) continue;
      ++waited;
      // A wait as the very last line would have no outcome to check, and the next index would be
      // out of range.
      ASSERT_LT(i + 1, checks.size());
      EXPECT_NE(checks[i + 1].find("firing scheduler breathing_prompt"), std::string::npos)
          << "fires when the micro breath closes: " << checks[i + 1];
    }
  }
  // Without this the test could pass on days in which no prompt ever had to wait.
  EXPECT_GE(waited, 3u) << "the days hold breathing prompts that fell due inside a micro breath";
}

// The lines of the breathing prompt's entry from `from` seconds on.
std::vector<std::string> breathing_lines_from(const Engine& e, int from) {
  std::vector<std::string> out;
  // Each line starts with its time in seconds, and stod stops at the space after it: "2790.122
  // scheduler" gives 2790.122. The pattern also matches the "firing scheduler" lines.
  for (const auto& line : e.lines("tolvi_lib::scheduler", "scheduler breathing_prompt"))
    if (std::stod(line) >= from) out.push_back(line);
  return out;
}

// The micro breath opens at 2700 s and closes at 2760 s. The breathing prompt's loop started 10 s
// later, so it falls due at 2710 s and waits. Each case changes something at 2720 s. Pauses,
// onboarding and another prompt are noticed when the wait ends at 2760 s, and the next interval
// counts from there; saved settings end the wait at once.
TEST(RemindersDueTogether, ABreathingPromptWaitingForAMicroBreathChecksEveryGateAgainWhenItCloses) {
  const struct {
    const char* name;
    std::function<void(Engine&)> meanwhile;
    std::vector<std::string> expected;
  } cases[] = {
      {"nothing else",
       {},
       {"2760 firing scheduler breathing_prompt notification=Some(BreathingPrompt)",
        "2760 scheduler breathing_prompt: next fire in 2700s (mode=Fixed { minutes: 45 })",
        "2790.122 scheduler breathing_prompt: notification action=Finished"}},
      {"paused",
       [](Engine& e) { e.scheduler().toggle_pause(); },
       {"2760 scheduler breathing_prompt: skipping fire enabled=true paused=true auto_paused=false "
        "within_active_hours=true local_hour=8 active_hours=None active=None",
        "2760 scheduler breathing_prompt: next fire in 2700s (mode=Fixed { minutes: 45 })"}},
      {"auto-paused",
       [](Engine& e) { e.scheduler().set_auto_paused(true, "camera"); },
       {"2760 scheduler breathing_prompt: skipping fire enabled=true paused=false auto_paused=true "
        "within_active_hours=true local_hour=8 active_hours=None active=None",
        "2760 scheduler breathing_prompt: next fire in 2700s (mode=Fixed { minutes: 45 })"}},
      {"onboarding started over",
       [](Engine& e) { e.h.app().state().get<Mutex<settings::Settings>>().lock()->completed_onboarding = false; },
       {"2760 scheduler breathing_prompt: skipping fire, onboarding not completed",
        "2760 scheduler breathing_prompt: next fire in 2700s (mode=Fixed { minutes: 45 })"}},
      {"a link's prompt opened",
       [](Engine& e) { (void)e.scheduler().try_claim_prompt(Asker::link, AppWindow::BreathingPrompt); },
       {"2760 scheduler breathing_prompt: skipping fire enabled=true paused=false auto_paused=false "
        "within_active_hours=true local_hour=8 active_hours=None active=Some(\"breathing_prompt\")",
        "2760 scheduler breathing_prompt: next fire in 2700s (mode=Fixed { minutes: 45 })"}},
      {"the settings were saved",
       [](Engine& e) { e.scheduler().restart_loops(); },
       {"2720 scheduler breathing_prompt: restarted by settings change",
        "2720 scheduler breathing_prompt: next fire in 2700s (mode=Fixed { minutes: 45 })"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Engine e(loops_started_by_the_test());
    ASSERT_TRUE(e.start().has_value());
    e.script_prompt_pages(2min, 1min);
    start_loops(e, AppWindow::MicroBreath, AppWindow::BreathingPrompt, 10s);
    e.run_until(2710s);
    EXPECT_THAT(breathing_lines_from(e, 2700),
                ElementsAre("2710 scheduler breathing_prompt: waiting for micro_breath_reminders to close"));
    e.run_until(2720s);
    // The first case has an empty function, and calling one would throw.
    if (c.meanwhile) c.meanwhile(e);
    e.run_until(2800s);
    // Starts just after the line about waiting, which was checked above.
    auto lines = breathing_lines_from(e, 2711);
    EXPECT_EQ(lines, c.expected);
  }
}

// The loops are half a second apart, so at 2700 s the micro breath gives way to a prompt due at
// 2700.5 s, and the place is marked as taken before that prompt opens. If the loop then plans
// anew, the mark has no prompt to wait for and must go.
TEST(RemindersDueTogether, AMarkHeldForABreathingPromptWhoseLoopPlansAnewIsGivenBack) {
  Engine e(loops_started_by_the_test());
  ASSERT_TRUE(e.start().has_value());
  e.script_prompt_pages(2min, 1min);
  start_loops(e, AppWindow::MicroBreath, AppWindow::BreathingPrompt, 500ms);
  e.run_until(2700s);
  EXPECT_THAT(e.lines("tolvi_lib::scheduler", "micro_breath_reminders: skipping"),
              ElementsAre("2700 scheduler micro_breath_reminders: skipping fire enabled=true paused=false "
                          "auto_paused=false within_active_hours=true local_hour=8 active_hours=None "
                          "active=Some(\"breathing_prompt\")"));
  EXPECT_EQ(e.open_prompt(), "breathing_prompt") << "held for the breathing prompt due in half a second";

  e.scheduler().plan(AppWindow::BreathingPrompt)->restart->notify_one();  // a snooze or a save
  // Still before 2700.5 s, so it is the new plan that clears the mark and not the prompt's own
  // time passing.
  e.run_until(2700s + 200ms);
  EXPECT_EQ(e.open_prompt(), std::nullopt);
  e.run_until(2760s);
  // The old due time has passed without a prompt, since the new interval counts from the restart.
  EXPECT_THAT(e.lines("tolvi_lib::scheduler", "firing scheduler breathing"), IsEmpty());
  // A claim from elsewhere succeeds, which it could not if the mark were still held.
  EXPECT_EQ(e.scheduler().try_claim_prompt(Asker::manual, AppWindow::BreathingPrompt).outcome, Claim::granted);
}

}  // namespace
}  // namespace tolvi::scheduler
