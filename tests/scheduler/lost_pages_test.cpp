// Reminders whose pages are made again and do not listen, or whose card's page goes while it counts
// down: on virtual time, on the headless shell.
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

// Without the loops, no reminder fires by itself, so the operations and log lines come only from
// the prompt a test triggers.
EngineOptions without_loops() {
  EngineOptions o;
  o.start_loops = false;
  return o;
}

// Started, with its pages made again as after a prompt: the new pages listen to nothing yet.
struct RenewedEngine {
  // The order matters: the pages can be made again only once the engine runs, and settling lets
  // that finish before a reminder is fired at pages that do not listen yet.
  RenewedEngine() {
    EXPECT_TRUE(e.start().has_value());
    EXPECT_TRUE(e.h.app().renew_pages().has_value());
    e.settle();
  }
  // Takes the open-prompt mark before triggering, as these tests follow when that mark is
  // released. The result of the claim is dropped, since a fresh engine has no other prompt open.
  void fire(AppWindow entry, std::optional<settings::Notification> notification) {
    (void)e.scheduler().try_claim_prompt(Asker::manual, entry);
    trigger_prompt(e.h.app(), entry, notification);
    e.settle();
  }
  Engine e{without_loops()};
};

// The wait is for the page that must hear the first event: the card's page if there is a preamble,
// otherwise the prompt's own page.
TEST(RenewedPages, AReminderWhosePageDoesNotListenInTimeIsGivenUpAndItsMarkReleased) {
  const settings::Notification preamble{settings::NotificationType::BreathingPrompt, 30};
  const struct {
    const char* name;
    AppWindow entry;
    std::optional<settings::Notification> notification;
    const char* waits_for;  // the window whose page is waited for
  } cases[] = {
      {"a breathing prompt's card", AppWindow::BreathingPrompt, preamble, "notification"},
      {"a breathing prompt without a card", AppWindow::BreathingPrompt, std::nullopt, "breathing_prompt"},
      {"a micro breath", AppWindow::MicroBreath, std::nullopt, "micro_breath_reminders"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RenewedEngine renewed;
    auto& e = renewed.e;
    renewed.fire(c.entry, c.notification);
    // One millisecond before the 20 s limit the reminder is still waiting and keeps its mark.
    e.run_until(19999ms);
    EXPECT_EQ(e.open_prompt(), std::string(label(c.entry)));
    e.run_until(1min);
    EXPECT_THAT(e.lines("", "given up"),
                ElementsAre(fmt::format("20 scheduler {}: the page of window {} did not listen within 20s, reminder "
                                        "given up",
                                        label(c.entry), c.waits_for)));
    EXPECT_EQ(e.open_prompt(), std::nullopt);
    // The first renewal comes from the set-up, the second from giving up. No show appears between
    // them, because a window is shown only once its page listens.
    EXPECT_THAT(e.ops(), ElementsAre("0 renew_pages", "20 renew_pages")) << "nothing shown; the pages are lost";
    EXPECT_THAT(e.events(), IsEmpty());
  }
}

// Counterpart to giving up: a listener that appears at 19.999 s still gets the reminder, and the
// run to one minute shows that the 20 s limit no longer applies afterwards.
TEST(RenewedPages, APageThatListensJustInTimeShowsItsReminder) {
  RenewedEngine renewed;
  auto& e = renewed.e;
  renewed.fire(AppWindow::MicroBreath, std::nullopt);
  e.run_until(19999ms);
  e.h.page("micro_breath_reminders").listen(triggered_event);
  e.settle();
  e.run_until(1min);
  EXPECT_THAT(e.ops(), ElementsAre("0 renew_pages", "19.999 micro_breath_reminders: show"));
  EXPECT_THAT(e.lines("", "given up"), IsEmpty());
  EXPECT_EQ(e.open_prompt(), "micro_breath_reminders");
}

// The card is showing and counting down when its page dies. The preamble must then end at once
// instead of running on to 30 s and opening a prompt.
TEST(LostPages, ACardWhosePageEndsWhileItCountsDownEndsItsPreambleWithoutAPrompt) {
  Engine e(without_loops());
  ASSERT_TRUE(e.start().has_value());
  trigger_prompt(e.h.app(), AppWindow::BreathingPrompt, e.claim(AppWindow::BreathingPrompt));
  e.run_until(5s);
  // Ends the pages' process 5 s in, well before the countdown would finish.
  e.h.backend().end_web_process();
  e.run_until(1min);
  EXPECT_THAT(e.lines(), ElementsAre("0 firing scheduler breathing_prompt notification=Some(BreathingPrompt)",
                                     "5 scheduler breathing_prompt: the page of window notification ended, reminder "
                                     "given up"));
  EXPECT_THAT(e.ops(),
              ElementsAre("0 notification: show", "5 web process ended", "5 renew_pages", "5 notification: hide"));
  // The card was announced, but no scheduler_triggered event follows, so the prompt was not
  // opened.
  EXPECT_THAT(e.events(), ElementsAre(R"(0.122 notification {"notification_type":"BreathingPrompt","duration":30})"));
  EXPECT_EQ(e.open_prompt(), std::nullopt) << "the next reminder may open";
  // The listener for the card's answer has to go as well, or a later answer could reach a reminder
  // that is already over.
  EXPECT_EQ(e.h.app().events().listener_count(notification_action_event), 0u);
}

}  // namespace
}  // namespace tolvi::scheduler
