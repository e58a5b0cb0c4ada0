/*
 * Follows one reminder from its firing to the prompt: the card is shown and announced to its page,
 * an answer or the end of the countdown decides the outcome, and the prompt's window is then shown
 * or left alone. Tests trigger the reminder themselves, move the virtual clock, and compare the
 * log lines, window operations and events, each stamped with seconds since the start. The page
 * hears the announcement 0.122 s after the card is shown, which is why a 30 s countdown ends at
 * 30.122. The last tests check the JSON form of the answers and events without an engine.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "scheduler/payloads.hpp"
#include "settings/settings_file.hpp"
#include "tests/support/engine.hpp"

namespace tolvi::scheduler {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::Engine;
using testing::EngineOptions;
using ::testing::IsEmpty;

using Lines = std::vector<std::string>;

// Joins lists in order, so that an expected sequence can mix literal lines with the output of the
// helpers below.
Lines concat(std::initializer_list<Lines> parts) {
  Lines out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The window steps of an opening prompt in the order they must occur. Without full screen the
// first step is still made, with false, and the simple full-screen step is left out: four steps
// instead of five.
Lines prompt_shown(const std::string& at, bool fullscreen = true) {
  Lines ops = {at + " breathing_prompt: set_fullscreen " + (fullscreen ? "true" : "false"),
               at + " breathing_prompt: set_always_on_top true"};
  if (fullscreen) ops.push_back(at + " breathing_prompt: set_simple_fullscreen true");
  ops.push_back(at + " breathing_prompt: show");
  ops.push_back(at + " breathing_prompt: set_focus");
  return ops;
}

// The card's announcement as the page receives it; the duration is the countdown in seconds.
std::string announced(const std::string& at, int duration = 30) {
  return at + " notification {\"notification_type\":\"BreathingPrompt\",\"duration\":" + std::to_string(duration) + "}";
}

std::string triggered(const std::string& at, const char* window = "BreathingPrompt") {
  return at + " scheduler_triggered {\"Triggered\":\"" + window + "\"}";
}

// The line a breathing prompt with a preamble logs when it fires at the start of a test.
const std::string fired = "0 firing scheduler breathing_prompt notification=Some(BreathingPrompt)";

// The engine without its loops: each test fires the prompts itself, as the loop or the tray would.
struct Preamble : ::testing::Test {
  static EngineOptions options() {
    EngineOptions o;
    o.start_loops = false;
    return o;
  }
  // Takes the options as a parameter so that a derived fixture can start the engine with a
  // different set of windows.
  explicit Preamble(EngineOptions o = options()) : e(std::move(o)) {}
  // Starting here and not in the constructor lets a failed start end the test before its body
  // runs.
  void SetUp() override { ASSERT_TRUE(e.start().has_value()); }

  // As the loop does: the marker first, then the entry's own preamble.
  void fire(AppWindow name = AppWindow::BreathingPrompt) {
    // The claim is an argument, so it is complete before trigger_prompt begins. It also yields the
    // preamble to use, which is none for the micro breath.
    trigger_prompt(e.h.app(), name, e.claim(name));
    e.settle();
  }
  std::optional<std::string> active() { return e.open_prompt(); }
  // Writes the settings file itself and does not touch the settings the running app holds, so an
  // effect on the prompt shows that the file was read.
  void save_fullscreen(bool on) {
    auto s = testing::onboarded();
    s.visuals.fullscreen = on;
    ASSERT_TRUE(settings::save_settings_file(e.h.app().data_dir(), s).has_value());
  }
  std::size_t action_listeners() { return e.h.app().events().listener_count(notification_action_event); }

  Engine e;
};

// Start and finish open the prompt, skip releases the mark without one, and snooze fires the whole
// reminder again later. An answer that cannot be read is logged and otherwise ignored: the
// countdown goes on to its end as if nothing had been said.
TEST(PreambleAnswers, EachAnswerLeadsToItsOutcome) {
  // The card is hidden one second after the outcome, here at 31.122, so the prompt is already in
  // place when it goes.
  const auto finished_at_timeout =
      concat({{"0 notification: show"}, prompt_shown("30.122"), {"31.122 notification: hide"}});
  const struct {
    const char* name;
    shell::Json answer;  // given 5 s after the page heard "notification"; null: no answer
    Lines lines;         // after the firing line
    Lines ops;
    Lines events;  // after the announcement at 0.122
    std::optional<std::string> active;
  } cases[] = {
      {"no answer",
       nullptr,
       {"30.122 scheduler breathing_prompt: notification action=Finished"},
       finished_at_timeout,
       {triggered("30.122")},
       "breathing_prompt"},
      {"StartNow",
       "StartNow",
       {"5.122 scheduler breathing_prompt: notification action=StartNow"},
       concat({{"0 notification: show"}, prompt_shown("5.122"), {"6.122 notification: hide"}}),
       {triggered("5.122")},
       "breathing_prompt"},
      {"Finished from the page",
       "Finished",
       {"5.122 scheduler breathing_prompt: notification action=Finished"},
       concat({{"0 notification: show"}, prompt_shown("5.122"), {"6.122 notification: hide"}}),
       {triggered("5.122")},
       "breathing_prompt"},
      {"Skip",
       "Skip",
       {"5.122 scheduler breathing_prompt: notification action=Skip"},
       {"0 notification: show", "6.122 notification: hide"},
       {},
       std::nullopt},
      {"Skip with null",
       {{"Skip", nullptr}},
       {"5.122 scheduler breathing_prompt: notification action=Skip"},
       {"0 notification: show", "6.122 notification: hide"},
       {},
       std::nullopt},
      {"Snooze for a minute",
       {{"Snooze", 60}},
       {"5.122 scheduler breathing_prompt: notification action=Snooze(60)",
        "5.122 scheduler breathing_prompt: snoozed for 60s",
        "65.122 scheduler breathing_prompt: snooze elapsed, firing",
        "65.122 firing scheduler breathing_prompt notification=Some(BreathingPrompt)"},
       {"0 notification: show", "6.122 notification: hide", "65.122 notification: show"},
       {announced("65.244")},
       "breathing_prompt"},
      {"a bare Snooze",
       "Snooze",
       {"5.122 invalid notification action payload: \"Snooze\"",
        "30.122 scheduler breathing_prompt: notification action=Finished"},
       finished_at_timeout,
       {triggered("30.122")},
       "breathing_prompt"},
      {"no such answer",
       "Bogus",
       {"5.122 invalid notification action payload: \"Bogus\"",
        "30.122 scheduler breathing_prompt: notification action=Finished"},
       finished_at_timeout,
       {triggered("30.122")},
       "breathing_prompt"},
      {"a negative snooze",
       {{"Snooze", -1}},
       {"5.122 invalid notification action payload: {\"Snooze\":-1}",
        "30.122 scheduler breathing_prompt: notification action=Finished"},
       finished_at_timeout,
       {triggered("30.122")},
       "breathing_prompt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new engine for each case, so that its clock starts at 0 and no mark or listener carries
    // over.
    Engine fresh(Preamble::options());
    ASSERT_TRUE(fresh.start().has_value());
    // The page answers 5 s after the announcement at 0.122, hence the 5.122 in the expected lines.
    fresh.script_notification_page(c.answer, 5s);
    trigger_prompt(fresh.h.app(), AppWindow::BreathingPrompt, fresh.claim(AppWindow::BreathingPrompt));
    // Long enough for the snooze: 5.122 + 60 = 65.122 fires again and the new card is announced at
    // 65.244. The run stops before an answer 5 s after that, at 70.244, could come.
    fresh.run_until(70s);

    EXPECT_THAT(fresh.lines(), ElementsAreArray(concat({{fired}, c.lines})));
    EXPECT_THAT(fresh.ops(), ElementsAreArray(c.ops));
    EXPECT_THAT(fresh.events(), ElementsAreArray(concat({{announced("0.122")}, c.events})));
    EXPECT_EQ(fresh.open_prompt(), c.active);
    // The snoozed reminder is announced twice, so the first event is the one compared.
    auto heard = fresh.h.page("notification").events("notification");
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.front().payload.dump(), R"({"notification_type":"BreathingPrompt","duration":30})");
  }
}

// Zero is a valid countdown and does not mean that there is no card: the card is still shown,
// announced with duration 0, and hidden a second after the prompt appears.
TEST_F(Preamble, ACountdownOfZeroShowsThePromptRightAfterTheAnnouncement) {
  trigger_prompt(e.h.app(), AppWindow::BreathingPrompt,
                 settings::Notification{settings::NotificationType::BreathingPrompt, 0});
  e.run_until(5s);
  EXPECT_THAT(e.ops(), ElementsAreArray(
                           concat({{"0 notification: show"}, prompt_shown("0.122"), {"1.122 notification: hide"}})));
  EXPECT_THAT(e.events(), ElementsAre(announced("0.122", 0), triggered("0.122")));
}

// The choice is fixed at firing, not when the countdown ends. Full screen is switched off at 10 s,
// yet the prompt at 30.122 still uses it; the reminder fired at 40 s is the first to follow the
// new value.
TEST_F(Preamble, TheFullScreenChoiceIsReadWhenThePromptFires) {
  save_fullscreen(true);
  fire();
  e.run_until(10s);
  save_fullscreen(false);
  e.run_until(40s);
  EXPECT_THAT(e.ops(), ElementsAreArray(
                           concat({{"0 notification: show"}, prompt_shown("30.122"), {"31.122 notification: hide"}})));

  // Closing releases the mark so that the next claim can succeed, and adds the hide at 40 s to the
  // operations.
  e.close_prompt(AppWindow::BreathingPrompt);
  fire();
  e.run_until(80s);
  // The operations are collected from the start of the engine, so the first prompt's steps appear
  // again ahead of the second's.
  EXPECT_THAT(e.ops(), ElementsAreArray(
                           concat({{"0 notification: show"},
                                   prompt_shown("30.122"),
                                   {"31.122 notification: hide", "40 breathing_prompt: hide", "40 notification: show"},
                                   prompt_shown("70.122", false),
                                   {"71.122 notification: hide"}})));
}

TEST_F(Preamble, ALateAnswerHasNoEffectAndNoListenerIsLeftBehind) {
  fire();
  e.run_until(10s);
  EXPECT_EQ(action_listeners(), 1u);
  // Exactly the end of the countdown: 0.122 s for the announcement plus 30 s.
  e.run_until(30122ms);
  EXPECT_EQ(action_listeners(), 0u) << "the countdown's end removes the listener";
  e.run_until(40s);
  // Taken unfiltered, so that any further line at all, even an error about the late answer, would
  // make the comparison below fail.
  const auto lines_before = e.lines("");
  const auto ops_before = e.ops();

  // Sending succeeds even with no listener left; the answer simply reaches nobody.
  EXPECT_TRUE(e.h.page("notification").emit(notification_action_event, "Skip").ok);
  e.run_until(50s);
  EXPECT_EQ(e.lines(""), lines_before);
  EXPECT_EQ(e.ops(), ops_before);
  EXPECT_EQ(active(), "breathing_prompt");
}

// An early answer must also stop the countdown, or its end would open the prompt a second time.
TEST_F(Preamble, AnAnswerEndsTheWaitAndItsListener) {
  fire();
  e.run_until(3s);
  EXPECT_TRUE(e.h.page("notification").emit(notification_action_event, "StartNow").ok);
  // Checked without moving the clock: the listener is gone as soon as the answer is delivered.
  EXPECT_EQ(action_listeners(), 0u);
  e.run_until(60s);
  EXPECT_EQ(e.lines("", "notification action").size(), 1u);
  // One event at 3 s, and none at 30.122 when the countdown would have ended.
  EXPECT_EQ(e.events(triggered_event), Lines{triggered("3")});
}

// Makes each of the five steps fail in turn. The steps are a chain, so the first failure stops the
// rest, but the event does not depend on them.
TEST_F(Preamble, AFailingWindowStepEndsItsSequenceAndTheEventIsStillEmitted) {
  const auto all = prompt_shown("0");
  for (std::size_t failing = 0; failing < all.size(); ++failing) {
    // Cuts off the time and window, so "0 breathing_prompt: set_fullscreen true" becomes
    // "set_fullscreen true".
    const std::string op = all[failing].substr(std::string("0 breathing_prompt: ").size());
    SCOPED_TRACE(op);
    Engine fresh(options());
    // The backend wants the bare operation name, so the value after the space is dropped. For
    // "show" there is no space, and substr then keeps the whole text.
    fresh.h.backend().fail("breathing_prompt", op.substr(0, op.find(' ')));
    ASSERT_TRUE(fresh.start().has_value());
    trigger_prompt(fresh.h.app(), AppWindow::BreathingPrompt, std::nullopt);
    fresh.run_until(1s);
    // The failing step is itself recorded, hence the + 1: if the third step fails, three are
    // expected.
    EXPECT_THAT(fresh.ops(),
                ElementsAreArray(Lines(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(failing) + 1)));
    EXPECT_THAT(fresh.events(), ElementsAre(triggered("0")));
  }
}

// The micro breath gets none of the full-screen, on-top or focus steps of the breathing prompt.
TEST_F(Preamble, TheMicroBreathIsOnlyShownAndAFailedShowIsDropped) {
  fire(AppWindow::MicroBreath);
  EXPECT_THAT(e.ops(), ElementsAre("0 micro_breath_reminders: show"));
  EXPECT_THAT(e.events(), ElementsAre(triggered("0", "MicroBreath")));

  // The mark must be released first, since the second firing claims the same entry again.
  e.close_prompt(AppWindow::MicroBreath);
  e.h.backend().fail("micro_breath_reminders", "show");
  fire(AppWindow::MicroBreath);
  // The event goes out for the second firing too, although its show failed.
  EXPECT_THAT(e.events(), ElementsAre(triggered("0", "MicroBreath"), triggered("0", "MicroBreath")));
  // Two firing lines and nothing more: the failed show leaves no line about this window.
  EXPECT_THAT(e.lines("", "micro"), ElementsAre("0 firing scheduler micro_breath_reminders notification=None",
                                                "0 firing scheduler micro_breath_reminders notification=None"));
}

// Without a preamble there is no card and no announcement, so the steps and the event come at 0
// and not at 0.122.
TEST_F(Preamble, APromptWithoutPreambleIsShownAtOnce) {
  trigger_prompt(e.h.app(), AppWindow::BreathingPrompt, std::nullopt);
  e.settle();
  EXPECT_THAT(e.ops(), ElementsAreArray(prompt_shown("0")));
  EXPECT_THAT(e.events(), ElementsAre(triggered("0")));
  EXPECT_THAT(e.lines(), ElementsAre("0 firing scheduler breathing_prompt notification=None"));
}

// The same set-up, but the app has no window in which a card could be shown.
struct NoNotificationWindow : Preamble {
  NoNotificationWindow() : Preamble(testing::without_window(options(), "notification")) {}
};

// The claim still yields a preamble, but without a window for the card it is passed over, and the
// prompt opens as if it had none.
TEST_F(NoNotificationWindow, ThePromptIsShownAtOnce) {
  fire();
  EXPECT_THAT(e.ops(), ElementsAreArray(prompt_shown("0")));
  EXPECT_THAT(e.events(), ElementsAre(triggered("0")));
  // No countdown runs; the watch over the shown page ends once the prompt has closed.
  e.close_prompt(AppWindow::BreathingPrompt);
  // One ping interval lets the watch over the page notice that the prompt has closed and end, so
  // that no timer remains.
  e.run_until(e.now() + shell::page_ping_interval);
  EXPECT_EQ(e.h.runtime().pending_timers(), 0u);
}

// Snooze needs its seconds and the others take none, though an explicit null is accepted for Skip.
// The error texts are compared in full, down to the column, so rewording them breaks this test.
TEST(Payloads, NotificationActionsReadStrictly) {
  const struct {
    const char* text;
    std::optional<NotificationAction> expected;
    const char* description_or_error;
  } cases[] = {
      {R"("StartNow")", StartNow{}, "StartNow"},
      {R"("Skip")", Skip{}, "Skip"},
      {R"({"Skip":null})", Skip{}, "Skip"},
      {R"("Finished")", Finished{}, "Finished"},
      {R"({"Snooze":120})", Snooze{120}, "Snooze(120)"},
      {R"("Snooze")", std::nullopt, "invalid type: unit variant, expected newtype variant at line 1 column 8"},
      {R"("Bogus")", std::nullopt,
       "unknown variant `Bogus`, expected one of `StartNow`, `Skip`, `Snooze`, `Finished` at line 1 column 7"},
      {R"({"Snooze":-1})", std::nullopt, "invalid value: integer `-1`, expected u64 at line 1 column 12"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto read = json::from_str<NotificationAction>(c.text);
    if (c.expected) {
      ASSERT_TRUE(read.has_value()) << read.error().message;
      EXPECT_EQ(*read, *c.expected);
      // The same column of the table holds the description of a readable answer and the error text
      // of an unreadable one.
      EXPECT_EQ(read->fmt_debug(), c.description_or_error);
    } else {
      ASSERT_FALSE(read.has_value());
      EXPECT_EQ(read.error().message, c.description_or_error);
    }
  }
  // Writing gives the same keyed form that reading accepts.
  EXPECT_EQ(json::to_string(NotificationAction{Snooze{60}}), R"({"Snooze":60})");
}

// An event is an object with a single key naming its kind and the window as the value; this is the
// form the pages receive.
TEST(Payloads, SchedulerEventsAreObjectsKeyedByTheirKind) {
  EXPECT_EQ(json::to_string(SchedulerEvent{Triggered{AppWindow::BreathingPrompt}}),
            R"({"Triggered":"BreathingPrompt"})");
  EXPECT_EQ(json::to_string(SchedulerEvent{Closed{AppWindow::MicroBreath}}), R"({"Closed":"MicroBreath"})");
  // Reading accepts any known window, even the settings window, which has no reminder of its own.
  auto read = json::from_str<SchedulerEvent>(R"({"Closed":"Settings"})");
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(std::get<Closed>(*read).window, AppWindow::Settings);
  // Refused in turn: a kind without its window, an unknown kind, and an unknown window.
  EXPECT_FALSE(json::from_str<SchedulerEvent>(R"("Triggered")").has_value());
  EXPECT_FALSE(json::from_str<SchedulerEvent>(R"({"Opened":"Settings"})").has_value());
  EXPECT_FALSE(json::from_str<SchedulerEvent>(R"({"Triggered":"Window"})").has_value());
}

}  // namespace
}  // namespace tolvi::scheduler
