/*
 * Checks when reminders fall due, what holds them back, and how their loops react to changed
 * settings, on an engine whose clock moves only as far as a test runs it. The first tests call the
 * delay, local hour and settings functions directly; the others start the loops and read the log,
 * events and window operations, each stamped with seconds since the start. A loop plans a delay,
 * waits, then fires or logs why it skipped, and plans again either way. The loops share one mark
 * for the open prompt, so a test has to close a prompt before the next reminder can fire.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include "tests/support/engine.hpp"

namespace tolvi::scheduler {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using testing::Engine;
using testing::EngineOptions;
using ::testing::IsEmpty;

// The cap expected for intervals too large to wait for: 100 years of 365 days, or 3,153,600,000
// seconds.
constexpr std::uint64_t longest_wait_seconds = 100ull * 365 * 24 * 3600;

// Starts from onboarded settings because a loop checks onboarding too; without it that gate would
// hide the effect of the change under test.
settings::Settings with(const std::function<void(settings::Settings&)>& change) {
  auto s = testing::onboarded();
  change(s);
  return s;
}

// The breathing prompt alone: no micro breath marks a prompt open.
EngineOptions prompt_only() {
  // With the micro breath off, a breathing prompt is held back only by its own gates or by an
  // earlier breathing prompt that is still open.
  EngineOptions options;
  options.settings.micro_reminders.enabled = false;
  return options;
}

// A random delay is the lower bound in seconds plus the subsecond value modulo the span. For 20 to
// 60 minutes the span is 2400 s: a value of 2399 gives 1200 + 2399 = 3599, so the upper bound
// itself is not reached. Equal or reversed bounds leave no span and give the lower bound. A lower
// bound of 0 is first raised to 60 s, which shrinks a 10-minute span to 540 s: 600 % 540 = 60, so
// the wait is 120 s.
TEST(DelaySeconds, FollowsTheIntervalWithAOneMinuteFloorAndNoOverflow) {
  // Turning this many minutes into seconds would overflow 64 bits, so the cap has to take effect
  // without a wrapped product.
  constexpr auto huge = std::numeric_limits<std::uint64_t>::max();
  const struct {
    const char* name;
    settings::IntervalMode interval;
    std::uint64_t subsecond;
    std::uint64_t expected;
  } cases[] = {
      {"fixed", settings::Fixed{45}, 999'999'999, 2700},
      {"fixed zero is a minute", settings::Fixed{0}, 0, 60},
      {"fixed beyond any timer", settings::Fixed{huge}, 0, longest_wait_seconds},
      {"random adds the remainder", settings::Random{20, 60}, 123'456'789, 1200 + 123'456'789 % 2400},
      {"random at the top of its span", settings::Random{20, 60}, 2399, 3599},
      {"random equal bounds", settings::Random{20, 20}, 999'999'900, 1200},
      {"random reversed bounds", settings::Random{30, 10}, 999'999'900, 1800},
      {"random zero bounds are a minute", settings::Random{0, 0}, 5, 60},
      {"random zero lower bound", settings::Random{0, 10}, 600, 60 + 600 % 540},
      {"random beyond any timer", settings::Random{huge, huge}, 7, longest_wait_seconds},
      {"random lower bound near the limit", settings::Random{longest_wait_seconds / 60, huge}, 7, longest_wait_seconds},
  };
  for (const auto& c : cases) EXPECT_EQ(delay_seconds(c.interval, c.subsecond), c.expected) << c.name;
}

// The offset has to be looked up for the instant asked about, not once for the zone: Berlin is one
// hour ahead of UTC just before the change and two hours ahead from 01:00 UTC on, so local hour 2
// does not occur that day.
TEST(LocalHour, IsTheHourInTheZoneWithTheOffsetOfTheInstant) {
  using namespace std::chrono;
  const auto berlin = time::Zone::named("Europe/Berlin");
  // Kolkata is 5 h 30 min ahead of UTC, so its hour turns at half past: 18:29 UTC is 23:59 there,
  // and 18:30 UTC is midnight, hour 0. Adding whole hours only would miss this.
  const auto kolkata = time::Zone::named("Asia/Kolkata");
  ASSERT_TRUE(berlin.has_value() && kolkata.has_value());
  const sys_days spring_forward = 2024y / March / 31;  // 02:00 became 03:00 in Berlin, at 01:00 UTC
  const struct {
    const char* name;
    time::Zone zone;
    rt::SystemTime at;
    std::uint32_t hour;
  } cases[] = {
      {"UTC", time::Zone{}, spring_forward + 23h + 59min + 59s, 23},
      {"Berlin in winter", *berlin, sys_days(2024y / January / 15) + 23h + 30min, 0},
      {"Berlin before the change", *berlin, spring_forward + 59min + 59s + 999ms, 1},
      {"Berlin after the change", *berlin, spring_forward + 1h, 3},
      {"half-hour offset", *kolkata, spring_forward + 18h + 29min, 23},
      {"half-hour offset past midnight", *kolkata, spring_forward + 18h + 30min, 0},
  };
  // The zone is pinned so that the result does not depend on the machine running the test.
  for (const auto& c : cases) EXPECT_EQ(local_hour_in(time::LocalZone::pinned(c.zone))(c.at), c.hour) << c.name;
}

TEST(ApplySettings, CopiesIntervalsHoursAndTheMicroSwitchButKeepsThePreamble) {
  // Set up before the scheduler is used, so that the line logged by apply_settings is captured.
  log::Capture log;
  auto runtime = rt::Runtime::manual();
  auto scheduler = Scheduler::create(local_hour_in(time::LocalZone::pinned({})), *runtime, {});
  // Taken before the change, to show below that the entry still holds the very same restart
  // handle, the one a waiting loop would be listening on.
  const auto original_restart = scheduler->plan(AppWindow::BreathingPrompt)->restart;
  scheduler->apply_settings(with([](settings::Settings& s) {
    s.scheduler.interval = settings::Random{10, 30};
    s.scheduler.active_hours = settings::ActiveHours{9, 18};
    // The 5 here differs on purpose from the entry's own 30, so that copying it over would show.
    s.scheduler.notification = settings::Notification{settings::NotificationType::BreathingPrompt, 5};
    s.micro_reminders.enabled = false;
    s.micro_reminders.interval_minutes = 7;
  }));

  const auto prompt = *scheduler->entry(AppWindow::BreathingPrompt);
  EXPECT_EQ(prompt.interval, settings::IntervalMode(settings::Random{10, 30}));
  EXPECT_EQ(prompt.active_hours, (settings::ActiveHours{9, 18}));
  // The entry's preamble stays at 30 seconds although the settings say 5.
  EXPECT_EQ(prompt.notification, (settings::Notification{settings::NotificationType::BreathingPrompt, 30}));
  EXPECT_TRUE(prompt.enabled);
  const auto restart = scheduler->plan(AppWindow::BreathingPrompt)->restart;
  EXPECT_EQ(restart, original_restart) << "nothing is woken or replaced";
  // Applying settings leaves no wake behind. Waking the loops is a separate call, restart_loops.
  EXPECT_FALSE(restart->has_permit());

  const auto micro = *scheduler->entry(AppWindow::MicroBreath);
  // The micro breath has no random mode here: its plain number of minutes becomes a fixed
  // interval, while the active hours are the ones shared with the breathing prompt.
  EXPECT_EQ(micro.interval, settings::IntervalMode(settings::Fixed{7}));
  EXPECT_EQ(micro.active_hours, (settings::ActiveHours{9, 18}));
  EXPECT_FALSE(micro.notification.has_value());
  EXPECT_FALSE(micro.enabled);

  EXPECT_THAT(log.texts("tolvi_lib::scheduler"),
              ElementsAre("scheduler settings applied: interval=Random { min_minutes: 10, max_minutes: 30 } "
                          "active_hours=9-18 micro(enabled=false interval=7m) auto_pause=true fullscreen=true "
                          "launch_at_login=true completed_onboarding=true shortcuts=0"));
}

// Intervals of 15 and 45 minutes meet at 2700 s and again at 5400 s. At both instants the
// breathing prompt claims the mark first, and the micro breath finds it taken and skips.
TEST(Loops, DefaultSettingsFireEachEntryOnItsIntervalAndTheOpenPromptHoldsTheOtherBack) {
  Engine e;
  ASSERT_TRUE(e.start().has_value());
  EXPECT_THAT(e.lines("tolvi_lib::scheduler", "next fire"),
              ElementsAre("0 scheduler breathing_prompt: next fire in 2700s (mode=Fixed { minutes: 45 })",
                          "0 scheduler micro_breath_reminders: next fire in 900s (mode=Fixed { minutes: 15 })"));

  // The micro breath fires at 900 s and is closed in the same instant. Left open, it would hold
  // back the check at 1800 s.
  e.run_until(900s);
  e.close_prompt(AppWindow::MicroBreath);
  e.run_until(1800s);
  e.close_prompt(AppWindow::MicroBreath);
  e.run_until(2700s + 40s);  // the breathing prompt's preamble runs out; its window stays open
  // The prompt is closed only after this instant has run, so the micro breath due at 3600 s is
  // still skipped; the one at 4500 s is the first to fire again.
  e.run_until(3600s);
  e.close_prompt(AppWindow::BreathingPrompt);
  e.run_until(4500s);
  e.close_prompt(AppWindow::MicroBreath);
  e.run_until(5400s);

  // The local hour in the skip lines follows the virtual clock from 08:00: 2700 s is 08:45, hour
  // 8, and 3600 s is 09:00, hour 9.
  EXPECT_THAT(e.lines("tolvi_lib::scheduler", "firing|skipping"),
              ElementsAre("900 firing scheduler micro_breath_reminders notification=None",
                          "1800 firing scheduler micro_breath_reminders notification=None",
                          "2700 firing scheduler breathing_prompt notification=Some(BreathingPrompt)",
                          "2700 scheduler micro_breath_reminders: skipping fire enabled=true paused=false "
                          "auto_paused=false within_active_hours=true local_hour=8 active_hours=None "
                          "active=Some(\"breathing_prompt\")",
                          "3600 scheduler micro_breath_reminders: skipping fire enabled=true paused=false "
                          "auto_paused=false within_active_hours=true local_hour=9 active_hours=None "
                          "active=Some(\"breathing_prompt\")",
                          "4500 firing scheduler micro_breath_reminders notification=None",
                          "5400 firing scheduler breathing_prompt notification=Some(BreathingPrompt)",
                          "5400 scheduler micro_breath_reminders: skipping fire enabled=true paused=false "
                          "auto_paused=false within_active_hours=true local_hour=9 active_hours=None "
                          "active=Some(\"breathing_prompt\")"));
  // The breathing prompt's event comes after its preamble: 2700 s, 0.122 s until the card is
  // announced, then 30 s. The firing at 5400 s has no event yet, as the run ends before its
  // countdown does.
  EXPECT_THAT(e.events(triggered_event), ElementsAre("900 scheduler_triggered {\"Triggered\":\"MicroBreath\"}",
                                                     "1800 scheduler_triggered {\"Triggered\":\"MicroBreath\"}",
                                                     "2730.122 scheduler_triggered {\"Triggered\":\"BreathingPrompt\"}",
                                                     "4500 scheduler_triggered {\"Triggered\":\"MicroBreath\"}"));
  EXPECT_THAT(e.ops("micro_breath_reminders"),
              ElementsAre("900 show", "900 hide", "1800 show", "1800 hide", "4500 show", "4500 hide"));
}

TEST(Loops, ARandomIntervalWaitsItsLowerBoundPlusTheClocksSubsecondRemainder) {
  auto options = prompt_only();
  options.settings.scheduler.interval = settings::Random{20, 60};
  // The subsecond part of the start time is the only source of variation in the delay, so fixing
  // it makes the random interval predictable.
  options.wall_clock_start = testing::monday_8am + 123'456'789ns;
  Engine e(options);
  ASSERT_TRUE(e.start().has_value());
  // Two delays of 1200 + 789 = 1989 s each.
  e.run_until(1989s + 1989s);

  // 123456789 mod 2400 = 789; whole-second delays keep the remainder for the next plan.
  EXPECT_THAT(
      e.lines("tolvi_lib::scheduler", "breathing_prompt: next fire"),
      ElementsAre(
          "0 scheduler breathing_prompt: next fire in 1989s (mode=Random { min_minutes: 20, max_minutes: 60 })",
          "1989 scheduler breathing_prompt: next fire in 1989s (mode=Random { min_minutes: 20, max_minutes: 60 })",
          "3978 scheduler breathing_prompt: next fire in 1989s (mode=Random { min_minutes: 20, max_minutes: 60 })"));
  // The prompt fired at 1989 s is never closed, so the check at 3978 s plans a new delay but does
  // not fire.
  EXPECT_THAT(e.lines("tolvi_lib::scheduler", "firing scheduler breathing"),
              ElementsAre("1989 firing scheduler breathing_prompt notification=Some(BreathingPrompt)"));
}

// Onboarding has a line of its own without the other flags. The remaining gates share one line
// that reports all their values, so several shut gates show up together.
TEST(Loops, EachGateSkipsWithItsLineAndNothingFires) {
  const struct {
    const char* name;
    settings::Settings settings;
    std::function<void(Scheduler&)> flags;
    std::vector<std::string> expected;
  } cases[] = {
      {"onboarding not completed",
       settings::Settings{},
       {},
       {"900 scheduler micro_breath_reminders: skipping fire, onboarding not completed"}},
      {"micro breath disabled",
       with([](settings::Settings& s) { s.micro_reminders.enabled = false; }),
       {},
       {"900 scheduler micro_breath_reminders: skipping fire enabled=false paused=false auto_paused=false "
        "within_active_hours=true local_hour=8 active_hours=None active=None"}},
      {"paused",
       testing::onboarded(),
       [](Scheduler& s) { s.toggle_pause(); },
       {"900 scheduler micro_breath_reminders: skipping fire enabled=true paused=true auto_paused=false "
        "within_active_hours=true local_hour=8 active_hours=None active=None"}},
      {"auto-paused",
       testing::onboarded(),
       [](Scheduler& s) { s.set_auto_paused(true, std::nullopt); },
       {"900 scheduler micro_breath_reminders: skipping fire enabled=true paused=false auto_paused=true "
        "within_active_hours=true local_hour=8 active_hours=None active=None"}},
      {"outside the active hours",
       with([](settings::Settings& s) {
         // The first check falls at 08:15, before the start hour 9.
         s.scheduler.active_hours = settings::ActiveHours{9, 18};
       }),
       {},
       {"900 scheduler micro_breath_reminders: skipping fire enabled=true paused=false auto_paused=false "
        "within_active_hours=false local_hour=8 active_hours=Some(ActiveHours { start: 9, end: 18 }) active=None"}},
      {"every gate shut at once",
       with([](settings::Settings& s) {
         s.micro_reminders.enabled = false;
         // A start after the end does not wrap past midnight, so no hour lies within it.
         s.scheduler.active_hours = settings::ActiveHours{22, 6};
       }),
       [](Scheduler& s) {
         s.toggle_pause();
         s.set_auto_paused(true, std::nullopt);
         // Takes the open-prompt mark as a manual request would, which makes the other entry's
         // prompt appear as active in the skip line.
         s.try_claim_prompt(Asker::manual, AppWindow::BreathingPrompt);
       },
       {"900 scheduler micro_breath_reminders: skipping fire enabled=false paused=true auto_paused=true "
        "within_active_hours=false local_hour=8 active_hours=Some(ActiveHours { start: 22, end: 6 }) "
        "active=Some(\"breathing_prompt\")"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EngineOptions options;
    options.settings = c.settings;
    Engine e(options);
    ASSERT_TRUE(e.start().has_value());
    // The loops are already waiting when the flags change. The skip at 900 s shows that the gates
    // are read when the delay runs out, not when it is planned.
    if (c.flags) c.flags(e.scheduler());
    e.run_until(900s);
    EXPECT_EQ(e.lines("tolvi_lib::scheduler", "micro_breath_reminders: skipping"), c.expected);
    e.run_until(1800s);
    // A skip does not shorten the next wait: the second line comes only after another 900 s.
    EXPECT_EQ(e.lines("tolvi_lib::scheduler", "micro_breath_reminders: skipping").size(), 2u)
        << "checked again a full delay later";
    EXPECT_THAT(e.lines("tolvi_lib::scheduler", "firing"), IsEmpty());
    EXPECT_THAT(e.ops("micro_breath_reminders"), IsEmpty());
  }
}

// The start hour counts and the end hour does not: 9 to 18 fires from 9 up to 17. Equal bounds
// give an empty range, and 0 to 24 covers the whole day.
TEST(Loops, ActiveHoursAreWholeLocalHoursWithoutWrapPastMidnight) {
  // Hourly checks from 08:00: at 09:00, 10:00, … 23:00 and on past midnight.
  const struct {
    settings::ActiveHours hours;
    std::vector<std::uint32_t> firing_hours;
  } cases[] = {
      {{9, 18}, {9, 10, 11, 12, 13, 14, 15, 16, 17}},
      {{22, 6}, {}},
      {{9, 9}, {}},
      {{0, 24}, {9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 0, 1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hours.fmt_debug());
    auto options = prompt_only();
    options.settings.scheduler.interval = settings::Fixed{60};
    options.settings.scheduler.active_hours = c.hours;
    Engine e(options);
    ASSERT_TRUE(e.start().has_value());
    std::vector<std::uint32_t> fired;
    for (std::uint32_t step = 1; step <= 24; ++step) {
      e.run_until(std::chrono::hours(step));
      // The mark is taken as soon as the reminder fires, before its countdown ends, so a prompt
      // open right at the hour means this check fired.
      if (e.open_prompt().has_value()) {
        // The engine starts at 08:00, so step 1 is hour 9 and step 16 is (8 + 16) % 24 = 0.
        fired.push_back((8 + step) % 24);
        // Releases the mark; otherwise the check an hour later would be skipped whatever the
        // active hours say.
        e.close_prompt(AppWindow::BreathingPrompt);
      }
    }
    EXPECT_EQ(fired, c.firing_hours);
  }
}

// The old deadline of 2700 s is dropped and not resumed: a wake at 1000 s moves the firing to 1000
// + 2700 = 3700 s.
TEST(Loops, AWakeMidWaitRestartsWithAFullNewDelay) {
  Engine e(prompt_only());
  ASSERT_TRUE(e.start().has_value());
  e.run_until(1000s);
  e.scheduler().restart_loops();
  // One second before the new deadline, and well past the old one, nothing may have fired.
  e.run_until(3699s);
  EXPECT_THAT(e.lines("tolvi_lib::scheduler", "firing scheduler breathing"), IsEmpty());
  e.run_until(3700s);
  EXPECT_THAT(e.lines("tolvi_lib::scheduler", "scheduler breathing_prompt"),
              ElementsAre("0 scheduler breathing_prompt: next fire in 2700s (mode=Fixed { minutes: 45 })",
                          "1000 scheduler breathing_prompt: restarted by settings change",
                          "1000 scheduler breathing_prompt: next fire in 2700s (mode=Fixed { minutes: 45 })",
                          "3700 firing scheduler breathing_prompt notification=Some(BreathingPrompt)",
                          "3700 scheduler breathing_prompt: next fire in 2700s (mode=Fixed { minutes: 45 })"));
}

// A wake sent while no loop is waiting is not lost, and repeated wakes do not pile up. The loop
// plans, finds the single permit at once, plans again and then waits the full delay, so three
// wakes leave one restart line.
TEST(Loops, WakesWhileNotWaitingAreKeptAsOnePermit) {
  auto options = prompt_only();
  options.start_loops = false;
  Engine e(options);
  ASSERT_TRUE(e.start().has_value());
  for (int i = 0; i < 3; ++i) e.scheduler().restart_loops();
  e.run_until(10s);
  // Started by hand only now, after the wakes, with the settings the app itself holds, as the
  // engine was told not to start the loops.
  start_scheduler_loops(e.scheduler_, e.h.app().state().get_shared<Mutex<settings::Settings>>());
  e.run_until(10s + 2700s);
  EXPECT_THAT(e.lines("tolvi_lib::scheduler", "scheduler breathing_prompt"),
              ElementsAre("10 scheduler breathing_prompt: next fire in 2700s (mode=Fixed { minutes: 45 })",
                          "10 scheduler breathing_prompt: restarted by settings change",
                          "10 scheduler breathing_prompt: next fire in 2700s (mode=Fixed { minutes: 45 })",
                          "2710 firing scheduler breathing_prompt notification=Some(BreathingPrompt)",
                          "2710 scheduler breathing_prompt: next fire in 2700s (mode=Fixed { minutes: 45 })"));
}

// A loop looks up its entry by window. Finding none, it logs once and returns, without disturbing
// the loops of the other entries.
TEST(Loops, ALoopWhoseEntryIsMissingEnds) {
  Engine e;
  ASSERT_TRUE(e.start().has_value());
  // The settings window has no entry.
  e.h.runtime().spawn(scheduler_entry_loop(e.scheduler_, AppWindow::Settings,
                                           e.h.app().state().get_shared<Mutex<settings::Settings>>()));
  e.run_until(900s);
  EXPECT_THAT(e.lines("tolvi_lib::scheduler", "scheduler settings:"),
              ElementsAre("0 scheduler settings: entry removed, stopping loop"));
  e.run_until(3600s);
  EXPECT_EQ(e.lines("tolvi_lib::scheduler", "scheduler settings:").size(), 1u);
  // The micro breath plans at 0, 900, 1800, 2700 and 3600 s. Its first prompt stays open, so later
  // checks skip, but a skip still plans the next wait.
  EXPECT_EQ(e.lines("tolvi_lib::scheduler", "micro_breath_reminders: next fire").size(), 5u) << "the others go on";
}

}  // namespace
}  // namespace tolvi::scheduler
