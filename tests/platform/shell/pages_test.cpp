// The pages' life on the headless shell: waits for a page with their limit, pages lost when their web
// process ends by itself, hangs or goes without a word, and the wait before they are made again
// when that keeps happening.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "platform/log/capture.hpp"
#include "platform/shell/headless/headless.hpp"

namespace tolvi::shell {
namespace {

using headless::Harness;
using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// Both windows start hidden, so the regular pings to shown pages do not run until a test shows
// one. The listen command is granted to both, because a plugin command runs only where the table
// allows it.
Context two_windows() {
  Context c{.product_name = "Tolvi", .version = "1.3.2", .identifier = "io.tolviapp.breathe.app"};
  c.windows.push_back({.label = "settings", .title = "Settings", .visible = false});
  c.windows.push_back({.label = "notification", .title = "Notification", .visible = false});
  c.permissions.allowed["plugin:event|listen"] = {CommandGrant{.windows = {"notification", "settings"}}};
  return c;
}

std::vector<std::string> lines(const log::Capture& capture, log::Level level) {
  std::vector<std::string> out;
  for (const auto& record : capture.records())
    if (record.level == level) out.push_back(record.text);
  return out;
}

TEST(EventBus, ACancelledWaitNeverRunsAndAPagesEndRunsWhatWaitsOnThatPage) {
  // The delivery callback does nothing, since these waits depend on registrations alone and no
  // event has to reach a page.
  EventBus bus([](const std::string&, std::uint32_t, const Event&) {});
  std::vector<std::string> ran;
  bus.listen_page("prompt", "triggered", 1);
  // The page already listens, so the callback runs inside the call and there is no wait to give an
  // id for.
  EXPECT_EQ(bus.when_page_listens("prompt", "triggered", [&] { ran.push_back("listening"); }), std::nullopt)
      << "no wait for a page that listens";

  auto cancelled = bus.when_page_listens("prompt", "closed", [&] { ran.push_back("cancelled"); });
  ASSERT_TRUE(cancelled.has_value());
  EXPECT_TRUE(bus.cancel_wait(*cancelled));
  EXPECT_FALSE(bus.cancel_wait(*cancelled)) << "a wait ends once";
  // The page now registers the very name the cancelled wait was for; a wait that had survived its
  // cancelling would run here and show up in ran.
  bus.listen_page("prompt", "closed", 2);

  const auto card_goes = bus.when_page_goes("card", [&] { ran.push_back("card gone"); });
  const auto cancelled_goes = bus.when_page_goes("card", [&] { ran.push_back("cancelled gone"); });
  EXPECT_TRUE(bus.cancel_wait(cancelled_goes));
  bus.forget_page("prompt");
  EXPECT_EQ(ran, std::vector<std::string>{"listening"}) << "another page's end";
  bus.forget_page("card");
  // The second call finds no wait left, so the callback must not run twice.
  bus.forget_page("card");
  EXPECT_EQ(ran, (std::vector<std::string>{"listening", "card gone"}));
  EXPECT_FALSE(bus.cancel_wait(card_goes)) << "it has run";
}

TEST(PageWaits, APageThatDoesNotListenInTimeIsGivenUpAndThePagesAreMadeAgain) {
  Harness h{two_windows()};
  log::Capture capture;
  ASSERT_TRUE(h.start().has_value());
  std::vector<std::string> ran;
  h.app().when_page_listens(
      "notification", "tick", PageWait::always, [&] { ran.push_back("ready"); }, [&] { ran.push_back("gave up"); });
  // One millisecond short of the limit nothing may have happened yet: no callback, and only the
  // two creations among the operations. The last millisecond below then pins the limit exactly.
  h.advance(page_listen_limit - 1ms);
  EXPECT_THAT(ran, IsEmpty());
  EXPECT_THAT(h.backend().ops(), ElementsAre("settings: create", "notification: create"));

  h.advance(1ms);
  EXPECT_THAT(ran, ElementsAre("gave up"));
  EXPECT_EQ(h.backend().ops().back(), "renew_pages");
  EXPECT_THAT(lines(capture, log::Level::info),
              ElementsAre("the pages were made again (the page of window notification did not listen within 20s)"));
  h.page("notification").listen("tick");
  EXPECT_THAT(ran, ElementsAre("gave up")) << "a page that listens later finds nothing waiting";
}

TEST(PageWaits, APageThatListensInTimeEndsItsWaitWithNothingLeftBehind) {
  Harness h{two_windows()};
  ASSERT_TRUE(h.start().has_value());
  std::vector<std::string> ran;
  auto wait = [&](PageWait how, const std::string& name) {
    h.app().when_page_listens(
        "notification", "tick", how, [&ran, name] { ran.push_back(name); }, [&ran] { ran.push_back("gave up"); });
  };
  // With once_made_again a page that was never renewed is not waited for, so the callback runs at
  // once and leaves no timer.
  wait(PageWait::once_made_again, "at once: never made again");
  EXPECT_EQ(h.runtime().pending_timers(), 0u);

  wait(PageWait::always, "heard");
  h.advance(page_listen_limit - 1ms);
  h.page("notification").listen("tick");
  h.settle();
  // Watching a page that is waited for has a timer of its own. It is not cancelled when the wait
  // ends but stops at its next turn, so one ping interval must pass before no timer is left.
  h.advance(page_ping_interval);
  EXPECT_EQ(h.runtime().pending_timers(), 0u)
      << "the limit's timer went with the wait, the watch over the waited page at its next turn";
  // A minute is well past the limit, so a limit timer that was still armed would give up and renew
  // the pages here.
  h.advance(1min);
  EXPECT_THAT(ran, ElementsAre("at once: never made again", "heard"));
  EXPECT_EQ(std::ranges::count(h.backend().ops(), "renew_pages"), 0);
}

TEST(PageWaits, TheLimitCountsFromWhenThePagesAreBackNotThroughTheWaitBeforeThem) {
  // Times are seconds from the start. In the third case the losses at 0, 1 and 2 bring a 5 s
  // back-off, so the pages return at 7 and the limit ends at 27. The wait is older than those
  // pages, so they are made once more; as the fourth loss within a minute that costs 10 s, to 37,
  // and 20 s more give 57. In the last case the pages return at 80 and the limit ends at 100; the
  // loss at 40 is then a full minute old and no longer counts, so there is no back-off and the end
  // is 120.
  const struct {
    const char* name;
    std::vector<int> losses;     // seconds: ends of the web process
    std::optional<int> renewal;  // the program's own renewal
    int wait_at;
    std::optional<int> waited_again_at;  // the pages made once more for it: it outlived theirs
    int given_up_at;
  } cases[] = {
      {"no loss: 20 s from the wait", {}, {}, 0, {}, 20},
      {"made again during the wait: 20 s from then", {}, 15, 0, 35, 55},
      {"a wait begun in a 5 s back-off", {0, 1, 2}, {}, 3, 27, 57},  // a fourth loss: 10 s back
      {"a back-off begun during the wait", {10, 11, 12}, {}, 0, 37, 67},
      {"a wait begun in a 40 s back-off", {0, 1, 2, 8, 19, 40}, {}, 41, 100, 120},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h{two_windows()};
    log::Capture capture;
    ASSERT_TRUE(h.start().has_value());
    std::vector<std::string> ran;
    std::vector<std::pair<int, std::function<void()>>> timeline;
    timeline.reserve(c.losses.size() + 2);
    for (int at : c.losses) timeline.emplace_back(at, [&h] { h.backend().end_web_process(); });
    if (c.renewal) timeline.emplace_back(*c.renewal, [&h] { ASSERT_TRUE(h.app().renew_pages().has_value()); });
    timeline.emplace_back(c.wait_at, [&] {
      h.app().when_page_listens(
          "notification", "tick", PageWait::always, [&] { ran.push_back("ready"); }, [&] { ran.push_back("gave up"); });
    });
    // The wait is added last but may come first, as in the fourth case, where it begins at 0 and
    // the losses at 10. Steps at the same second would keep the order they were added in.
    std::ranges::stable_sort(timeline, {}, &std::pair<int, std::function<void()>>::first);
    int now = 0;
    for (auto& [at, step] : timeline) {
      // The clock moves by differences: steps at 0, 1, 2 and 3 advance it by 0, 1, 1 and 1.
      h.advance(std::chrono::seconds(at - now));
      now = at;
      step();
      h.settle();
    }
    const std::string again =
        "the page of window notification did not listen within 20s; it is waited for once more, "
        "on new pages";
    if (c.waited_again_at) {
      // The same edge is tested here as at the final giving up: silent one millisecond before,
      // told exactly on time.
      h.advance(std::chrono::seconds(*c.waited_again_at - now) - 1ms);
      EXPECT_THAT(lines(capture, log::Level::warn), Not(Contains(again)));
      h.advance(1ms);
      EXPECT_THAT(lines(capture, log::Level::warn), Contains(again));
      now = *c.waited_again_at;
    }
    h.advance(std::chrono::seconds(c.given_up_at - now) - 1ms);
    EXPECT_THAT(ran, IsEmpty());
    h.advance(1ms);
    EXPECT_THAT(ran, ElementsAre("gave up"));
    // The second try is made once at most, so a wait cannot keep renewing the pages for ever.
    EXPECT_EQ(std::ranges::count(lines(capture, log::Level::warn), again), c.waited_again_at ? 1 : 0);
  }
}

TEST(PageWaits, AWaitBegunDuringA40sBackOffIsHeardOnceItsPageIsBack) {
  Harness h{two_windows()};
  log::Capture capture;
  ASSERT_TRUE(h.start().has_value());
  int now = 0;
  // From the third on, each loss comes a second after the pages are back from the one before:
  // back-offs of 5, 10 and 20 s end at 7, 18 and 39. A loss during a back-off would not be
  // counted, so the spacing is needed to reach the sixth and its 40 s.
  for (int at : {0, 1, 2, 8, 19, 40}) {
    h.advance(std::chrono::seconds(at - now));
    now = at;
    h.backend().end_web_process();
    h.settle();
  }
  EXPECT_EQ(lines(capture, log::Level::warn).back(),
            "the pages were lost 6 times within a minute; they are made again in 40s");
  h.advance(1s);
  std::vector<std::string> ran;
  h.app().when_page_listens(
      "notification", "tick", PageWait::always, [&] { ran.push_back("ready"); }, [&] { ran.push_back("gave up"); });
  // The clock is now at 99 s. Counted from the start of the wait at 41 s the limit would have
  // passed at 61 s; counted from the pages' return it has one second left.
  h.advance(58s);
  EXPECT_THAT(ran, IsEmpty()) << "past the limit, but the pages were back only at 80 s";
  h.page("notification").listen("tick");
  EXPECT_THAT(ran, ElementsAre("ready"));
}

TEST(PageCalls, APageThatDoesNotMakeTheCallInTimeStallsUnlessAnotherWaitOrNewPagesEndedItsWait) {
  Harness h{two_windows()};
  ASSERT_TRUE(h.start().has_value());
  std::vector<std::string> stalled;
  auto wait = [&](const std::string& name) {
    // The name is copied because the callback runs long after this helper has returned; stalled
    // belongs to the test and outlives it.
    h.app().when_page_calls("settings", "begin", 10s, [&stalled, name] { stalled.push_back(name); });
  };
  wait("called in time");
  h.advance(9s);
  // No command handler is set in this test. That the page makes the call is what ends the wait,
  // whatever answer it gets.
  h.page("settings").invoke("begin");
  wait("not called");
  h.advance(10s - 1ms);
  // Neither the same command from another page nor another command from the same page ends the
  // wait. The clock is at 18.999 s here, so the first wait, due at 10 s, is also shown to have
  // ended.
  h.page("notification").invoke("begin");
  h.page("settings").invoke("another");
  EXPECT_THAT(stalled, IsEmpty());
  h.advance(1ms);
  EXPECT_THAT(stalled, ElementsAre("not called"));

  wait("replaced");
  h.advance(5s);
  wait("the newer");
  // The older wait began at 19 s and would have stalled at 29 s; the clock is now at 30 s. The
  // newer one began at 24 s and runs out at 34 s, after the next 4 s.
  h.advance(6s);
  EXPECT_THAT(stalled, ElementsAre("not called")) << "the older wait went";
  h.advance(4s);
  EXPECT_THAT(stalled, ElementsAre("not called", "the newer"));

  wait("pages made again");
  // New pages drop the wait without calling it stalled, as the page it was about no longer exists.
  ASSERT_TRUE(h.app().renew_pages().has_value());
  h.advance(1min);
  EXPECT_THAT(stalled, ElementsAre("not called", "the newer"));
}

TEST(PageWatch, AShownPageThatStopsAnsweringIsLostTenSecondsAfterThePingItLeftUnanswered) {
  Harness h{two_windows()};
  log::Capture capture;
  ASSERT_TRUE(h.start().has_value());
  ASSERT_TRUE(h.app().get_window("settings")->show().has_value());
  h.advance(1min);
  EXPECT_EQ(std::ranges::count(h.backend().ops(), "renew_pages"), 0) << "a page that answers is left alone";

  // Asked every 2 s: the ping at 62 s was answered, the one at 64 s is not.
  h.advance(3s);
  h.backend().stop_web_process();
  // This stops at 73.999 s. The unanswered ping went out at 64 s, so its ten seconds end with the
  // next millisecond.
  h.advance(11s - 1ms);
  EXPECT_EQ(h.backend().ops().back(), "web process stopped");
  h.advance(1ms);
  EXPECT_EQ(h.backend().ops().back(), "renew_pages");
  EXPECT_THAT(lines(capture, log::Level::warn), ElementsAre("the page of window settings did not answer within 10s"));
  EXPECT_THAT(lines(capture, log::Level::info),
              ElementsAre("the pages were made again (the page of window settings did not answer)"));
  EXPECT_TRUE(h.backend().window("settings")->visible) << "it shows its new page";
  h.advance(1min);
  EXPECT_EQ(std::ranges::count(h.backend().ops(), "renew_pages"), 1) << "the new page answers";
}

TEST(PageWatch, PagesThatSaidTheyWouldBeBusyHaveAMinuteToAnswerUntilTheyAreMadeAgain) {
  Harness h{two_windows()};
  log::Capture capture;
  ASSERT_TRUE(h.start().has_value());
  ASSERT_TRUE(h.app().get_window("settings")->show().has_value());
  h.advance(1min + 3s);
  h.app().expect_busy_pages("notification");  // any page: they share one process
  h.backend().stop_web_process();
  // The ping at 64 s goes unanswered; the busy minute from 63 s ends at 123 s, checked at 124 s.
  h.advance(61s - 1ms);
  EXPECT_EQ(std::ranges::count(h.backend().ops(), "renew_pages"), 0) << "busy, as it said it would be";
  h.advance(1ms);
  EXPECT_EQ(std::ranges::count(h.backend().ops(), "renew_pages"), 1) << "a minute is the most it has";
  EXPECT_THAT(lines(capture, log::Level::warn), ElementsAre("the page of window settings did not answer within 10s"));

  h.app().expect_busy_pages("settings");
  // This renewal is the second one and must drop the notice given just before it. The process
  // stops a second later, and 13 s cover the next ping, at most 2 s away, and its 10 s. Had the
  // notice been kept, the third renewal would not have come in that time.
  ASSERT_TRUE(h.app().renew_pages().has_value());
  h.advance(1s);
  h.backend().stop_web_process();
  h.advance(13s);
  EXPECT_EQ(std::ranges::count(h.backend().ops(), "renew_pages"), 3) << "new pages are not busy for the old ones";
}

TEST(PageWatch, OnlyShownWindowsAreAskedAndOneShownAgainStartsAfresh) {
  Harness h{two_windows()};
  log::Capture capture;
  ASSERT_TRUE(h.start().has_value());
  auto settings = *h.app().get_window("settings");
  // The process is already stopped while both windows are hidden, so the minute that follows shows
  // that hidden pages are not pinged.
  h.backend().stop_web_process();
  h.advance(1min);
  ASSERT_TRUE(settings.show().has_value());
  // Long enough for pings to go unanswered, too short for ten seconds to pass on one of them.
  // Hiding the window has to forget them.
  h.advance(8s);
  ASSERT_TRUE(settings.hide().has_value());
  h.advance(5min);
  EXPECT_EQ(std::ranges::count(h.backend().ops(), "renew_pages"), 0);
  EXPECT_EQ(h.runtime().pending_timers(), 0u) << "nothing is watched while no window shows";

  ASSERT_TRUE(settings.show().has_value());
  // The first ping goes out 2 s after showing and has 10 s to be answered, hence 12 s. A ping kept
  // from the earlier showing would have the pages renewed at the first check.
  h.advance(12s - 1ms);
  EXPECT_EQ(std::ranges::count(h.backend().ops(), "renew_pages"), 0) << "the ping left before is not counted";
  h.advance(1ms);
  EXPECT_EQ(std::ranges::count(h.backend().ops(), "renew_pages"), 1);
}

TEST(PageWatch, PagesNoWebProcessServesAreMadeAgainBeforeAWindowShowsOrAPageIsWaitedFor) {
  Harness h{two_windows()};
  log::Capture capture;
  ASSERT_TRUE(h.start().has_value());
  // The app gets no signal of this loss; it has to find out for itself when it next needs a page.
  h.backend().lose_web_process_silently();
  ASSERT_TRUE(h.app().get_window("settings")->show().has_value());
  // The order matters: renewing first means that the window comes up with a live page, and that
  // the showing counts for the new page.
  EXPECT_THAT(std::vector<std::string>(h.backend().ops().end() - 3, h.backend().ops().end()),
              ElementsAre("web process gone", "renew_pages", "settings: show"));
  EXPECT_TRUE(h.app().shown_since_page_load("settings"));

  // This is the second loss at the same moment, still below the three that start a back-off, so
  // the renewal is immediate. As the pages have been made again, once_made_again now really waits.
  h.backend().lose_web_process_silently();
  std::vector<std::string> ran;
  h.app().when_page_listens(
      "notification", "tick", PageWait::once_made_again, [&] { ran.push_back("ready"); }, [] {});
  EXPECT_EQ(h.backend().ops().back(), "renew_pages");
  EXPECT_THAT(ran, IsEmpty()) << "it waits for the new page";
  h.page("notification").listen("tick");
  EXPECT_THAT(ran, ElementsAre("ready"));

  // Gone while a page is waited for, no window shown: found at the next check, 2 s after the wait
  // began, not when it runs out.
  ASSERT_TRUE(h.app().get_window("settings")->hide().has_value());
  // The two losses above leave the one-minute window here; otherwise the next would be the third
  // and be put off by 5 s.
  h.advance(1min);
  h.app().when_page_listens(
      "notification", "tock", PageWait::always, [&] { ran.push_back("tock"); }, [] {});
  h.advance(1s);
  h.backend().lose_web_process_silently();
  h.advance(1s - 1ms);
  EXPECT_EQ(h.backend().ops().back(), "web process gone");
  h.advance(1ms);
  EXPECT_EQ(h.backend().ops().back(), "renew_pages");
  h.advance(15s);
  h.page("notification").listen("tock");
  EXPECT_THAT(ran, ElementsAre("ready", "tock")) << "the wait goes on for the new page";
  EXPECT_THAT(lines(capture, log::Level::warn), ElementsAre("no web process serves the page of window settings",
                                                            "no web process serves the page of window notification",
                                                            "no web process serves the page of window notification"));

  h.advance(PageLosses::window);  // a loss of its own, not a third within the minute
  // The pages are also lost when their network process ends, though their web process has not.
  h.backend().end_network_process();
  h.settle();
  EXPECT_EQ(h.backend().ops().back(), "renew_pages");
  EXPECT_THAT(lines(capture, log::Level::error), ElementsAre("the network process of the pages ended"));
}

TEST(LostPages, AnEndedWebProcessIsToldOnceWhatTheyShowedEndsAndNewPagesComeInShownWindows) {
  Harness h{two_windows()};
  log::Capture capture;
  std::vector<std::size_t> hook_saw_listeners;
  // The hook notes how many listeners are left when it runs. Zero shows that the old page's
  // registration was removed before the hook was called, and a single entry that it was called
  // once.
  h.app().set_pages_lost_hook([&](App& app) { hook_saw_listeners.push_back(app.events().listener_count("tick")); });
  ASSERT_TRUE(h.start().has_value());
  h.page("notification").listen("tick");
  ASSERT_TRUE(h.app().get_window("settings")->show().has_value());

  h.backend().end_web_process();
  h.settle();
  EXPECT_THAT(hook_saw_listeners, ElementsAre(0u)) << "once, with the old pages already gone";
  EXPECT_THAT(lines(capture, log::Level::error), ElementsAre("the web process of the pages ended (crashed)"));
  EXPECT_THAT(lines(capture, log::Level::info), ElementsAre("the pages were made again (their web process ended)"));
  const auto& ops = h.backend().ops();
  EXPECT_THAT(std::vector<std::string>(ops.end() - 2, ops.end()), ElementsAre("web process ended", "renew_pages"));
  EXPECT_TRUE(h.backend().window("settings")->visible);
  EXPECT_TRUE(h.app().shown_since_page_load("settings")) << "its new page is on screen as soon as it loads";
  EXPECT_FALSE(h.app().shown_since_page_load("notification"));
}

TEST(LostPages, FromTheThirdLossWithinAMinuteTheyWaitLongerEachTimeUpToAMinute) {
  // Two losses within a minute cost nothing; the third waits 5 s and each further one doubles
  // that: 10, 20, 40, then 60 in place of 80. A loss exactly 60 s old no longer counts, so losses
  // a minute apart never wait. At 81 only the one at 40 is still inside the minute, which makes
  // two and a wait of 0.
  const struct {
    const char* name;
    std::vector<int> losses;  // seconds from the first
    std::vector<int> waits;   // before each is made again
  } cases[] = {
      {"three in a minute", {0, 1, 2}, {0, 0, 5}},
      {"a minute apart", {0, 60, 120, 180}, {0, 0, 0, 0}},
      {"doubling, then the older ones fall out of the minute", {0, 1, 2, 8, 19, 40, 81}, {0, 0, 5, 10, 20, 40, 0}},
      {"never past a minute", {0, 1, 2, 3, 4, 5, 6, 7, 8}, {0, 0, 5, 10, 20, 40, 60, 60, 60}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The counting is tested by itself, with times passed in, so no shell or clock is involved and
    // only the differences between the times matter.
    PageLosses losses;
    std::vector<int> waits;
    waits.reserve(c.losses.size());
    for (int at : c.losses)
      waits.push_back(static_cast<int>(
          std::chrono::duration_cast<std::chrono::seconds>(losses.note(rt::SteadyTime(std::chrono::seconds(1000 + at))))
              .count()));
    EXPECT_EQ(waits, c.waits);
  }
}

TEST(LostPages, WhileTheyWaitToBeMadeAgainAnotherLossOrTheProgramsOwnRenewalChangesNothing) {
  Harness h{two_windows()};
  log::Capture capture;
  int hooks = 0;
  h.app().set_pages_lost_hook([&](App&) { ++hooks; });
  ASSERT_TRUE(h.start().has_value());
  auto renewals = [&] { return std::ranges::count(h.backend().ops(), "renew_pages"); };
  // The losses fall at 0, 1 and 2 s and the loop ends at 3 s. The first two are renewed at once;
  // the third is due at 7 s.
  for (int n = 0; n < 3; ++n) {
    h.backend().end_web_process();
    h.advance(1s);
  }
  EXPECT_EQ(renewals(), 2);
  EXPECT_THAT(lines(capture, log::Level::warn),
              ElementsAre("the pages were lost 3 times within a minute; they are made again in 5s"));
  EXPECT_EQ(h.backend().ops().back(), "end web process") << "ended at once, not after the wait";

  h.app().lose_pages("a page did not listen");
  // Neither this nor the call before it may count as a fourth loss: the hook count stays at 3 and
  // the renewal stays due at 7 s.
  h.backend().end_web_process();
  h.settle();
  auto own = h.app().renew_pages();
  ASSERT_FALSE(own.has_value());
  EXPECT_EQ(own.error().message, "the lost pages are made again after a wait");
  EXPECT_EQ(hooks, 3);
  // This brings the clock to 6 s, one second before the renewal is due.
  h.advance(3s);
  EXPECT_EQ(renewals(), 2);
  h.advance(1s);
  EXPECT_EQ(renewals(), 3) << "5 s after the third loss";
  // With the back-off over, the program may renew the pages itself again.
  EXPECT_TRUE(h.app().renew_pages().has_value());
}

}  // namespace
}  // namespace tolvi::shell
