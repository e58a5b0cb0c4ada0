// The pages' life on the headless shell: waits for a page with their limit, pages lost when their web
// process ends by itself, and the wait before they are made again when that keeps happening.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/log/capture.hpp"
#include "platform/shell/headless/headless.hpp"

namespace tolvi::shell {
namespace {

using headless::Harness;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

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
  EventBus bus([](const std::string&, std::uint32_t, const Event&) {});
  std::vector<std::string> ran;
  bus.listen_page("prompt", "triggered", 1);
  EXPECT_EQ(bus.when_page_listens("prompt", "triggered", [&] { ran.push_back("listening"); }), std::nullopt)
      << "no wait for a page that listens";

  auto cancelled = bus.when_page_listens("prompt", "closed", [&] { ran.push_back("cancelled"); });
  ASSERT_TRUE(cancelled.has_value());
  EXPECT_TRUE(bus.cancel_wait(*cancelled));
  EXPECT_FALSE(bus.cancel_wait(*cancelled)) << "a wait ends once";
  bus.listen_page("prompt", "closed", 2);

  const auto card_goes = bus.when_page_goes("card", [&] { ran.push_back("card gone"); });
  const auto cancelled_goes = bus.when_page_goes("card", [&] { ran.push_back("cancelled gone"); });
  EXPECT_TRUE(bus.cancel_wait(cancelled_goes));
  bus.forget_page("prompt");
  EXPECT_EQ(ran, std::vector<std::string>{"listening"}) << "another page's end";
  bus.forget_page("card");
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
  wait(PageWait::once_made_again, "at once: never made again");
  EXPECT_EQ(h.runtime().pending_timers(), 0u);

  wait(PageWait::always, "heard");
  h.advance(page_listen_limit - 1ms);
  h.page("notification").listen("tick");
  h.settle();
  EXPECT_EQ(h.runtime().pending_timers(), 0u) << "the limit's timer went with the wait";
  h.advance(1min);
  EXPECT_THAT(ran, ElementsAre("at once: never made again", "heard"));
  EXPECT_EQ(std::ranges::count(h.backend().ops(), "renew_pages"), 0);
}

TEST(LostPages, AnEndedWebProcessIsToldOnceWhatTheyShowedEndsAndNewPagesComeInShownWindows) {
  Harness h{two_windows()};
  log::Capture capture;
  std::vector<std::size_t> hook_saw_listeners;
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
  for (int n = 0; n < 3; ++n) {
    h.backend().end_web_process();
    h.advance(1s);
  }
  EXPECT_EQ(renewals(), 2);
  EXPECT_THAT(lines(capture, log::Level::warn),
              ElementsAre("the pages were lost 3 times within a minute; they are made again in 5s"));

  h.app().lose_pages("a page did not listen");
  h.backend().end_web_process();
  h.settle();
  auto own = h.app().renew_pages();
  ASSERT_FALSE(own.has_value());
  EXPECT_EQ(own.error().message, "the lost pages are made again after a wait");
  EXPECT_EQ(hooks, 3);
  h.advance(3s);
  EXPECT_EQ(renewals(), 2);
  h.advance(1s);
  EXPECT_EQ(renewals(), 3) << "5 s after the third loss";
  EXPECT_TRUE(h.app().renew_pages().has_value());
}

}  // namespace
}  // namespace tolvi::shell
