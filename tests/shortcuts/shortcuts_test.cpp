/*
 * Checks that prompt events run the shortcuts bound to them, from the mapping of an event to a
 * trigger up to the log line of each run. Most tests use a fixture: install a fake tool, call
 * start() with the bindings, then show() or close() a window, which settle the engine so that
 * calls and log lines can be read at once. The last test builds the app on a threaded runtime
 * instead, where files in the tool's directory tell the test when the child has started and tell
 * the child when to end.
 */
#include "shortcuts/shortcuts.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/shell/headless/headless.hpp"
#include "platform/sync/mutex.hpp"
#include "scheduler/prompt.hpp"
#include "tests/shortcuts/tool.hpp"
#include "tests/support/engine.hpp"
#include "tests/support/wait_until.hpp"

namespace tolvi::shortcuts {
namespace {

using namespace std::chrono_literals;
using settings::Shortcut;
using settings::ShortcutTrigger;
using ::testing::ElementsAre;
using testing::Engine;
using testing::EngineOptions;
using testing::FakeTool;
using ::testing::IsEmpty;

using Lines = std::vector<std::string>;

// Short, because the hanging shortcut below uses up the whole limit before the next one can run.
constexpr Tool quick{500ms};

// What the fake tool does for each shortcut name; any other name succeeds.
constexpr const char* behaviours = R"(case "$1:$2" in
  run:fail) printf '  it broke\n\n' >&2; exit 3;;
  run:term) kill -TERM $$;;
  run:hang) exec sleep 30;;
  run:big) head -c 100000 /dev/zero | tr '\0' o; head -c 100000 /dev/zero | tr '\0' e >&2;;
esac)";

TEST(ShortcutTriggers, OnlyThePromptWindowsMapToATrigger) {
  using scheduler::Closed;
  using scheduler::Triggered;
  // Both mappings are asked about every event: a Triggered event must never give an ended trigger,
  // nor a Closed event a started one.
  const struct {
    scheduler::SchedulerEvent event;
    std::optional<ShortcutTrigger> started, ended;
  } cases[] = {
      {Triggered{AppWindow::BreathingPrompt}, ShortcutTrigger::BreathingStarted, std::nullopt},
      {Triggered{AppWindow::MicroBreath}, ShortcutTrigger::MicroBreathStarted, std::nullopt},
      {Triggered{AppWindow::Settings}, std::nullopt, std::nullopt},
      {Triggered{AppWindow::Notification}, std::nullopt, std::nullopt},
      {Closed{AppWindow::BreathingPrompt}, std::nullopt, ShortcutTrigger::BreathingEnded},
      {Closed{AppWindow::MicroBreath}, std::nullopt, ShortcutTrigger::MicroBreathEnded},
      {Closed{AppWindow::Settings}, std::nullopt, std::nullopt},
      {Closed{AppWindow::Notification}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(json::dump(json::to_value(c.event)));
    EXPECT_EQ(started_trigger(c.event), c.started);
    EXPECT_EQ(ended_trigger(c.event), c.ended);
  }
}

// The engine as start-up leaves it, with the listeners registered; prompts are fired by the tests.
struct Shortcuts : ::testing::Test {
  // The loops stay off so that no prompt comes from the scheduler itself and the recorded calls
  // are exactly those the test caused.
  static EngineOptions options(settings::Shortcuts bound) {
    EngineOptions o;
    o.start_loops = false;
    o.settings.shortcuts = std::move(bound);
    o.before_loops = [](shell::App& app) { register_shortcut_listeners(app, quick); };
    return o;
  }

  // Must come before show(), close() and lines(), which all use the engine without checking that
  // it exists. The tests prepare the fake tool or PATH first.
  void start(settings::Shortcuts bound) {
    e.emplace(options(std::move(bound)));
    ASSERT_TRUE(e->start().has_value());
  }
  // The engine shows the window, which emits "scheduler_triggered".
  void show(AppWindow entry) {
    scheduler::trigger_prompt(e->h.app(), entry, std::nullopt);
    e->settle();
  }
  // As close_prompt does on the main thread.
  void close(AppWindow window) {
    // The event is emitted from a task on the main thread, not from the caller; settling
    // afterwards runs that task and the shortcuts it leads to, so the captured fixture pointer is
    // still good.
    e->h.app().post_to_main([this, window] {
      e->h.app().events().emit(scheduler::closed_event,
                               json::to_value(scheduler::SchedulerEvent{scheduler::Closed{window}}));
    });
    e->settle();
  }
  Lines lines() { return e->lines("tolvi_lib::shortcuts"); }

  // Optional because the engine needs each test's own bindings and so cannot be built together
  // with the fixture.
  std::optional<Engine> e;
};

TEST_F(Shortcuts, BoundShortcutsRunInOrderForTheirTriggerAndAreReadAtEveryEvent) {
  FakeTool tool(behaviours);
  start({{ShortcutTrigger::BreathingStarted, {{"A"}, {"B"}}},
         {ShortcutTrigger::BreathingEnded, {{"Focus off"}}},
         {ShortcutTrigger::MicroBreathStarted, {{"M"}}}});
  show(AppWindow::BreathingPrompt);
  close(AppWindow::BreathingPrompt);
  show(AppWindow::MicroBreath);
  close(AppWindow::MicroBreath);  // nothing bound

  // The final close adds neither a call nor a log line, because MicroBreathEnded has no binding.
  EXPECT_THAT(tool.calls(), ElementsAre("run A", "run B", "run Focus off", "run M"));
  EXPECT_THAT(
      lines(),
      ElementsAre(R"(0 ran shortcut "A" for BreathingStarted)", R"(0 ran shortcut "B" for BreathingStarted)",
                  R"(0 ran shortcut "Focus off" for BreathingEnded)", R"(0 ran shortcut "M" for MicroBreathStarted)"));

  // The lock is a temporary that is released at the end of this statement, so it is free again
  // when the next prompt reads the settings.
  e->h.app().state().get<Mutex<settings::Settings>>().lock()->shortcuts[ShortcutTrigger::BreathingStarted] = {{"Z"}};
  show(AppWindow::BreathingPrompt);
  EXPECT_EQ(tool.calls().back(), "run Z") << "a saved change applies to the next prompt";
}

TEST_F(Shortcuts, AFailingShortcutIsLoggedAndTheNextOneStillRuns) {
  FakeTool tool(behaviours);
  // Between them the names cover an error exit, a run over the time limit, a large output and a
  // death by signal, with ordinary shortcuts in between to show that the queue goes on. "big"
  // writes 100000 bytes to each stream, more than the usual 64 KiB of a Linux pipe, so a parent
  // that left the pipes unread would block the child until the limit.
  start({{ShortcutTrigger::BreathingStarted, {{"fail"}, {"A"}, {"hang"}, {"B"}, {"big"}, {"term"}, {"C"}}}});
  show(AppWindow::BreathingPrompt);

  EXPECT_THAT(tool.calls(), ElementsAre("run fail", "run A", "run hang", "run B", "run big", "run term", "run C"));
  // Error output is trimmed before it is logged: "  it broke" with two line feeds becomes "it
  // broke". "term" wrote nothing, so its line ends right after the colon.
  EXPECT_THAT(lines(),
              ElementsAre(R"(0 shortcut "fail" for BreathingStarted failed: exited with exit status: 3: it broke)",
                          R"(0 ran shortcut "A" for BreathingStarted)",
                          R"(0 shortcut "hang" for BreathingStarted failed: timed out after 500ms)",
                          R"(0 ran shortcut "B" for BreathingStarted)", R"(0 ran shortcut "big" for BreathingStarted)",
                          R"(0 shortcut "term" for BreathingStarted failed: exited with signal: 15 (SIGTERM): )",
                          R"(0 ran shortcut "C" for BreathingStarted)"));
}

TEST_F(Shortcuts, WithoutTheProgramEachShortcutLogsTheStartError) {
  testing::TempDir empty("tolvi-no-tool");
  // PATH holds only an empty directory, so starting the tool fails. It is declared after the
  // directory and therefore restored before the directory goes away.
  testing::ScopedEnv path("PATH", empty.path().c_str());
  start({{ShortcutTrigger::BreathingStarted, {{"A"}, {"B"}}}});
  show(AppWindow::BreathingPrompt);
  // The start error does not end the run, so B is tried and logged too. The list command, by
  // contrast, leaves no captured record for a missing tool.
  EXPECT_THAT(lines(),
              ElementsAre(R"(0 shortcut "A" for BreathingStarted failed: No such file or directory (os error 2))",
                          R"(0 shortcut "B" for BreathingStarted failed: No such file or directory (os error 2))"));
}

TEST_F(Shortcuts, NothingBoundRunsNothingAndLogsOnlyAtDebug) {
  FakeTool tool(behaviours);
  start({{ShortcutTrigger::BreathingStarted, {}}});
  show(AppWindow::BreathingPrompt);   // bound to an empty list
  close(AppWindow::BreathingPrompt);  // not bound at all
  EXPECT_THAT(tool.calls(), IsEmpty());
  EXPECT_THAT(lines(), IsEmpty());

  // The level is set by a free function and not tied to the test's objects, so it is put back by
  // hand as soon as the event has been handled.
  log::set_level(log::Level::debug);
  close(AppWindow::BreathingPrompt);
  log::set_level(log::Level::info);
  // Exactly one line: the two events before the level was raised left nothing behind.
  EXPECT_THAT(lines(), ElementsAre("0 no shortcuts bound to BreathingEnded"));
}

TEST_F(Shortcuts, AnUnreadablePayloadIsLoggedAndRunsNothing) {
  FakeTool tool(behaviours);
  start({{ShortcutTrigger::BreathingEnded, {{"A"}}}});
  // A page may emit the engine's events too.
  auto& page = e->h.page("settings");
  // Emitting succeeds even though the payload is wrong, because only the listener tries to read
  // it. A closed event needs an object that names the window, and this is a bare string.
  EXPECT_TRUE(page.emit(scheduler::closed_event, "Closed").ok);
  // The braces build an object with one key, {"Triggered":"Elsewhere"}.
  EXPECT_TRUE(page.emit(scheduler::triggered_event, {{"Triggered", "Elsewhere"}}).ok);
  e->settle();
  EXPECT_THAT(tool.calls(), IsEmpty());
  // Columns count from 1 and point at the closing quote of the offending string: "Closed" with its
  // quotes is 8 characters long, and "Elsewhere" ends at column 24 of its object.
  EXPECT_THAT(lines(),
              ElementsAre("0 invalid scheduler_closed payload: invalid type: unit variant, expected newtype variant at "
                          "line 1 column 8",
                          "0 invalid scheduler_triggered payload: unknown variant `Elsewhere`, expected one of "
                          "`BreathingPrompt`, `MicroBreath`, `Settings`, `Notification` at line 1 column 24"));
}

// On the program's own threaded runtime: while a shortcut runs, the main thread goes on and the
// settings lock is free; the next event's shortcut waits for the running one to end.
TEST(ShortcutRuns, NeitherTheMainThreadNorTheSettingsLockWaitForAChild) {
  FakeTool tool(R"(if [ "$2" = slow ]; then
  : > "$DIR/started"
  i=0  # gives up after about 10 s, so a run that blocks the test fails it instead of hanging it
  while [ ! -e "$DIR/release" ] && [ $i -lt 1000 ]; do sleep 0.01; i=$((i + 1)); done
fi)");
  log::Capture log;
  auto backend = std::make_unique<shell::headless::HeadlessBackend>();
  // The app takes over the backend below, so this plain pointer is kept to pump the main thread;
  // it is valid only as long as the app lives.
  auto* main_thread = backend.get();
  shell::App app(testing::engine_context(), std::move(backend), rt::Runtime::threaded());
  settings::Settings s;
  s.shortcuts = {{ShortcutTrigger::BreathingStarted, {{"slow"}}}, {ShortcutTrigger::BreathingEnded, {{"after"}}}};
  // The listeners read the settings from the app's state at each event, so they have to be there
  // before the first one is emitted.
  app.state().manage(std::make_shared<Mutex<settings::Settings>>(s));
  // No tool is passed, so the default applies here and not the 500 ms of quick.
  register_shortcut_listeners(app);

  // Picks the event name that fits the variant's content, so callers pass only the event.
  const auto emit = [&](auto event) {
    app.events().emit(
        std::holds_alternative<scheduler::Triggered>(event) ? scheduler::triggered_event : scheduler::closed_event,
        json::to_value(event));
  };
  emit(scheduler::SchedulerEvent{scheduler::Triggered{AppWindow::BreathingPrompt}});
  // Wait for the child's own marker, so that everything below happens while the slow shortcut is
  // surely running.
  ASSERT_TRUE(testing::wait_until([&] { return std::filesystem::exists(tool.dir() / "started"); }));

  emit(scheduler::SchedulerEvent{scheduler::Closed{AppWindow::BreathingPrompt}});
  bool ran = false;
  // The task is only queued here and runs in pump(), on this thread.
  app.post_to_main([&] { ran = true; });
  main_thread->pump();
  EXPECT_TRUE(ran);
  app.state().get<Mutex<settings::Settings>>().lock()->launch_at_login = false;  // not held by the run
  // The closed event has already been emitted, yet its shortcut has not started, because the slow
  // one is still waiting for the release file.
  EXPECT_THAT(tool.calls(), ElementsAre("run slow")) << "one child at a time";

  // Opening the stream creates the file, which is all the script looks for.
  std::ofstream(tool.dir() / "release").flush();
  // The runs end on other threads, so the test waits for both log lines before it compares their
  // order.
  ASSERT_TRUE(testing::wait_until([&] { return log.texts("tolvi_lib::shortcuts").size() == 2; }));
  EXPECT_THAT(log.texts("tolvi_lib::shortcuts"),
              ElementsAre(R"(ran shortcut "slow" for BreathingStarted)", R"(ran shortcut "after" for BreathingEnded)"));
  EXPECT_THAT(tool.calls(), ElementsAre("run slow", "run after"));
}

}  // namespace
}  // namespace tolvi::shortcuts
