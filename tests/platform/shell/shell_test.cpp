/*
 * The shell's core is driven through a headless harness: fake pages make calls and register
 * listeners, and a fake backend records window operations, delivered messages and the exit code. A
 * page's call passes the permission table if it is a plugin command, then reaches a shell command
 * or the app's dispatcher, and its reply comes back through the same delivery as events. Hooks and
 * dispatchers are set before start, and settle or advance must run before queued work shows its
 * effect. Event bus, state registry, paths, tray, page prelude and log plugin are tested beside
 * it.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/log/capture.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/shell/headless/headless.hpp"
#include "platform/shell/log_plugin.hpp"

namespace tolvi::shell {
namespace {

using headless::Harness;
using namespace std::chrono_literals;

// The shell commands these tests call, granted to both of their windows.
PermissionTable test_permissions() {
  PermissionTable t;
  for (const char* name :
       {"plugin:app|version", "plugin:event|listen", "plugin:event|unlisten", "plugin:event|emit",
        "plugin:window|close", "plugin:window|toggle_maximize", "plugin:window|internal_toggle_maximize"})
    t.allowed[name] = {CommandGrant{.windows = {"notification", "settings"}}};
  return t;
}

// The notification window cannot be resized while settings keeps the default; the maximize test
// relies on that difference.
Context test_context() {
  Context c{.product_name = "Tolvi", .version = "1.3.2", .identifier = "io.tolviapp.breathe.app"};
  c.windows.push_back({.label = "settings", .title = "Settings", .visible = false});
  c.windows.push_back({.label = "notification", .title = "Notification", .resizable = false, .visible = false});
  c.permissions = test_permissions();
  return c;
}

// Each test gets its own harness, not yet started, so it can set hooks that must be in place when
// start runs.
struct Shell : ::testing::Test {
  Harness h{test_context()};
};

TEST_F(Shell, StartCreatesTheDeclaredWindowsHiddenThenRunsSetupOnce) {
  int setups = 0;
  // The hook itself checks that both windows can be found, which fixes the order: windows first,
  // then setup.
  h.app().set_setup_hook([&](App& app) -> std::expected<void, std::string> {
    ++setups;
    EXPECT_TRUE(app.get_window("settings").has_value());
    EXPECT_TRUE(app.get_window("notification").has_value());
    return {};
  });
  ASSERT_TRUE(h.start().has_value());
  EXPECT_EQ(setups, 1);
  EXPECT_FALSE(h.backend().window("settings")->visible);
  EXPECT_EQ(h.backend().ops(), (std::vector<std::string>{"settings: create", "notification: create"}));
}

TEST_F(Shell, AFailedSetupIsReportedWithItsTextInTheLogAndADialog) {
  h.app().set_setup_hook([](App&) -> std::expected<void, std::string> { return std::unexpected("no tray image"); });
  // The capture begins before start because the failure is logged during it. The comparison below
  // takes the whole record list, so a second log line for the same failure would fail the test.
  log::Capture capture;
  auto started = h.start();
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(started.error().message, "Failed to setup app: no tray image");
  EXPECT_EQ(capture.records(),
            (std::vector<log::Record>{{log::Level::error, "tolvi_lib", "Failed to setup app: no tray image"}}));
  EXPECT_TRUE(h.backend().ops().back().starts_with("fatal Tolvi could not start: no tray image"))
      << h.backend().ops().back();
}

TEST_F(Shell, PageCallsReachTheDispatcherWithTheirWindowAndGetTheAnswer) {
  std::vector<std::string> seen;
  // Returning nullopt means that the command is not the dispatcher's; the caller then gets the
  // "not found" error. An engaged result is the answer, whether good or bad.
  h.app().commands().set_dispatcher([&](App&, const Invocation& call) -> std::optional<Outcome> {
    if (call.command != "echo") return std::nullopt;
    seen.push_back(call.window_label);
    // The reader gives only the reason, such as "expected a string"; read_arg puts the argument
    // and the command in front of it.
    auto text = read_arg<std::string>(call, "text", [](const Json& v) -> std::expected<std::string, std::string> {
      if (!v.is_string()) return std::unexpected("expected a string");
      return v.get<std::string>();
    });
    if (!text) return Reply(std::unexpected(text.error()));
    return Reply(Json(*text + "!"));
  });
  ASSERT_TRUE(h.start().has_value());

  auto ok = h.page("settings").invoke("echo", {{"text", "hi"}, {"window", "notification"}});
  EXPECT_TRUE(ok.ok);
  EXPECT_EQ(ok.value, Json("hi!"));
  EXPECT_EQ(seen, std::vector<std::string>{"settings"}) << "the caller's window is its web view's, not the message's";

  struct Case {
    std::string command;
    Json args;
    std::string error;
  };
  // Names are compared exactly: another case or a trailing space makes an unknown command. The
  // name is quoted back unchanged, which is why the message for "echo " has two spaces before "not
  // found".
  for (const auto& c : std::vector<Case>{
           {"echo", Json::object(), "invalid args `text` for command `echo`: command echo missing required key text"},
           {"echo", {{"text", 3}}, "invalid args `text` for command `echo`: expected a string"},
           {"Echo", {{"text", "x"}}, "command Echo not found"},
           {"echo ", {{"text", "x"}}, "command echo  not found"},
           {"plugin:nothing|here", Json::object(), "command plugin:nothing|here not found"},
       }) {
    auto reply = h.page("settings").invoke(c.command, c.args);
    EXPECT_FALSE(reply.ok) << c.command;
    EXPECT_EQ(reply.value, Json(c.error)) << c.command;
  }
}

TEST(Permissions, ShellCommandsRunOnlyWhereTheTableGrantsThemAndOwnCommandsRunEverywhere) {
  auto context = test_context();
  auto& table = context.permissions;
  // The entries cover the ways a plugin command can end. A deny entry beats an allow entry, but
  // only for the windows it names, so settings may still run plugin:demo|denied. A command that is
  // known or has a handler but has no grant is refused by the ACL. One that is neither, or is
  // granted but has no handler, is not found.
  table.allowed["plugin:demo|granted"] = {CommandGrant{.windows = {"settings"}}};
  table.allowed["plugin:demo|anywhere"] = {CommandGrant{.windows = {"*"}}};
  table.allowed["plugin:demo|unserved"] = {CommandGrant{.windows = {"notification", "settings"}}};
  table.allowed["plugin:demo|denied"] = {CommandGrant{.windows = {"notification", "settings"}}};
  table.denied["plugin:demo|denied"] = {CommandGrant{.windows = {"notification"}}};
  table.known_commands = {"plugin:demo|granted", "plugin:demo|known", "plugin:demo|unserved"};
  Harness h(context);
  std::vector<std::string> ran;
  for (const char* name : {"plugin:demo|granted", "plugin:demo|anywhere", "plugin:demo|denied", "plugin:demo|unlisted"})
    h.app().commands().add_shell_command(name, [&ran](App&, const Invocation& call) -> Outcome {
      ran.push_back(call.window_label + " " + call.command);
      return Json();
    });
  // The app's own commands come through the dispatcher and need no entry in the table, so
  // close_prompt runs from a window that was granted nothing for it.
  h.app().commands().set_dispatcher([&ran](App&, const Invocation& call) -> std::optional<Outcome> {
    if (call.command != "close_prompt") return std::nullopt;
    ran.push_back(call.window_label + " " + call.command);
    return Reply(Json());
  });
  ASSERT_TRUE(h.start().has_value());

  const std::string ran_it = "ran";
  struct Case {
    std::string window, command, answer;
  };
  for (const auto& c : std::vector<Case>{
           {"settings", "plugin:demo|granted", ran_it},
           {"notification", "plugin:demo|granted", "Command plugin:demo|granted not allowed by ACL"},
           {"notification", "plugin:demo|anywhere", ran_it},
           {"settings", "plugin:demo|denied", ran_it},
           {"notification", "plugin:demo|denied", "Command plugin:demo|denied not allowed by ACL"},
           {"settings", "plugin:demo|known", "Command plugin:demo|known not allowed by ACL"},
           {"settings", "plugin:demo|unlisted", "Command plugin:demo|unlisted not allowed by ACL"},
           {"settings", "plugin:demo|unserved", "command plugin:demo|unserved not found"},
           {"settings", "plugin:demo|nowhere", "command plugin:demo|nowhere not found"},
           {"notification", "close_prompt", ran_it},
       }) {
    // Cleared for each case, so that the checks below tell both that an allowed command ran once,
    // from the right window, and that a refused one never reached its handler.
    ran.clear();
    auto reply = h.page(c.window).invoke(c.command);
    if (c.answer == ran_it) {
      EXPECT_TRUE(reply.ok) << c.window << " " << c.command;
      EXPECT_EQ(ran, std::vector<std::string>{c.window + " " + c.command});
    } else {
      EXPECT_EQ(reply.value, Json(c.answer)) << c.window << " " << c.command;
      EXPECT_TRUE(ran.empty()) << c.window << " " << c.command;
    }
  }
}

TEST(Permissions, PatternsLetTheAsteriskStandForAnyText) {
  struct Case {
    std::string pattern, text;
    bool matches;
  };
  // The asterisk may stand for nothing, as "mailto:*" matches "mailto:". The last pattern is 9
  // characters long with a zero byte at its end; it must not match the 8 of "settings", so the
  // comparison may not stop at a zero byte as C strings do.
  for (const auto& c : std::vector<Case>{{"settings", "settings", true},
                                         {"settings", "settings2", false},
                                         {"settings", "Settings", false},
                                         {"https://*", "https://tolviapp.io/a/b?c", true},
                                         {"https://*", "http://tolviapp.io", false},
                                         {"mailto:*", "mailto:", true},
                                         {"*", "", true},
                                         {std::string("settings\0", 9), "settings", false}})
    EXPECT_EQ(matches_pattern(c.pattern, c.text), c.matches) << c.pattern << " " << c.text;
}

TEST_F(Shell, AsyncCommandsAnswerFromTheRuntimeAndEveryCallGetsOneReply) {
  h.app().commands().set_dispatcher([](App& app, const Invocation& call) -> std::optional<Outcome> {
    if (call.command == "slow") {
      // The app is passed as a parameter because the closure is gone once the task is returned,
      // while the coroutine still needs the app after its sleep.
      return [](App& a) -> ReplyTask {
        co_await a.runtime().sleep(2s);
        co_return Json(42);
      }(app);
    }
    if (call.command == "twice") {  // a second answer is ignored
      return ReplyLater{[](const ReplySink& sink) {
        sink(Json(42));
        sink(Json(43));
      }};
    }
    if (call.command == "forgets") return ReplyLater{[](const ReplySink&) {}};  // takes the call and drops its sink
    return std::nullopt;
  });
  ASSERT_TRUE(h.start().has_value());
  auto& page = h.page("settings");
  // send_invoke returns the call's number without waiting for an answer, so the test can look
  // before and after the two seconds.
  auto call = page.send_invoke("slow");
  h.settle();
  EXPECT_FALSE(page.reply(call).has_value());
  h.advance(2s);
  ASSERT_TRUE(page.reply(call).has_value());
  EXPECT_EQ(page.reply(call)->value, Json(42));
  EXPECT_EQ(h.backend().delivered("settings").size(), 1u);

  auto twice = page.invoke("twice");
  EXPECT_EQ(twice.value, Json(42));
  // One message for slow and one for twice; a second answer that got through would make it three.
  EXPECT_EQ(h.backend().delivered("settings").size(), 2u);

  // The handler lets its sink go without using it. The page still gets an error reply, so a call
  // is not left open for ever.
  auto forgotten = page.invoke("forgets");
  EXPECT_FALSE(forgotten.ok);
  EXPECT_EQ(forgotten.value, Json("the command ended without an answer"));
}

TEST_F(Shell, EmitToReachesOnlyItsTargetAndEmitReachesEveryone) {
  ASSERT_TRUE(h.start().has_value());
  auto& settings = h.page("settings");
  auto& notification = h.page("notification");
  auto settings_id = settings.listen("notification");
  notification.listen("notification");
  std::vector<Json> native;
  h.app().events().listen("notification", [&](const Event& e) { native.push_back(e.payload); });

  // The first argument is the target window and the second the event's name; here both happen to
  // read "notification". Settings listens to the same name and must still hear nothing.
  h.app().events().emit_to("notification", "notification", Json{{"duration", 30}});
  h.settle();
  EXPECT_TRUE(settings.events("notification").empty());
  ASSERT_EQ(notification.events("notification").size(), 1u);
  EXPECT_EQ(notification.events()[0].payload, (Json{{"duration", 30}}));
  EXPECT_EQ(native.size(), 1u) << "native listeners hear every emit of their name";

  h.app().events().emit("notification", Json(1));
  h.settle();
  ASSERT_EQ(settings.events("notification").size(), 1u);
  // The delivered event carries the number that listen gave, so a page can tell which of its
  // registrations it is for.
  EXPECT_EQ(settings.events()[0].id, settings_id);
  EXPECT_EQ(notification.events("notification").size(), 2u);

  settings.unlisten(settings_id);
  h.app().events().emit("notification", Json(2));
  h.settle();
  EXPECT_EQ(settings.events("notification").size(), 1u);
}

TEST_F(Shell, TheEventCommandsRefuseUnreadableArgumentsWithTheirOwnTexts) {
  ASSERT_TRUE(h.start().has_value());
  const std::string listen = "invalid args `event` for command `plugin:event|listen`: expected event and handler";
  const std::string unlisten =
      "invalid args `eventId` for command `plugin:event|unlisten`: command plugin:event|unlisten missing required key "
      "eventId";
  const std::string emit =
      "invalid args `event` for command `plugin:event|emit`: command plugin:event|emit missing required key event";
  // The handler must be a number that is not negative. For eventId and for the event of emit, a
  // value of the wrong type gets the same text as a missing key: the string "7" is refused just
  // like no eventId at all.
  const struct {
    const char* command;
    Json args;
    std::string error;
  } cases[] = {
      {"plugin:event|listen", Json::object(), listen},
      {"plugin:event|listen", {{"event", "x"}}, listen},
      {"plugin:event|listen", {{"event", 1}, {"handler", 1}}, listen},
      {"plugin:event|listen", {{"event", "x"}, {"handler", -1}}, listen},
      {"plugin:event|unlisten", Json::object(), unlisten},
      {"plugin:event|unlisten", {{"eventId", "7"}}, unlisten},
      {"plugin:event|emit", Json::object(), emit},
      {"plugin:event|emit", {{"event", 5}}, emit},
  };
  auto& page = h.page("settings");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    auto reply = page.invoke(c.command, c.args);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, Json(c.error));
  }
  EXPECT_TRUE(page.invoke("plugin:event|emit", {{"event", "x"}}).ok) << "the payload may be left out";
}

TEST_F(Shell, OnceListenersHearOneEventAndPagesCannotEmitLinkEvents) {
  ASSERT_TRUE(h.start().has_value());
  int heard = 0;
  // Both emits below succeed for the page; that the listener has gone after the first is no error
  // for the sender.
  h.app().events().once("onboarding:completed", [&](const Event&) { ++heard; });
  auto& page = h.page("settings");
  EXPECT_TRUE(page.emit("onboarding:completed", Json()).ok);
  EXPECT_TRUE(page.emit("onboarding:completed", Json()).ok);
  EXPECT_EQ(heard, 1);

  int links = 0;
  h.app().events().listen("deep-link://new-url", [&](const Event&) { ++links; });
  // The event is refused before any listener hears it, so the native listener's count stays at 0
  // and a page cannot pass off a link as one opened from outside.
  auto refused = page.emit("deep-link://new-url", Json::array({"tolviapp-io://start-breathing"}));
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(links, 0);
}

TEST(EventBus, WhenListenedWaitsForANativeListenerOfThatName) {
  EventBus bus([](const std::string&, std::uint32_t, const Event&) {});
  std::vector<std::string> ran;
  bus.when_listened("links", [&] { ran.push_back("held"); });
  bus.listen_page("settings", "links", 1);
  bus.listen("other", [](const Event&) {});
  EXPECT_TRUE(ran.empty()) << "a page's registration or another name is not the program listening";

  // Registering the listener is what releases the held callback, inside this call. "heard" is
  // missing from the list because no event has been emitted yet.
  bus.listen("links", [&](const Event&) { ran.push_back("heard"); });
  EXPECT_EQ(ran, std::vector<std::string>{"held"});
  bus.once("links", [](const Event&) {});
  EXPECT_EQ(ran.size(), 1u) << "it runs once";

  bus.when_listened("links", [&] {
    ran.push_back("at once");
    bus.emit("links", Json());  // the bus's lock is not held
  });
  // "heard" follows "at once" because emit calls native listeners directly, here from inside the
  // callback that when_listened runs.
  EXPECT_EQ(ran, (std::vector<std::string>{"held", "at once", "heard"}));
}

TEST_F(Shell, RepliesAndEventsReachAPageInTheOrderTheyWereSent) {
  h.app().commands().set_dispatcher([](App& app, const Invocation&) -> std::optional<Outcome> {
    app.events().emit("first", Json(1));
    return ReplyLater{[&app](const ReplySink& sink) {
      sink(Json("reply"));
      app.events().emit("second", Json(2));
    }};
  });
  ASSERT_TRUE(h.start().has_value());
  auto& page = h.page("settings");
  page.listen("first");
  page.listen("second");
  // Taken after the two listen calls, so whatever they delivered is not counted with the three
  // messages checked below.
  auto before = h.backend().delivered("settings").size();
  page.invoke("anything");
  // The dispatcher emits one event before the reply exists and another right after giving it, so
  // the order first, reply, second holds only if replies and events share one queue.
  auto delivered = h.backend().delivered("settings");
  ASSERT_EQ(delivered.size(), before + 3);
  EXPECT_NE(delivered[before].find("\"first\""), std::string::npos);
  EXPECT_NE(delivered[before + 1].find("\"reply\""), std::string::npos);
  EXPECT_NE(delivered[before + 2].find("\"second\""), std::string::npos);
}

TEST(RenewedPages, HearNothingMeantForTheOldPagesWhileTheOldPagesCallsAreStillCarriedOut) {
  Harness h{test_context()};
  int slow_calls_done = 0;
  h.app().commands().set_dispatcher([&](App& app, const Invocation& call) -> std::optional<Outcome> {
    if (call.command == "slow") {
      // Both the app and the counter are parameters, as this coroutine runs on after the
      // dispatcher has returned and after the pages were renewed.
      return [](App& a, int& done) -> ReplyTask {
        co_await a.runtime().sleep(2s);
        ++done;
        co_return Json("old answer");
      }(app, slow_calls_done);
    }
    if (call.command == "fast") return Reply(Json("new answer"));
    return std::nullopt;
  });
  ASSERT_TRUE(h.start().has_value());
  auto& page = h.page("notification");
  page.listen("tick");
  const auto old_call = page.send_invoke("slow");
  h.app().events().emit("tick", Json("for the old page"));  // queued, not yet delivered
  const auto delivered_before = h.backend().delivered("notification").size();

  ASSERT_TRUE(h.app().renew_pages().has_value());
  h.settle();
  EXPECT_EQ(h.backend().delivered("notification").size(), delivered_before) << "the queued event was dropped";
  EXPECT_EQ(h.app().events().listener_count("tick"), 0u) << "the old page's registration went with it";

  // The new page numbers its calls and callbacks from 1 again: the old page's late answer must not
  // settle the new page's call of the same number.
  const auto new_listener = page.listen("tick");
  const auto new_call = page.send_invoke("fast");
  // The test only means something if the two numbers are equal: a late answer to the old call
  // would then look like the answer to the new one.
  ASSERT_EQ(new_call, old_call);
  // The old call's sleep ends here and its answer is made. It has to be dropped for belonging to
  // the old page, not because its work was stopped.
  h.advance(2s);
  EXPECT_EQ(slow_calls_done, 1) << "the old page's call was still carried out";
  ASSERT_TRUE(page.reply(new_call).has_value());
  EXPECT_EQ(page.reply(new_call)->value, Json("new answer"));
  // Every message ever delivered to the window is searched, since an answer might be delivered and
  // yet go unnoticed by the new page.
  for (const auto& message : h.backend().delivered("notification"))
    EXPECT_EQ(message.find("old answer"), std::string::npos) << message;

  h.app().events().emit("tick", Json("for the new page"));
  h.settle();
  const auto ticks = page.events("tick");
  ASSERT_EQ(ticks.size(), 1u);
  EXPECT_EQ(ticks[0].id, new_listener);
  EXPECT_EQ(ticks[0].payload, Json("for the new page"));
  EXPECT_EQ(h.backend().ops().back(), "renew_pages");
}

TEST(RenewedPages, AreNewlyUnshownAndARefusedRenewalLeavesEveryPageAsItWas) {
  Harness h{test_context()};
  ASSERT_TRUE(h.start().has_value());
  auto settings = *h.app().get_window("settings");
  EXPECT_FALSE(h.app().shown_since_page_load("settings"));
  ASSERT_TRUE(settings.show().has_value());
  ASSERT_TRUE(settings.hide().has_value());
  EXPECT_TRUE(h.app().shown_since_page_load("settings")) << "hidden again, its page still holds what it showed";
  EXPECT_FALSE(h.app().shown_since_page_load("notification"));

  h.page("settings").listen("tick");
  // The failure is set for any window, so the backend refuses the renewal. The registrations and
  // the shown mark must be cleared only after it has succeeded; otherwise live pages would lose
  // their listeners.
  h.backend().fail("*", "renew_pages");
  EXPECT_FALSE(h.app().renew_pages().has_value());
  EXPECT_EQ(h.app().events().listener_count("tick"), 1u);
  EXPECT_TRUE(h.app().shown_since_page_load("settings"));

  h.backend().clear_failures();
  ASSERT_TRUE(h.app().renew_pages().has_value());
  EXPECT_EQ(h.app().events().listener_count("tick"), 0u);
  EXPECT_FALSE(h.app().shown_since_page_load("settings"));
}

TEST(EventBus, WhenPageListensAgainWaitsOnlyForAPageMadeAgain) {
  EventBus bus([](const std::string&, std::uint32_t, const Event&) {});
  std::vector<std::string> ran;
  bus.when_page_listens_again("prompt", "triggered", [&] { ran.push_back("never made again"); });
  EXPECT_EQ(ran, std::vector<std::string>{"never made again"}) << "a page not made again is not waited for";

  bus.listen_page("prompt", "triggered", 1);
  // Forgetting the page marks it as made again. From here on the call waits, where above it ran
  // its callback at once.
  bus.forget_page("prompt");
  bus.when_page_listens_again("prompt", "triggered", [&] { ran.push_back("made again"); });
  bus.listen_page("prompt", "closed", 1);
  bus.listen_page("other", "triggered", 1);
  bus.listen("triggered", [](const Event&) {});
  EXPECT_EQ(ran.size(), 1u) << "another name, another page or the program listening is not the new page listening";
  bus.listen_page("prompt", "triggered", 2);
  EXPECT_EQ(ran, (std::vector<std::string>{"never made again", "made again"}));
  // The new page listens already, so there is nothing to wait for and the callback runs inside the
  // call.
  bus.when_page_listens_again("prompt", "triggered", [&] { ran.push_back("listening again"); });
  EXPECT_EQ(ran.back(), "listening again");
}

TEST_F(Shell, ARefusedCloseRequestLeavesTheWindowAliveAndAnAcceptedOneClosesIt) {
  bool refuse = true;
  // The hook may change the event: prevent_close on a close request keeps the window. It also
  // hides the window, which is why the first half finds it alive but not visible.
  h.app().set_window_event_hook([&](App&, const Window& w, WindowEvent& e) {
    if (auto* close = std::get_if<window_event::CloseRequested>(&e); close && refuse) {
      (void)w.hide();
      close->prevent_close();
    }
  });
  ASSERT_TRUE(h.start().has_value());
  ASSERT_TRUE(h.app().get_window("settings")->show().has_value());
  // The label in the arguments names the other window and is not followed; the window to close is
  // the one the call came from.
  EXPECT_TRUE(h.page("settings").invoke("plugin:window|close", {{"label", "notification"}}).ok);
  ASSERT_NE(h.backend().window("settings"), nullptr);
  EXPECT_FALSE(h.backend().window("settings")->visible);
  EXPECT_NE(h.backend().window("notification"), nullptr) << "a page acts on its own window only";

  refuse = false;
  h.page("settings").invoke("plugin:window|close");  // its page goes with it, so no reply arrives
  EXPECT_EQ(h.backend().window("settings"), nullptr);
  // The definition can still be looked up after the window has closed, and it is what the window
  // is made from again.
  auto recreated = h.app().create_window(*h.app().window_definition("settings"));
  ASSERT_TRUE(recreated.has_value());
  EXPECT_FALSE(h.backend().window("settings")->visible) << "created again in its declared, hidden state";
}

TEST_F(Shell, MaximizeIsRefusedQuietlyOnAFixedSizeWindow) {
  ASSERT_TRUE(h.start().has_value());
  h.backend().clear_ops();
  for (const char* command : {"plugin:window|toggle_maximize", "plugin:window|internal_toggle_maximize"}) {
    h.backend().clear_ops();
    // The page gets a good reply although nothing is done; that no operation was recorded is the
    // only sign of the refusal.
    EXPECT_TRUE(h.page("notification").invoke(command).ok) << command;
    EXPECT_TRUE(h.page("settings").invoke(command).ok) << command;
    EXPECT_TRUE(h.backend().ops_of("notification").empty()) << command;
    EXPECT_EQ(h.backend().ops_of("settings"), std::vector<std::string>{"toggle_maximize"}) << command;
  }
  EXPECT_EQ(h.page("settings").invoke("plugin:app|version").value, Json("1.3.2"));
}

TEST_F(Shell, InjectedFailuresRefuseTheChosenOperationOnly) {
  ASSERT_TRUE(h.start().has_value());
  h.backend().clear_ops();
  h.backend().fail("notification", "set_position");
  auto w = *h.app().get_window("notification");
  EXPECT_FALSE(w.set_position({10, 20}).has_value());
  EXPECT_TRUE(w.show().has_value());
  // The refused set_position is in the list as well: the backend records what was asked of it, not
  // only what succeeded.
  EXPECT_EQ(h.backend().ops_of("notification"), (std::vector<std::string>{"set_position 10 20", "show"}));
  h.backend().fail("*", "current_monitor", "no display");
  EXPECT_EQ(w.current_monitor().error().message, "no display");
}

TEST_F(Shell, MainThreadWorkRunsInOrderAndAPanicThereStopsTheProgram) {
  ASSERT_TRUE(h.start().has_value());
  std::vector<int> order;
  auto previous = take_panic_hook();
  std::vector<std::string> panics;
  // Restored below before the checks, since the hook writes to the local panics.
  set_panic_hook([&](const PanicInfo& i) { panics.push_back(i.message); });
  h.app().post_to_main([&] { order.push_back(1); });
  h.app().post_to_main([&] { panic("broken invariant"); });
  h.app().post_to_main([&] { order.push_back(2); });
  h.settle();
  set_panic_hook(std::move(previous));
  // The work queued behind the panic still runs. The panic shows in the exit code, which the
  // headless backend only records, so the test process itself goes on.
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ(panics, std::vector<std::string>{"broken invariant"});
  EXPECT_EQ(h.backend().exit_code(), panic_exit_code);
}

TEST(StateRegistry, OneValueATypeAndTheFirstStays) {
  StateRegistry state;
  EXPECT_TRUE(state.manage(std::make_shared<int>(1)));
  // The second value is refused and the first stays, so a reference handed out earlier does not
  // change under its holder.
  EXPECT_FALSE(state.manage(std::make_shared<int>(2)));
  EXPECT_EQ(state.get<int>(), 1);
  EXPECT_EQ(state.try_get<double>(), nullptr);
  // get is for state that must be there and panics without it; try_get is for state that may be
  // missing and gives null.
  EXPECT_THROW(state.get<double>(), Panic);
}

TEST(Paths, DataAndLogDirectoriesFollowTheXdgVariables) {
  ::setenv("XDG_DATA_HOME", "/tmp/data-home", 1);
  ::setenv("XDG_STATE_HOME", "relative/is/ignored", 1);
  ::setenv("HOME", "/home/someone", 1);
  Harness h(test_context());
  EXPECT_EQ(h.app().app_data_dir().value(), "/tmp/data-home/io.tolviapp.breathe.app");
  // A relative path in an XDG variable is not used, so the log directory falls back to
  // .local/state under HOME, while the absolute data path above is taken as it is.
  EXPECT_EQ(h.app().app_log_dir().value(), "/home/someone/.local/state/io.tolviapp.breathe.app/logs");
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("XDG_STATE_HOME");
  ::unsetenv("HOME");
  EXPECT_FALSE(h.app().app_data_dir().has_value());
}

TEST(Paths, TheDataDirectoryOfAModuleThatNeedsOnePanicsWhenThereIsNone) {
  const char* home = std::getenv("HOME");
  // The value is copied because the pointer from getenv may not survive the unsetenv below; the
  // pointer then only tells whether HOME was set.
  const std::string saved_home = home ? home : "";
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("HOME");
  Harness h(test_context());
  // Caught by hand and not with EXPECT_THROW, so that the panic's text can be compared too.
  try {
    (void)h.app().data_dir();
    ADD_FAILURE() << "no panic";
  } catch (const Panic& p) {
    EXPECT_EQ(p.message(), "failed to resolve app data dir: no home directory (HOME is not set)");
  }
  if (home) ::setenv("HOME", saved_home.c_str(), 1);
}

}  // namespace
}  // namespace tolvi::shell

namespace tolvi::shell {
namespace {

TEST(Tray, ItemsReachTheirHandlerOnTheMainThreadAndTextsChangeInPlace) {
  // The process id keeps test programs running side by side out of each other's directory.
  auto dir = std::filesystem::temp_directory_path() / ("tolvi-tray-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  { std::ofstream(dir / "icon.png") << "png"; }
  headless::Harness h(Context{.version = "1.3.2"});
  ASSERT_TRUE(h.start().has_value());
  std::vector<std::string> picked;
  auto tray = h.app().create_tray("main", dir / "icon.png",
                                  TrayMenu{{{"pause", "Pause"}, TrayItem::separator(), {"quit", "Quit"}}},
                                  [&](App&, const std::string& item) { picked.push_back(item); });
  ASSERT_TRUE(tray.has_value());
  // The icon does not exist, so the tray is refused, and it must not stay registered under its
  // name.
  EXPECT_FALSE(h.app().create_tray("other", dir / "missing.png", {}, {}).has_value());
  EXPECT_TRUE(h.app().tray("main").has_value());
  EXPECT_FALSE(h.app().tray("other").has_value()) << "a tray the shell refused is not found";

  ASSERT_TRUE(tray->set_item_text("pause", "Resume").has_value());
  // An item id that is not in the menu gives an error instead of adding an item.
  EXPECT_FALSE(tray->set_item_text("nope", "x").has_value());
  EXPECT_EQ(h.backend().tray("main")->menu.items[0].text, "Resume");

  h.backend().select_tray_item("main", "quit");
  EXPECT_TRUE(picked.empty()) << "runs on the main thread, at the next pump";
  h.settle();
  EXPECT_EQ(picked, std::vector<std::string>{"quit"});
  std::filesystem::remove_all(dir);
}

TEST(Bridge, AnAnswerWithBrokenUtf8ReachesThePageReplaced) {
  Context c{.version = "1.3.2"};
  c.windows.push_back({.label = "settings", .visible = false});
  headless::Harness h(c);
  h.app().commands().set_dispatcher(
      [](App&, const Invocation&) -> std::optional<Outcome> { return Reply(Json("name \xff\xfe end")); });
  ASSERT_TRUE(h.start().has_value());
  auto reply = h.page("settings").invoke("list_available_shortcuts");
  EXPECT_TRUE(reply.ok);
  // The two bytes ff and fe can never occur in UTF-8. Each becomes one U+FFFD, which is ef bf bd,
  // and the text around them is kept.
  EXPECT_EQ(reply.value, Json("name \xef\xbf\xbd\xef\xbf\xbd end"));
  EXPECT_FALSE(h.backend().exit_code().has_value()) << "the program goes on";
}

TEST(Bridge, ThePreludeGivesThePageItsLabelAndPlatformAsPlainAsciiScript) {
  EXPECT_EQ(page_prelude("settings", "linux"), R"(window.__TOLVI_INIT__ = {"label":"settings","platform":"linux"};)");
  // Whatever a label holds stays inside the literal: quotes, script end tags, line separators.
  auto prelude = page_prelude("a\"b</script>\u2028\xc3\xa9", "linux");
  EXPECT_EQ(prelude, R"(window.__TOLVI_INIT__ = {"label":"a\"b</script>\u2028\u00e9","platform":"linux"};)");
  // Cut from the first brace to the last, the literal must parse as JSON and give back the very
  // label that went in, so the escaping loses nothing.
  auto init = Json::parse(prelude.substr(prelude.find('{'), prelude.rfind('}') - prelude.find('{') + 1));
  EXPECT_EQ(init["label"], "a\"b</script>\u2028\xc3\xa9");
}

}  // namespace
}  // namespace tolvi::shell

namespace tolvi::shell {
namespace {

TEST(LogPlugin, PageRecordsKeepOneLineUnderTheirLocation) {
  auto dir = std::filesystem::temp_directory_path() / ("tolvi-logplugin-" + std::to_string(::getpid()));
  PermissionTable permissions;
  // Without this grant the ACL would refuse the page's log calls before they reached the plugin.
  permissions.allowed["plugin:log|log"] = {CommandGrant{.windows = {"breathing_prompt"}}};
  headless::Harness h(Context{.version = "1.3.2",
                              .identifier = "io.tolviapp.breathe.app",
                              .windows = {{.label = "breathing_prompt", .visible = false}},
                              .permissions = permissions});
  h.app().add_plugin(std::make_unique<LogPlugin>(log::Outputs{.standard_output = false, .directory = dir}));
  ASSERT_TRUE(h.start().has_value());
  // Begun after start, so the list below holds only what the page logs.
  log::Capture capture;
  auto& page = h.page("breathing_prompt");
  EXPECT_TRUE(page.invoke("plugin:log|log", {{"level", 5},
                                             {"message", "Storage error: disk\nfull"},
                                             {"location", "recordSession@index.js:1:200"}})
                  .ok);
  // Level 2 lies below Info, which is 3 here, so the record is dropped, yet the page's call
  // succeeds. Only a missing level is an error.
  EXPECT_TRUE(page.invoke("plugin:log|log", {{"level", 2}, {"message", "dropped at Info"}}).ok);
  EXPECT_TRUE(page.invoke("plugin:log|log", {{"level", 3}, {"message", "no location"}}).ok);
  EXPECT_FALSE(page.invoke("plugin:log|log", {{"message", "no level"}}).ok);
  // The line break in the message is written as a backslash and an n, so a page cannot spread one
  // record over several lines. A record without a location goes under "webview".
  EXPECT_EQ(capture.records(),
            (std::vector<log::Record>{{log::Level::error, "recordSession@index.js:1:200", "Storage error: disk\\nfull"},
                                      {log::Level::info, "webview", "no location"}}));
  EXPECT_TRUE(std::filesystem::exists(dir / "tolvi.log"));
  (void)log::configure({.standard_output = false});
  // The log has just been set up again without a directory, so the one removed here is no longer
  // its output.
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tolvi::shell
