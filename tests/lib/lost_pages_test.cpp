// The program when its pages' web process ends by itself: what was on screen ends as its close would
// have ended it, and the next prompt plays on the new pages.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "program.hpp"
#include "scheduler/prompt.hpp"
#include "scheduler/scheduler.hpp"

namespace tolvi::lib {
namespace {

using namespace std::chrono_literals;
using shell::Json;
using testing::Program;

// Each test gets a fixture of its own, hence a fresh program with no renewals counted and an empty
// `closed`. Time is virtual: timers run when a test advances the clock, which lets the tests check
// a limit to the millisecond.
struct Crash : ::testing::Test {
  void SetUp() override {
    // Past the onboarding, which would show the settings window.
    p.write_settings(R"({"pattern":{"Static":{"preset_id":1,"countdown_seconds":10.0,"rounds":8}},)"
                     R"("scheduler":{"interval":{"mode":"fixed","minutes":45}},"completed_onboarding":true})");
    ASSERT_TRUE(p.start().has_value());
    p.app().events().listen(scheduler::closed_event, [this](const shell::Event& e) { closed.push_back(e.payload); });
  }
  // Empty when no prompt holds the claim, which is what lets the next one open.
  std::optional<AppWindow> open_prompt() { return scheduler::scheduler_of(p.app())->open_prompt(); }
  bool visible(AppWindow window) { return p.harness().backend().window(label(window))->visible; }
  void end_web_process() {
    p.harness().backend().end_web_process();
    p.harness().settle();
  }
  // Counts over the program's whole life, so a test that has already caused renewals compares with
  // a number taken beforehand.
  std::ptrdiff_t renewals() { return std::ranges::count(p.harness().backend().ops(), "renew_pages"); }

  Program p;
  std::vector<Json> closed;
};

TEST_F(Crash, APromptOnScreenClosesAsItsPageWouldHaveClosedItAndTheLogSaysWhy) {
  const struct {
    AppWindow window;
    const char* variant;
  } cases[] = {{AppWindow::BreathingPrompt, "BreathingPrompt"}, {AppWindow::MicroBreath, "MicroBreath"}};
  // Both cases run in one program, so the second starts from what the first left behind, and
  // `closed` is emptied for each.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variant);
    closed.clear();
    ASSERT_EQ(scheduler::scheduler_of(p.app())->try_claim_prompt(scheduler::Asker::manual, c.window).outcome,
              scheduler::Claim::granted);
    // Needed in each round: the window is not shown until its page listens, and the pages made
    // after a crash start without listeners.
    p.page(std::string(label(c.window))).listen(scheduler::triggered_event);
    scheduler::trigger_prompt(p.app(), c.window, std::nullopt);
    p.harness().settle();
    ASSERT_TRUE(visible(c.window));
    const auto before = renewals();

    end_web_process();
    EXPECT_FALSE(visible(c.window));
    EXPECT_EQ(open_prompt(), std::nullopt) << "the next reminder, link or tray item may open";
    EXPECT_THAT(closed, ::testing::ElementsAre(Json{{"Closed", c.variant}})) << "the end-of-prompt shortcuts run";
    EXPECT_TRUE(p.logs().contains(fmt::format("prompt ended with its page window={}", label(c.window))));
    EXPECT_EQ(renewals(), before + 1) << "made again at once, not a second later as after a close";
    // Two seconds is past the one-second delay that follows an ordinary close, so a renewal still
    // pending from this ending would show up here.
    p.harness().advance(2s);
    EXPECT_EQ(renewals(), before + 1);
  }
}

TEST_F(Crash, WhileIdleTheNextPromptWaitsForItsNewPageAndPlays) {
  end_web_process();
  EXPECT_THAT(closed, ::testing::IsEmpty());
  EXPECT_FALSE(p.logs().contains("prompt ended with its page"));
  auto& prompt = p.page("breathing_prompt");
  // The command succeeds though nothing can be shown yet. The trigger is held until the page
  // listens, then delivered exactly once.
  ASSERT_TRUE(p.page("settings").invoke("show_prompt").ok);
  EXPECT_FALSE(visible(AppWindow::BreathingPrompt)) << "not before its new page listens";
  prompt.listen(scheduler::triggered_event);
  EXPECT_TRUE(visible(AppWindow::BreathingPrompt));
  EXPECT_EQ(prompt.events(scheduler::triggered_event).size(), 1u);
}

TEST_F(Crash, PagesMadeAgainRightAfterAPromptAreNotMadeAgainOnceMoreForIt) {
  auto& prompt = p.page("breathing_prompt");
  auto& settings = p.page("settings");
  prompt.listen(scheduler::triggered_event);
  ASSERT_TRUE(settings.invoke("show_prompt").ok);
  ASSERT_TRUE(prompt.invoke("close_prompt", {{"window", "BreathingPrompt"}}).ok);
  // The close asks for new pages one second later; the crash comes halfway and renews them at
  // once. At 1.5 s, past the time the close had set, the count must still be 1.
  p.harness().advance(500ms);
  end_web_process();
  EXPECT_EQ(renewals(), 1);
  p.harness().advance(1s);
  EXPECT_EQ(renewals(), 1) << "the renewal asked for by the close is done";

  // Two prompts closed within a second: the pages are made again once.
  prompt.listen(scheduler::triggered_event);
  // The closes are 600 ms apart, so the second falls before the first one's second is up. The
  // final count of 2 is one renewal for the crash and one for this pair.
  for (int n = 0; n < 2; ++n) {
    ASSERT_TRUE(settings.invoke("show_prompt").ok);
    ASSERT_TRUE(prompt.invoke("close_prompt", {{"window", "BreathingPrompt"}}).ok);
    p.harness().advance(600ms);
  }
  p.harness().advance(2s);
  EXPECT_EQ(renewals(), 2);
}

TEST_F(Crash, APromptThatDoesNotStartPlayingEndsWithItsPagesAndOneThatPlaysStaysOn) {
  auto& prompt = p.page("breathing_prompt");
  prompt.listen(scheduler::triggered_event);
  // ASSERT returns from the function it stands in, so a failure here ends the lambda and not the
  // test.
  const auto show = [&] {
    ASSERT_EQ(scheduler::scheduler_of(p.app())
                  ->try_claim_prompt(scheduler::Asker::manual, AppWindow::BreathingPrompt)
                  .outcome,
              scheduler::Claim::granted);
    scheduler::trigger_prompt(p.app(), AppWindow::BreathingPrompt, std::nullopt);
    p.harness().settle();
    ASSERT_TRUE(visible(AppWindow::BreathingPrompt));
  };
  const std::string stalled = "scheduler breathing_prompt: the prompt did not start playing within 10s";

  // Its session starts with the streak's progress, a little before its first phase.
  show();
  // The page reports that it plays at 9 s, inside the ten-second limit. The further minute shows
  // that the limit is lifted and not merely restarted, which would have ended the prompt at 19 s.
  p.harness().advance(9s);
  EXPECT_TRUE(prompt.invoke(std::string(scheduler::prompt_playing_call)).ok) << "a command the page can make";
  p.harness().advance(1min);
  EXPECT_TRUE(visible(AppWindow::BreathingPrompt));
  EXPECT_FALSE(p.logs().contains(stalled));
  ASSERT_TRUE(prompt.invoke("close_prompt", {{"window", "BreathingPrompt"}}).ok);
  // Lets the renewal owed to this close happen first, so that `before` includes it and the count
  // below is down to the stalled prompt alone.
  p.harness().advance(2s);
  const auto before = renewals();
  closed.clear();

  // Its page empty, or its code never run: it never asks.
  p.page("breathing_prompt").listen(scheduler::triggered_event);
  show();
  // Still on screen at 9.999 s and gone at 10 s, which pins the limit from both sides.
  p.harness().advance(10s - 1ms);
  EXPECT_TRUE(visible(AppWindow::BreathingPrompt));
  p.harness().advance(1ms);
  EXPECT_TRUE(p.logs().contains(stalled));
  EXPECT_FALSE(visible(AppWindow::BreathingPrompt));
  EXPECT_EQ(open_prompt(), std::nullopt) << "the next reminder, link or tray item may open";
  EXPECT_THAT(closed, ::testing::ElementsAre(Json{{"Closed", "BreathingPrompt"}})) << "ended as its close would";
  EXPECT_EQ(renewals(), before + 1);
}

TEST_F(Crash, AShownSettingsWindowShowsItsNewPageStartedFromItsLastHandOver) {
  const Json shown = {{"activeSection", "playlists"}, {"collapsedGroups", Json::array()}};
  auto& settings = p.page("settings");
  ASSERT_TRUE(p.app().get_window("settings")->show().has_value());
  // The page hands its state to the program, which outlives the web process; the new page asks for
  // it with kept_page_state. Being marked not renewable must not stop it from being given back
  // after a crash.
  ASSERT_TRUE(settings.invoke("keep_page_state", {{"state", shown}, {"renewable", false}}).ok);

  end_web_process();
  EXPECT_TRUE(visible(AppWindow::Settings));
  EXPECT_EQ(settings.invoke("kept_page_state").value, shown) << "also when it was not at rest";
  EXPECT_TRUE(p.app().shown_since_page_load("settings")) << "its new page is on screen: it is kept after a prompt";
}

}  // namespace
}  // namespace tolvi::lib
