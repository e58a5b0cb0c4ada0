/*
 * Runs the onboarding in a headless shell and compares the window operations and log lines it
 * causes. The setup hook starts it; after 1300 ms it shows the settings window above the others,
 * then waits for the onboarding:completed event and lets the window go. The hook has to be set
 * before the harness starts, and time passes when a test advances it. The later fixtures add the
 * hiding of the window on close and a program with no settings window.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "context/permissions.hpp"
#include "onboarding/onboarding.hpp"
#include "platform/log/capture.hpp"
#include "platform/shell/headless/headless.hpp"

namespace tolvi::onboarding {
namespace {

using namespace std::chrono_literals;
using shell::headless::Harness;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using Ops = std::vector<std::string>;

// The steps in the order they must run. The failure test walks through this list by index and
// takes the part before the space as the name of the operation.
const Ops shown = {"show", "set_always_on_top true", "set_focusable true", "set_focus"};

// The windows start hidden, so a visible one has been shown by the code under test. The real
// permission table is used, so the pages emit their events under the program's own rules.
shell::Context context_with(std::vector<std::string> labels) {
  shell::Context c{.product_name = "Tolvi", .version = "1.3.2", .identifier = "io.tolviapp.breathe.app"};
  for (auto& l : labels) c.windows.push_back({.label = std::move(l), .visible = false});
  c.permissions = context::build_permission_table();
  return c;
}

// Takes the first list by value, so the constant shown is copied and not extended.
Ops concat(Ops a, const Ops& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// As the setup step does on a first start.
void onboard_at_setup(Harness& h) {
  h.app().set_setup_hook([](shell::App& app) -> std::expected<void, std::string> {
    setup_onboarding(app);
    return {};
  });
}

// The settings page is where the onboarding runs and where its end is emitted from.
struct Onboarding : ::testing::Test {
  // The labels decide which windows exist, which lets a derived fixture leave out the settings
  // window.
  explicit Onboarding(std::vector<std::string> labels = {"settings", "notification"})
      : h(context_with(std::move(labels))) {
    onboard_at_setup(h);
  }

  void start() {
    ASSERT_TRUE(h.start().has_value());
    // Drops the operations of start-up, such as create, so the tests list just what the onboarding
    // does.
    h.backend().clear_ops();
  }
  void complete() { EXPECT_TRUE(h.page("settings").emit("onboarding:completed", {{"any", "payload"}}).ok); }
  Ops settings_ops() { return h.backend().ops_of("settings"); }
  std::vector<std::string> lines() { return log.texts("tolvi_lib::onboarding"); }

  // Declared before the harness, so it is capturing before the harness is built and until after it
  // is gone.
  log::Capture log;
  Harness h;
};

TEST_F(Onboarding, ShowsTheSettingsWindowOnTopAfterTheWaitAndReleasesItWhenCompleted) {
  start();
  // One millisecond short of the wait: nothing may have happened yet.
  h.advance(1299ms);
  EXPECT_THAT(settings_ops(), IsEmpty());
  EXPECT_THAT(lines(), IsEmpty());

  h.advance(1ms);
  EXPECT_EQ(settings_ops(), shown);
  EXPECT_THAT(lines(), ElementsAre("onboarding started"));
  // Points at the backend's own record of the window, so the checks after complete() read its new
  // state through the same pointer.
  const auto* window = h.backend().window("settings");
  EXPECT_TRUE(window->visible && window->always_on_top && window->focused);

  h.advance(1h);
  EXPECT_EQ(settings_ops(), shown) << "it waits as long as it takes";

  complete();
  EXPECT_EQ(settings_ops(), concat(shown, {"set_always_on_top false"}));
  EXPECT_THAT(lines(), ElementsAre("onboarding started", "onboarding completed"));
  EXPECT_FALSE(window->always_on_top);
  EXPECT_TRUE(window->visible);
}

TEST_F(Onboarding, AnEventBeforeTheWaitIsKeptAndEndsItAtOnce) {
  start();
  h.advance(500ms);
  complete();
  EXPECT_THAT(lines(), IsEmpty());
  EXPECT_THAT(settings_ops(), IsEmpty()) << "the window is shown all the same";

  // 500 and 800 ms make up the full wait. The event kept from before then ends the onboarding in
  // the same advance that shows the window.
  h.advance(800ms);
  EXPECT_EQ(settings_ops(), concat(shown, {"set_always_on_top false"}));
  EXPECT_THAT(lines(), ElementsAre("onboarding started", "onboarding completed"));
}

TEST_F(Onboarding, TwoEventsEndItOnce) {
  start();
  complete();
  complete();
  h.advance(1300ms);
  // The third event comes when the onboarding is already over and must find nothing left to end.
  complete();
  h.advance(1s);
  EXPECT_THAT(lines(), ElementsAre("onboarding started", "onboarding completed"));
  EXPECT_EQ(settings_ops(), concat(shown, {"set_always_on_top false"}));
}

TEST_F(Onboarding, TheFirstFailingStepEndsTheShowSequenceAndTheWaitGoesOn) {
  for (std::size_t failing = 0; failing < shown.size(); ++failing) {
    const std::string op = shown[failing].substr(0, shown[failing].find(' '));
    SCOPED_TRACE(op);
    Harness fresh(context_with({"settings"}));
    // Makes this one operation fail. It is still recorded, so the list ends with the step that
    // failed.
    fresh.backend().fail("settings", op);
    onboard_at_setup(fresh);
    ASSERT_TRUE(fresh.start().has_value());
    // The log is shared by the rounds of the loop, so it is emptied before this round's lines are
    // counted.
    log.clear();
    fresh.advance(1300ms);
    // With failing at 1 this is show and set_always_on_top true; the two focus steps are no longer
    // tried.
    const Ops attempted(shown.begin(), shown.begin() + static_cast<std::ptrdiff_t>(failing) + 1);
    // This harness keeps its start-up operations, so the list begins with create.
    EXPECT_EQ(fresh.backend().ops_of("settings"), concat({"create"}, attempted));

    EXPECT_TRUE(fresh.page("settings").emit("onboarding:completed", nullptr).ok);
    // Releasing the window is tried whichever step failed, even when setting it on top was the
    // one.
    EXPECT_EQ(fresh.backend().ops_of("settings"), concat(concat({"create"}, attempted), {"set_always_on_top false"}));
    EXPECT_THAT(log.texts("tolvi_lib::onboarding"), ElementsAre("onboarding started", "onboarding completed"));
  }
}

TEST_F(Onboarding, ASettingsWindowGoneWhenTheEventComesIsLeftAlone) {
  start();
  h.advance(1300ms);
  // Without the window-event hook nothing refuses the close, so the window really goes.
  h.page("settings").invoke("plugin:window|close");
  ASSERT_EQ(h.backend().window("settings"), nullptr);
  h.backend().clear_ops();

  // Sent from the other page, since the settings page went with its window.
  EXPECT_TRUE(h.page("notification").emit("onboarding:completed", nullptr).ok);
  EXPECT_THAT(lines(), ElementsAre("onboarding started", "onboarding completed"));
  EXPECT_THAT(h.backend().ops(), IsEmpty());
}

// With the program's close handling: a close request only hides the window.
struct OnboardingWithCloseHook : Onboarding {
  OnboardingWithCloseHook() {
    h.app().set_window_event_hook([](shell::App& app, const shell::Window& window, shell::WindowEvent& event) {
      if (auto* close = std::get_if<shell::window_event::CloseRequested>(&event)) {
        (void)window.hide();
        close->prevent_close();
      }
      // Called for whatever event arrives, not just a close request. On a close the window has
      // been hidden by now, which is the state this call looks for.
      release_on_top_when_hidden(app, window, event);
    });
  }
  void close() { EXPECT_TRUE(h.page("settings").invoke("plugin:window|close").ok); }
  void show_again() {
    // Posted to the main thread's queue; the advance by 0 ms runs it without bringing a timer
    // closer.
    h.app().post_to_main([this] {
      (void)h.app().get_window("settings")->show();
      settings_window_shown(h.app());
    });
    h.advance(0ms);
  }
};

TEST_F(OnboardingWithCloseHook, HidingTheWindowReleasesOnTopAndShowingItAgainWhileItRunsSetsItAgain) {
  start();
  h.advance(1300ms);
  close();
  const auto* window = h.backend().window("settings");
  EXPECT_FALSE(window->visible);
  EXPECT_FALSE(window->always_on_top) << "an abandoned onboarding keeps nothing above the other windows";
  show_again();
  EXPECT_TRUE(window->visible && window->always_on_top);
  EXPECT_EQ(settings_ops(), concat(shown, {"hide", "set_always_on_top false", "show", "set_always_on_top true"}));

  complete();
  close();
  show_again();
  // After completion the second hide and show add no on-top operation, unlike the first pair.
  EXPECT_EQ(settings_ops(), concat(shown, {"hide", "set_always_on_top false", "show", "set_always_on_top true",
                                           "set_always_on_top false", "hide", "show"}))
      << "once completed, the window is a normal one";
  EXPECT_FALSE(window->always_on_top);
}

TEST_F(OnboardingWithCloseHook, AWindowHiddenBeforeTheOnboardingShowsIsLeftAlone) {
  start();
  // Closed before the 1300 ms have passed, so there is no on-top state to release, and showing the
  // window again must not set one.
  close();
  show_again();
  EXPECT_EQ(settings_ops(), (Ops{"hide", "show"}));
}

struct NoSettingsWindow : Onboarding {
  NoSettingsWindow() : Onboarding({"notification"}) {}
};

TEST_F(NoSettingsWindow, NothingHappens) {
  start();
  // No pending timer means that the missing window was noticed before the wait began, not after
  // it.
  EXPECT_EQ(h.runtime().pending_timers(), 0u) << "the task ended without waiting";
  h.advance(2s);
  EXPECT_TRUE(h.page("notification").emit("onboarding:completed", nullptr).ok);
  h.advance(2s);
  EXPECT_THAT(lines(), IsEmpty());
  EXPECT_THAT(h.backend().ops(), IsEmpty());
}

}  // namespace
}  // namespace tolvi::onboarding
