/*
 * Drives the program's commands the way its pages do. A test builds a Program, starts it and
 * invokes commands on the page of a named window, then compares the reply and looks for the
 * effects: the scheduler's open marker, the headless backend's recorded operations, the events a
 * page heard, the log, and the settings in memory and on disk. Delays pass by advancing the
 * harness, and work that a command leaves for later runs when the harness settles or advances.
 * Operations are cleared before the step under test, so that what is recorded afterwards belongs
 * to it.
 */
#include <gtest/gtest.h>

#include "deep_linking/queued_pattern.hpp"
#include "platform/sync/mutex.hpp"
#include "program.hpp"

namespace tolvi::lib {
namespace {

using testing::Program;

TEST(Commands, DistributionPlatformIsTheSelfUpdatingChannel) {
  Program p;
  ASSERT_TRUE(p.start().has_value());
  auto reply = p.page("settings").invoke("get_distribution_platform");
  ASSERT_TRUE(reply.ok);
  EXPECT_EQ(reply.value, shell::Json("SelfUpdating"));
}

// The Debian package marks its installation among the resources: the package manager updates it.
TEST(Commands, DistributionPlatformOfAPackagedInstallationIsThePackageManager) {
  testing::TempDir resources("tolvi-resources");
  // The marker goes into a copy, so the shared resource folder stays without it and the test above
  // still gets "SelfUpdating".
  std::filesystem::copy(TOLVI_RESOURCE_DIR, resources.path(), std::filesystem::copy_options::recursive);
  // The unnamed stream is destroyed at the end of this statement, so the marker is written and
  // closed before the program starts.
  std::ofstream(resources.path() / "package-managed") << "deb\n";
  Program p(rt::SystemTime(std::chrono::hours(24 * 365 * 56)), resources.path());
  ASSERT_TRUE(p.start().has_value());
  auto reply = p.page("settings").invoke("get_distribution_platform");
  ASSERT_TRUE(reply.ok);
  EXPECT_EQ(reply.value, shell::Json("PackageManager"));
}

}  // namespace
}  // namespace tolvi::lib

namespace tolvi::lib {
namespace {

TEST(Commands, TheQueuedPatternIsTakenOnceThenNull) {
  Program p;
  ASSERT_TRUE(p.start().has_value());
  // The pattern is put straight into the shared state, with no link involved. The guard from
  // lock() lives only to the end of this statement, so the mutex is free again when the command
  // needs it.
  p.app().state().get<Mutex<deep_linking::QueuedPattern>>().lock()->pattern =
      settings::BreathingPatternConfig{settings::BreathingPatternConfigPlaylist{4}};
  auto& page = p.page("breathing_prompt");
  auto first = page.invoke("take_queued_breathing_pattern");
  ASSERT_TRUE(first.ok);
  EXPECT_EQ(first.value.dump(), R"({"Playlist":{"playlist_id":4}})");
  // Taking empties the slot, so the second call replies with null.
  EXPECT_EQ(page.invoke("take_queued_breathing_pattern").value, shell::Json());
}

TEST(Commands, NamesMatchExactly) {
  Program p;
  ASSERT_TRUE(p.start().has_value());
  // Each name differs from load_settings in one way: a capital, a trailing space, a hyphen. The
  // lookup therefore neither folds case nor trims, and the error repeats the name as it was sent,
  // the space included.
  for (const char* name : {"Load_settings", "load_settings ", "load-settings"}) {
    auto reply = p.page("settings").invoke(name);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, shell::Json(std::string("command ") + name + " not found"));
  }
}

}  // namespace
}  // namespace tolvi::lib

#include <algorithm>

#include "scheduler/scheduler.hpp"
#include "settings/json.hpp"
#include "settings/settings_file.hpp"

namespace tolvi::lib {
namespace {

using shell::Json;

// Gives the label of the window the scheduler has marked as open, or nothing. The marker is not
// the same as visibility: a prompt can be marked open while its window still waits for its page,
// so tests check the two separately.
std::optional<std::string> open_prompt(Program& p) {
  auto open = scheduler::scheduler_of(p.app())->open_prompt();
  if (!open) return std::nullopt;
  return std::string(label(*open));
}

// Settings of a user past the onboarding, which would show the settings window.
void write_onboarded_settings(Program& p) {
  // Callers write this before start(), so that the program comes up with it. The 45-minute
  // interval is far longer than the minute or so these tests advance, so the breathing schedule
  // does not come due in them.
  p.write_settings(R"({"pattern":{"Static":{"preset_id":1,"countdown_seconds":10.0,"rounds":8}},)"
                   R"("scheduler":{"interval":{"mode":"fixed","minutes":45}},"completed_onboarding":true})");
}

// Claims the prompt at the scheduler itself, as a manual request, without going through
// show_prompt. The result of the claim is dropped, so a caller has to see from later checks that
// the prompt was open.
void open_breathing_prompt(Program& p) {
  (void)scheduler::scheduler_of(p.app())->try_claim_prompt(scheduler::Asker::manual, AppWindow::BreathingPrompt);
}

TEST(Commands, ArgumentsThatDoNotReadAreRefusedBeforeTheBodyRuns) {
  Program p;
  ASSERT_TRUE(p.start().has_value());
  // Drops whatever starting the program recorded, so that the empty list at the end speaks for the
  // refused calls alone.
  p.harness().backend().clear_ops();
  struct Case {
    std::string command;
    Json args;
    std::string error;
  };
  // The cases cover a missing key, an unknown variant, two numbers that are no u64 (one negative,
  // one fractional) and an object that lacks a required field. In the second case
  // micro_breath_reminders is a real window's label, but the argument takes the variant name
  // MicroBreath, so it is refused.
  for (const auto& c : std::vector<Case>{
           {"close_prompt", Json::object(),
            "invalid args `window` for command `close_prompt`: command close_prompt missing required key window"},
           {"close_prompt",
            {{"window", "micro_breath_reminders"}},
            "invalid args `window` for command `close_prompt`: unknown variant `micro_breath_reminders`, expected one "
            "of "
            "`BreathingPrompt`, `MicroBreath`, `Settings`, `Notification`"},
           {"snooze_prompt",
            {{"delaySeconds", -1}},
            "invalid args `delaySeconds` for command `snooze_prompt`: invalid value: integer `-1`, expected u64"},
           {"snooze_prompt",
            {{"delaySeconds", 1.5}},
            "invalid args `delaySeconds` for command `snooze_prompt`: invalid type: floating point `1.5`, expected "
            "u64"},
           {"snooze_prompt", Json::object(),
            "invalid args `delaySeconds` for command `snooze_prompt`: command snooze_prompt missing required key "
            "delaySeconds"},
           {"save_settings",
            {{"newSettings", {{"scheduler", {{"interval", {{"mode", "fixed"}, {"minutes", 10}}}}}}}},
            "invalid args `newSettings` for command `save_settings`: missing field `pattern`"},
       }) {
    auto reply = p.page("breathing_prompt").invoke(c.command, c.args);
    EXPECT_FALSE(reply.ok) << c.command;
    EXPECT_EQ(reply.value, Json(c.error)) << c.command;
  }
  // An error reply alone would not show that the body stayed out. These checks look for the
  // effects the commands could have had: a window operation, a written settings file, a
  // launch-at-login switch.
  EXPECT_TRUE(p.harness().backend().ops().empty()) << "nothing was hidden or shown";
  EXPECT_FALSE(std::filesystem::exists(p.data_dir() / "settings.json"));
  EXPECT_TRUE(p.launch_at_login().calls.empty());
}

TEST(Commands, ShowPromptMarksThePromptOpenFirstAndASecondRequestIsRefused) {
  Program p;
  ASSERT_TRUE(p.start().has_value());
  p.harness().backend().clear_ops();
  auto& page = p.page("settings");
  page.listen("scheduler_triggered");
  EXPECT_TRUE(page.invoke("show_prompt").ok);
  EXPECT_EQ(open_prompt(p), "breathing_prompt");
  EXPECT_TRUE(p.harness().backend().window("breathing_prompt")->visible);
  ASSERT_EQ(page.events("scheduler_triggered").size(), 1u);
  EXPECT_EQ(page.events("scheduler_triggered")[0].payload, (Json{{"Triggered", "BreathingPrompt"}}));

  // The refused request still replies ok. The refusal shows only in the log line and in the event
  // count, which stays at one.
  EXPECT_TRUE(page.invoke("show_prompt").ok);
  EXPECT_TRUE(p.logs().contains(
      R"(manual prompt requested but scheduler Some("breathing_prompt") is already active, ignoring)"));
  EXPECT_EQ(page.events("scheduler_triggered").size(), 1u);
}

TEST(Commands, ClosePromptHidesItsWindowAndClearsOnlyItsOwnMarker) {
  Program p;
  ASSERT_TRUE(p.start().has_value());
  auto& page = p.page("micro_breath_reminders");
  page.listen("scheduler_closed");
  // The marker names the breathing prompt while the reminder is the window shown, so closing the
  // reminder has to hide its window and leave the marker as it is.
  open_breathing_prompt(p);
  ASSERT_TRUE(p.app().get_window("micro_breath_reminders")->show().has_value());

  EXPECT_TRUE(page.invoke("close_prompt", {{"window", "MicroBreath"}}).ok);
  EXPECT_EQ(open_prompt(p), "breathing_prompt");
  EXPECT_FALSE(p.harness().backend().window("micro_breath_reminders")->visible);
  ASSERT_EQ(page.events("scheduler_closed").size(), 1u);
  EXPECT_EQ(page.events("scheduler_closed")[0].payload, (Json{{"Closed", "MicroBreath"}}));
  EXPECT_TRUE(p.logs().contains("prompt closed window=micro_breath_reminders"));

  // A variant may also arrive as an object with its name as the key and null as the value. The
  // call comes from the reminder's page, so it is the argument and not the calling page that
  // decides which prompt closes.
  EXPECT_TRUE(page.invoke("close_prompt", {{"window", {{"BreathingPrompt", nullptr}}}}).ok);
  EXPECT_EQ(open_prompt(p), std::nullopt);
}

TEST(Commands, AfterAPromptThePagesAreMadeAgainWhenNoneIsInUseAndTheNextPromptWaitsForItsPage) {
  using namespace std::chrono_literals;
  Program p;
  write_onboarded_settings(p);
  ASSERT_TRUE(p.start().has_value());
  auto& page = p.page("breathing_prompt");
  auto& settings = p.page("settings");
  auto& backend = p.harness().backend();
  page.listen("scheduler_triggered");
  // Counted once the page has registered, so the renewal further down must lower it by exactly
  // one.
  const auto listeners = p.app().events().listener_count("scheduler_triggered");
  ASSERT_TRUE(settings.invoke("show_prompt").ok);
  ASSERT_TRUE(page.invoke("close_prompt", {{"window", "BreathingPrompt"}}).ok) << "the page hears its close's answer";
  backend.clear_ops();

  // Opened again within the second: the pages stay, and are made again after that prompt.
  p.harness().advance(500ms);
  ASSERT_TRUE(settings.invoke("show_prompt").ok);
  // This goes past the moment one second after the first close (500 ms + 1 s = 1.5 s), yet no
  // renewal happens, because a prompt is open again.
  p.harness().advance(1s);
  EXPECT_EQ(std::ranges::count(backend.ops(), "renew_pages"), 0);
  ASSERT_EQ(page.events("scheduler_triggered").size(), 2u);
  ASSERT_TRUE(page.invoke("snooze_prompt", {{"delaySeconds", 300}}).ok);
  // Removes the operations the snooze itself caused, so that the comparison with a list of one
  // entry sees the renewal alone.
  backend.clear_ops();
  // The second counts from the latest close: nothing at 999 ms, the renewal at 1,000 ms. The
  // snoozed prompt is due only after 300 s and does not interfere.
  p.harness().advance(999ms);
  EXPECT_TRUE(backend.ops().empty());
  p.harness().advance(1ms);
  EXPECT_EQ(backend.ops(), std::vector<std::string>{"renew_pages"});
  EXPECT_EQ(p.app().events().listener_count("scheduler_triggered"), listeners - 1) << "the page's registration went";

  // The next prompt comes before the new page listens: its window waits for the page.
  ASSERT_TRUE(settings.invoke("show_prompt").ok);
  EXPECT_EQ(open_prompt(p), "breathing_prompt");
  // The marker is set as soon as the prompt is asked for, while the window stays hidden until the
  // new page registers for the trigger.
  EXPECT_FALSE(backend.window("breathing_prompt")->visible);
  page.listen("scheduler_triggered");
  p.harness().settle();
  EXPECT_TRUE(backend.window("breathing_prompt")->visible);
  // The test's page object keeps the events it heard before the renewal, so three means the two
  // earlier triggers and the one held back.
  ASSERT_EQ(page.events("scheduler_triggered").size(), 3u) << "the new page hears the trigger it waited for";
}

// Plays a prompt to its end and waits the second after it: how many times the pages were made again.
std::ptrdiff_t renewals_after_a_prompt(Program& p) {
  using namespace std::chrono_literals;
  // Clearing first makes the count cover this prompt only, so a test can call the helper again and
  // again as it changes one condition at a time.
  auto& backend = p.harness().backend();
  backend.clear_ops();
  open_breathing_prompt(p);
  // EXPECT and not ASSERT: a failing ASSERT returns without a value, which does not compile in a
  // function that returns one.
  EXPECT_TRUE(p.page("breathing_prompt").invoke("close_prompt", {{"window", "BreathingPrompt"}}).ok);
  p.harness().advance(1s);
  return std::ranges::count(backend.ops(), "renew_pages");
}

TEST(Commands, ThePagesStayWhileAWindowIsShownOrAShownSettingsPageHasNotHandedOverWhatItShowsAtRest) {
  Program p;
  write_onboarded_settings(p);
  ASSERT_TRUE(p.start().has_value());
  auto& settings = p.page("settings");
  // The obstacles to a renewal are set up and lifted one after another, so each count of 0 has a
  // single cause: first a visible window, then a settings page that has handed nothing over, then
  // one that says it is not renewable.
  ASSERT_TRUE(p.app().get_window("micro_breath_reminders")->show().has_value());
  EXPECT_EQ(renewals_after_a_prompt(p), 0) << "a shown window's page is in use";
  ASSERT_TRUE(p.app().get_window("micro_breath_reminders")->hide().has_value());

  const Json shown = {{"activeSection", "statistics"}, {"collapsedGroups", {"schedule"}}};
  // Being shown once is enough for the settings page to hold something worth keeping. It is hidden
  // again at once, so the next 0 does not come from a visible window.
  ASSERT_TRUE(p.app().get_window("settings")->show().has_value());
  ASSERT_TRUE(p.app().get_window("settings")->hide().has_value());
  EXPECT_EQ(renewals_after_a_prompt(p), 0) << "the settings page keeps what it showed";
  EXPECT_EQ(settings.invoke("kept_page_state").value, Json()) << "nothing handed over yet";
  ASSERT_TRUE(settings.invoke("keep_page_state", {{"state", shown}, {"renewable", false}}).ok);
  EXPECT_EQ(renewals_after_a_prompt(p), 0) << "a page not at rest stays";

  // The state is the same as in the hand-over before; only the flag differs, so the flag alone
  // allows the renewal.
  ASSERT_TRUE(settings.invoke("keep_page_state", {{"state", shown}, {"renewable", true}}).ok);
  EXPECT_EQ(renewals_after_a_prompt(p), 1);
  EXPECT_EQ(settings.invoke("kept_page_state").value, shown) << "the new page starts where the old one stood";
  EXPECT_EQ(p.page("notification").invoke("kept_page_state").value, Json()) << "each window has its own";
  EXPECT_EQ(renewals_after_a_prompt(p), 1) << "the new page, not shown yet, is made again as the others";
  EXPECT_EQ(settings.invoke("kept_page_state").value, shown) << "and what was handed over stays for the next";

  EXPECT_FALSE(settings.invoke("keep_page_state", {{"state", shown}}).ok) << "without saying whether it is at rest";
}

TEST(Commands, APreambleAfterThePagesWereMadeAgainWaitsForTheCardsPage) {
  using namespace std::chrono_literals;
  Program p;
  write_onboarded_settings(p);
  ASSERT_TRUE(p.start().has_value());
  auto& notification = p.page("notification");
  open_breathing_prompt(p);
  ASSERT_TRUE(p.page("breathing_prompt").invoke("snooze_prompt", {{"delaySeconds", 60}}).ok);
  // The pages are made again 1 s after the snooze and the prompt is due at 60 s, so at 61 s the
  // card belongs to a new page that has not registered yet.
  p.harness().advance(61s);
  EXPECT_FALSE(p.harness().backend().window("notification")->visible) << "no card before its page listens";
  notification.listen("notification");
  // No settle is needed in between: registering is itself what lets the waiting card appear.
  EXPECT_TRUE(p.harness().backend().window("notification")->visible);
  p.harness().advance(122ms);
  ASSERT_EQ(notification.events("notification").size(), 1u) << "the new page hears its card's countdown";
}

TEST(Commands, SnoozePromptHidesTheBreathingPromptAndFiresItAgainLater) {
  Program p;
  ASSERT_TRUE(p.start().has_value());
  auto& page = p.page("breathing_prompt");
  page.listen("scheduler_closed");
  auto& notification = p.page("notification");
  notification.listen("notification");
  open_breathing_prompt(p);

  EXPECT_TRUE(page.invoke("snooze_prompt", {{"delaySeconds", 300}}).ok);
  EXPECT_EQ(open_prompt(p), std::nullopt);
  EXPECT_TRUE(p.logs().contains("prompt snoozed window=breathing_prompt delay=300s"));
  ASSERT_EQ(page.events("scheduler_closed").size(), 1u);
  EXPECT_EQ(page.events("scheduler_closed")[0].payload, (Json{{"Closed", "BreathingPrompt"}}));

  // A second later the pages are made again; the card's new page listens as it loads.
  p.harness().advance(std::chrono::seconds(1));
  // The renewal dropped the registration made at the top of the test. Without this second one the
  // card would wait for its page and the event expected at the end would not come.
  notification.listen("notification");
  // 1 + 298 = 299 s, one second short of the delay, so nothing may have come. The 2 s after it
  // reach 301 s, past the 300 s asked for.
  p.harness().advance(std::chrono::seconds(298));
  EXPECT_TRUE(notification.events("notification").empty());
  p.harness().advance(std::chrono::seconds(2));
  ASSERT_EQ(notification.events("notification").size(), 1u) << "the snoozed prompt comes again with its preamble";
}

TEST(Commands, SaveSettingsWritesAppliesSwitchesWakesAndReplacesInThatOrder) {
  Program p;
  ASSERT_TRUE(p.start().has_value());
  settings::Settings wanted;
  wanted.scheduler.interval = settings::IntervalMode{settings::Fixed{20}};
  wanted.launch_at_login = false;
  wanted.completed_onboarding = true;

  auto reply = p.page("settings").invoke("save_settings", {{"newSettings", json::to_value(wanted)}});
  ASSERT_TRUE(reply.ok) << reply.value;
  auto texts = p.logs().texts();
  // Gives the position of the first log line that starts with the prefix, so comparing two
  // positions compares the order in which the steps were logged.
  auto at = [&](std::string_view prefix) {
    return std::find_if(texts.begin(), texts.end(), [&](const std::string& t) { return t.starts_with(prefix); }) -
           texts.begin();
  };
  EXPECT_LT(at("saving settings: interval=Fixed { minutes: 20 }"), at("settings saved to "));
  EXPECT_LT(at("settings saved to "), at("scheduler settings applied: interval=Fixed { minutes: 20 }"));
  EXPECT_EQ(p.launch_at_login().calls, std::vector<std::string>{"disable"});
  // The record must be the same in all the places it lives: here in memory, below in the file, and
  // at the end in what load_settings gives a page.
  EXPECT_EQ(*p.app().state().get<Mutex<settings::Settings>>().lock(), wanted);
  EXPECT_EQ(settings::load_settings_file(p.data_dir()), wanted);
  // The scheduler's loop logs its restart when it gets to run, which is after the command has
  // replied; settling gives it that turn. The 20 minutes then read as 20 * 60 = 1200 s.
  p.harness().settle();
  EXPECT_TRUE(p.logs().contains("scheduler breathing_prompt: restarted by settings change"));
  EXPECT_TRUE(p.logs().contains("scheduler breathing_prompt: next fire in 1200s (mode=Fixed { minutes: 20 })"));
  EXPECT_EQ(p.page("settings").invoke("load_settings").value, json::to_value(wanted));
}

TEST(Commands, AFailedLaunchAtLoginSwitchIsLoggedAndTheSaveGoesOn) {
  Program p;
  ASSERT_TRUE(p.start().has_value());
  p.launch_at_login().failure = "no autostart folder";
  auto reply = p.page("settings").invoke("save_settings", {{"newSettings", json::to_value(settings::Settings{})}});
  EXPECT_TRUE(reply.ok);
  EXPECT_TRUE(p.logs().contains("failed to sync launch-at-login (enabled=true): no autostart folder"));
  EXPECT_TRUE(std::filesystem::exists(p.data_dir() / "settings.json"));
}

TEST(Commands, AFailedWriteChangesNeitherTheScheduleNorLaunchAtLoginNorTheSettings) {
  Program p;
  ASSERT_TRUE(p.start().has_value());
  // Lets the scheduler reach its first wait, so that the entry taken next is a settled one to
  // compare with.
  p.harness().settle();
  const auto before = scheduler::scheduler_of(p.app())->entry(AppWindow::BreathingPrompt);
  // A folder in the file's place makes the write fail for any user, root included, which taking
  // away permissions would not.
  std::filesystem::create_directories(p.data_dir() / "settings.json");  // a directory where the file goes
  settings::Settings wanted;
  wanted.scheduler.interval = settings::IntervalMode{settings::Fixed{5}};
  wanted.launch_at_login = false;
  auto reply = p.page("settings").invoke("save_settings", {{"newSettings", json::to_value(wanted)}});
  ASSERT_FALSE(reply.ok);
  const auto error = reply.value.get<std::string>();
  EXPECT_TRUE(p.logs().contains("save_settings failed, in-memory settings not updated: " + error)) << error;
  EXPECT_EQ(*p.app().state().get<Mutex<settings::Settings>>().lock(), settings::Settings{});
  EXPECT_TRUE(p.launch_at_login().calls.empty());
  // Gives a scheduler that had been woken the chance to run and log. Without this, the missing log
  // lines below would prove nothing; 5 minutes would have read as 300 s.
  p.harness().settle();
  EXPECT_EQ(scheduler::scheduler_of(p.app())->entry(AppWindow::BreathingPrompt)->interval, before->interval);
  EXPECT_FALSE(p.logs().contains("scheduler breathing_prompt: restarted by settings change"));
  EXPECT_FALSE(p.logs().contains("scheduler breathing_prompt: next fire in 300s (mode=Fixed { minutes: 5 })"));
}

}  // namespace
}  // namespace tolvi::lib

namespace tolvi::lib {
namespace {

TEST(Commands, EachWindowReachesOnlyTheShellCommandsItsWindowIsGranted) {
  Program p;
  ASSERT_TRUE(p.start().has_value());
  const std::vector<std::string> windows = {"settings", "micro_breath_reminders", "breathing_prompt", "notification"};
  // The exact reply to a command the window is not granted. It differs from the "not found" reply,
  // so the tests can tell a refusal from a command that nothing serves.
  auto refusal = [](const std::string& command) { return shell::Json("Command " + command + " not allowed by ACL"); };

  for (const auto& window : windows) {
    SCOPED_TRACE(window);
    auto& page = p.page(window);
    EXPECT_TRUE(page.invoke("plugin:window|close", {{"label", window}}).ok) << "a close request hides the window";
    // Refused even though each window names itself: the program shows, hides and moves its
    // windows, and a page may only ask for the close.
    for (const char* command :
         {"plugin:window|show", "plugin:window|hide", "plugin:window|minimize", "plugin:window|set_focus",
          "plugin:window|set_position", "plugin:window|set_fullscreen", "plugin:positioner|move_window"})
      EXPECT_EQ(page.invoke(command, {{"label", window}}).value, refusal(command)) << command;
  }
  EXPECT_TRUE(p.page("settings").invoke("plugin:window|maximize", {{"label", "settings"}}).ok);

  // Granted to the windows a person works in only; this test program serves none of them but the
  // window command, so the settings window hears "not found" where the notification window is refused.
  auto& notification = p.page("notification");
  for (const char* command :
       {"plugin:updater|check", "plugin:autostart|enable", "plugin:deep-link|get_current", "plugin:window|maximize"}) {
    // The calls carry no arguments, yet the notification window hears the refusal and not a
    // complaint about a missing key, so the grant is checked before the arguments are read.
    EXPECT_EQ(notification.invoke(command).value, refusal(command)) << command;
    EXPECT_NE(p.page("settings").invoke(command).value, refusal(command)) << command;
  }
  EXPECT_TRUE(notification.invoke("close_prompt", {{"window", "BreathingPrompt"}}).ok)
      << "the program's own commands are open to every window";
}

}  // namespace
}  // namespace tolvi::lib
