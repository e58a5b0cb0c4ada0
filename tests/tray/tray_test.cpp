/*
 * Tests the tray on a headless backend: its menu and images, what each item does, and how it
 * follows the scheduler's manual, timed and automatic pauses. Most tests pick an item as a user
 * would or change the scheduler directly, let the pending work settle, and then compare the tray's
 * state with the operations the backend recorded and the lines that were logged. Operations and
 * lines begin with the second they happened at, and they pile up over a test, so the expected
 * lists also hold what earlier steps left.
 */
#include "tray/tray.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "scheduler/scheduler.hpp"
#include "tests/support/engine.hpp"

namespace tolvi::tray {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using testing::Engine;
using testing::EngineOptions;
using ::testing::IsEmpty;

using Lines = std::vector<std::string>;

// The loops stay off by default, so that reminders coming due do not mix with the operations and
// lines a test compares in full.
EngineOptions with_tray(bool loops = false) {
  EngineOptions o;
  o.build_tray = true;
  o.start_loops = loops;
  return o;
}

// Takes the engine's options so that a derived fixture can start it differently. The engine starts
// in SetUp and not in the constructor, because a fatal assertion needs a function that returns
// void.
struct Tray : ::testing::Test {
  explicit Tray(EngineOptions o = with_tray()) : e(std::move(o)) {}
  void SetUp() override { ASSERT_TRUE(e.start().has_value()); }

  // The user picks an item; its handler runs on the main thread.
  void select(const std::string& id) {
    e.h.backend().select_tray_item(tray_id, id);
    e.settle();
  }
  // Needs a tray that has been built. The backend is asked on each call, so the helpers below see
  // the current state.
  const shell::headless::HeadlessBackend::TrayState& icon() { return *e.h.backend().tray(tray_id); }
  std::string image() { return icon().image.filename().string(); }
  std::string text(std::string_view id) {
    for (const auto& item : icon().menu.items)
      if (item.id == id) return item.text;
    return "(no item)";
  }
  // An item that is missing counts as disabled too, so a test that expects false should also check
  // the item's text.
  bool enabled(std::string_view id) {
    for (const auto& item : icon().menu.items)
      if (item.id == id) return item.enabled;
    return false;
  }
  Lines tray_ops() { return e.ops("tray settings"); }
  Lines tray_lines() { return e.lines("tolvi_lib::tray"); }
  bool paused() { return e.scheduler().status().paused; }
  // Sets both flags on the scheduler without going through the menu. toggle_pause only flips, so
  // it is called just when the manual pause differs from what is wanted.
  void set_flags(bool paused, bool auto_paused) {
    if (e.scheduler().status().paused != paused) e.scheduler().toggle_pause();
    e.scheduler().set_auto_paused(auto_paused, std::nullopt);
  }
  TrayController& controller() { return e.h.app().state().get<TrayController>(); }

  Engine e;
};

TEST_F(Tray, IsBuiltWithItsMenuInOrderAndTheNormalImage) {
  // A plain copy of what the test compares, with a generated equality so that the whole menu is
  // checked in one go, order included.
  struct Item {
    std::string id, text;
    bool enabled;
    bool operator==(const Item&) const = default;
  };
  std::vector<Item> items;
  for (const auto& item : icon().menu.items) items.push_back({item.id, item.text, item.enabled});
  // Separators come out with an empty id and text but enabled. The status line starts as a single
  // space and disabled.
  EXPECT_EQ(items, (std::vector<Item>{{"show_prompt", "Breathe Now", true},
                                      {"settings", "Settings", true},
                                      {"", "", true},
                                      {"auto_status", " ", false},
                                      {"toggle_pause", "Pause Reminders", true},
                                      {"pause_30", "Pause for 30 Minutes", true},
                                      {"pause_60", "Pause for 1 Hour", true},
                                      {"", "", true},
                                      {"quit", "Quit Tolvi", true}}));
  EXPECT_EQ(image(), "tray_icon_osx.png");
  EXPECT_THAT(e.log.texts("tolvi_lib::tray"), ElementsAre("tray built"));
  EXPECT_EQ(controller().paused_image().filename(), "tray_icon_paused_osx.png");
}

// Uses a bare harness in place of the fixture, whose SetUp requires the start to succeed.
TEST(BuildTray, FailsWhenAnImageCannotBeReadOrTheShellRefusesTheTray) {
  testing::TempDataHome resources{"resources"};
  const auto& dir = resources.dir();
  // Only the normal image exists here. The second case therefore gets past the first load and
  // fails at the paused image, while the first case, with no folder at all, already stops at the
  // normal one.
  std::ofstream(dir / normal_image_file) << "png";
  const struct {
    const char* name;
    std::function<void(shell::headless::HeadlessBackend&)> script;
    std::filesystem::path resource_dir;
    std::string error;
  } cases[] = {
      {"no images at all",
       {},
       dir / "nowhere",
       "failed to load tray icon " + (dir / "nowhere" / normal_image_file).string() + ": No such file or directory"},
      {"no paused image",
       {},
       dir,
       "failed to load tray icon " + (dir / paused_image_file).string() + ": No such file or directory"},
      {"the shell refuses the tray", [](auto& b) { b.fail("tray", "create_tray"); }, TOLVI_RESOURCE_DIR,
       "injected failure"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    shell::headless::Harness h(shell::Context{.resource_dir = c.resource_dir});
    // The cases about images leave the script empty. The third has the real resource folder, so
    // the injected failure is all that can stop it, and it has to be in place before the tray is
    // built.
    if (c.script) c.script(h.backend());
    auto built = build_tray(h.app());
    ASSERT_FALSE(built.has_value());
    EXPECT_EQ(built.error(), c.error);
  }
}

TEST_F(Tray, QuitEndsTheProgramWithZero) {
  select("quit");
  EXPECT_EQ(e.h.backend().exit_code(), 0);
}

TEST_F(Tray, SettingsShowsAndFocusesTheHiddenWindow) {
  select("settings");
  // The window exists already, hidden, so there is no "create" among the operations.
  EXPECT_THAT(e.ops("settings"), ElementsAre("0 show", "0 set_focus"));
  EXPECT_TRUE(e.h.backend().window("settings")->visible);
  EXPECT_THAT(tray_lines(), IsEmpty());
}

TEST_F(Tray, SettingsMakesTheWindowAgainWhenItIsGoneAndBringsItToTheFront) {
  e.h.page("settings").invoke("plugin:window|close");  // without the window-event hook it really goes
  ASSERT_EQ(e.h.backend().window("settings"), nullptr);
  select("settings");
  // The new window is shown and focused explicitly after it is made, as its creation alone does
  // neither.
  EXPECT_THAT(e.ops("settings"), ElementsAre("0 close", "0 create", "0 show", "0 set_focus"));
  EXPECT_THAT(tray_lines(), ElementsAre("0 tray: no settings window, creating"));

  e.h.page("settings").invoke("plugin:window|close");
  // With creation failing, the second selection logs its attempt and then the error; the first of
  // the three lines below is still from the selection before.
  e.h.backend().fail("settings", "create_window");
  select("settings");
  EXPECT_THAT(tray_lines(), ElementsAre("0 tray: no settings window, creating", "0 tray: no settings window, creating",
                                        "0 tray: failed to create settings window: injected failure"));
}

// Takes the window's definition out before the engine starts, so there is neither a window to show
// nor anything to make one from.
struct TrayWithoutSettingsWindow : Tray {
  TrayWithoutSettingsWindow() : Tray(testing::without_window(with_tray(), "settings")) {}
};

TEST_F(TrayWithoutSettingsWindow, SettingsLogsThatThereIsNoDefinition) {
  select("settings");
  EXPECT_THAT(tray_lines(),
              ElementsAre("0 tray: no settings window, creating", "0 tray: no window config for settings"));
  // The text lines do not carry the level, so it is read from the record itself.
  EXPECT_EQ(e.log.records().back().level, log::Level::error);
}

TEST_F(Tray, TheToggleFlipsThePauseWithItsTextAndIcon) {
  select("toggle_pause");
  EXPECT_TRUE(paused());
  EXPECT_EQ(text("toggle_pause"), "Resume Reminders");
  EXPECT_EQ(image(), "tray_icon_paused_osx.png");

  select("toggle_pause");
  EXPECT_FALSE(paused());
  EXPECT_EQ(text("toggle_pause"), "Pause Reminders");
  EXPECT_EQ(image(), "tray_icon_osx.png");

  EXPECT_THAT(tray_lines(), ElementsAre("0 tray: reminders paused manually", "0 tray: reminders resumed manually"));
  // Each selection changes the text first and then the image, once each.
  EXPECT_THAT(tray_ops(), ElementsAre("0 set_text toggle_pause Resume Reminders", "0 set_icon tray_icon_paused_osx.png",
                                      "0 set_text toggle_pause Pause Reminders", "0 set_icon tray_icon_osx.png"));
}

TEST_F(Tray, HalfAnHourPauseResumesByItself) {
  select("pause_30");
  EXPECT_TRUE(paused());
  EXPECT_EQ(text("toggle_pause"), "Resume Reminders");
  // 30 minutes are 1800 s. Nothing is selected at that moment: the scheduler ends the pause and
  // the tray follows.
  e.run_until(1800s);
  EXPECT_FALSE(paused());
  EXPECT_EQ(text("toggle_pause"), "Pause Reminders");
  EXPECT_EQ(image(), "tray_icon_osx.png");
  EXPECT_THAT(e.lines("tolvi_lib::scheduler", "pause"),
              ElementsAre("0 reminders paused for 1800s", "1800 timed pause elapsed, reminders resumed"));
  EXPECT_THAT(tray_ops(), ElementsAre("0 set_text toggle_pause Resume Reminders", "0 set_icon tray_icon_paused_osx.png",
                                      "1800 set_text toggle_pause Pause Reminders", "1800 set_icon tray_icon_osx.png"));
}

TEST_F(Tray, TheToggleDuringATimedPauseCancelsItAndResumesAtOnce) {
  select("pause_60");
  e.run_until(600s);
  select("toggle_pause");
  EXPECT_FALSE(paused());
  EXPECT_EQ(text("toggle_pause"), "Pause Reminders");
  // Runs well past 3600 s, when the pause would have ended. A timer left over from it would log a
  // second end or change the pause again.
  e.run_until(7200s);
  EXPECT_THAT(e.lines("tolvi_lib::scheduler", "pause"),
              ElementsAre("0 reminders paused for 3600s", "600 timed pause cancelled"));
  EXPECT_THAT(tray_lines(), ElementsAre("600 tray: reminders resumed manually"));
  EXPECT_FALSE(paused()) << "the cancelled pause does not come back";
}

TEST_F(Tray, BreatheNowFiresThePromptWithoutPreambleEvenWhilePaused) {
  // Both kinds of pause are on, to show that neither holds back a prompt the user asks for.
  set_flags(true, true);
  select("show_prompt");
  EXPECT_THAT(tray_lines(), ElementsAre("0 tray: breathe now requested"));
  EXPECT_THAT(e.lines("tolvi_lib::scheduler"), ElementsAre("0 firing scheduler breathing_prompt notification=None"));
  EXPECT_THAT(e.ops("breathing_prompt"), ElementsAre("0 set_fullscreen true", "0 set_always_on_top true",
                                                     "0 set_simple_fullscreen true", "0 show", "0 set_focus"));
  EXPECT_EQ(e.open_prompt(), "breathing_prompt");
}

TEST_F(Tray, BreatheNowWhileAPromptIsOpenOnlyWarns) {
  // Either window counts as an open prompt, so both must block the item.
  for (AppWindow open : {AppWindow::BreathingPrompt, AppWindow::MicroBreath}) {
    SCOPED_TRACE(label(open));
    // Frees what the first round claimed, so that the second can claim its own window. In the
    // first round nothing is held yet.
    e.scheduler().release_prompt(AppWindow::BreathingPrompt);
    (void)e.claim(open);
    e.settle();
    // Drops what the set-up of this round logged, so the warning has to be the only record.
    e.log.clear();
    select("show_prompt");
    ASSERT_EQ(e.log.records().size(), 1u);
    EXPECT_EQ(e.log.records()[0], (log::Record{log::Level::warn, "tolvi_lib::tray",
                                               "tray: breathe now ignored, a scheduler is already active"}));
    EXPECT_THAT(e.ops(), IsEmpty());
    EXPECT_EQ(e.open_prompt(), label(open));
  }
}

TEST_F(Tray, AnUnknownItemDoesNothing) {
  select("bogus");
  EXPECT_THAT(e.ops(), IsEmpty());
  EXPECT_THAT(e.lines(""), IsEmpty());
}

// The image depends on either flag being set. From the second row to the third the manual pause
// ends as the automatic one begins, and the image has to stay the paused one.
TEST_F(Tray, TheIconShowsThePausedImageWhilePausedOrAutoPaused) {
  const struct {
    bool paused, auto_paused;
    const char* image;
  } cases[] = {
      {false, false, "tray_icon_osx.png"},
      {true, false, "tray_icon_paused_osx.png"},
      {false, true, "tray_icon_paused_osx.png"},
      {true, true, "tray_icon_paused_osx.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "paused=" << c.paused << " auto_paused=" << c.auto_paused);
    // Each row starts from the flags of the row before; here that means the manual pause flips in
    // the second, third and fourth rows.
    set_flags(c.paused, c.auto_paused);
    e.settle();
    EXPECT_EQ(image(), c.image);
  }
}

TEST_F(Tray, TheStatusLineSaysWhyRemindersAreHeldBackAndStaysDisabled) {
  // A reason without a text of its own, such as "keyboard", reads the same as no reason. Once the
  // pause is not engaged the reason is ignored and the line goes back to a single space.
  const struct {
    bool engaged;
    std::optional<std::string> reason;
    const char* text;
  } cases[] = {
      {true, "microphone", "Mic in use"},
      {true, "camera", "Camera in use"},
      {true, std::nullopt, "Auto-paused"},
      {true, "keyboard", "Auto-paused"},
      {false, "camera", " "},
      {false, std::nullopt, " "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    e.scheduler().set_auto_paused(c.engaged, c.reason);
    e.settle();
    EXPECT_EQ(text("auto_status"), c.text);
    EXPECT_FALSE(enabled("auto_status"));
  }
}

// The toggle's text follows the manual pause alone: while only the automatic one is on, it still
// offers to pause.
TEST_F(Tray, AutoPauseShowsThePausedIconButLeavesTheToggleAlone) {
  e.scheduler().set_auto_paused(true, "microphone");
  e.settle();
  EXPECT_EQ(image(), "tray_icon_paused_osx.png");
  EXPECT_EQ(text("toggle_pause"), "Pause Reminders");
  EXPECT_EQ(text("auto_status"), "Mic in use");
}

TEST_F(Tray, ChangesFromAWorkerAndTheMainThreadApplyOnTheMainThreadInRequestOrder) {
  auto go = std::make_shared<rt::Notifier>();
  const auto ops_before = e.h.backend().ops().size();
  // The engine and the notifier are parameters and not captures: the lambda is a temporary that is
  // gone after this statement, while parameters live in the coroutine's frame for as long as it
  // waits.
  e.h.runtime().spawn([](Engine& engine, std::shared_ptr<rt::Notifier> next) -> asio::awaitable<void> {
    engine.scheduler().set_auto_paused(true, "camera");
    co_await next->wait();
    engine.scheduler().set_auto_paused(false, std::nullopt);
  }(e, go));
  // Runs the worker up to its wait but not the main thread, so the scheduler has changed while the
  // tray still shows the old state.
  e.h.runtime().run_until_idle();  // the worker's requests wait for the main thread
  EXPECT_EQ(e.h.backend().ops().size(), ops_before);
  EXPECT_EQ(text("auto_status"), " ");

  // Queued behind the worker's first requests, so the toggle comes second. Only then is the worker
  // let go, which puts its clearing third.
  e.h.app().post_to_main([&] {
    handle_tray_menu_event(e.h.app(), "toggle_pause");
    go->notify_one();
  });
  e.settle();
  // Three groups in the order they were requested: the camera pause (text, enabled, image), the
  // toggle (text, image) and the clearing (text, enabled, image). The last image is still the
  // paused one, as the manual pause remains when the automatic one ends.
  EXPECT_THAT(tray_ops(), ElementsAre("0 set_text auto_status Camera in use", "0 set_enabled auto_status false",
                                      "0 set_icon tray_icon_paused_osx.png", "0 set_text toggle_pause Resume Reminders",
                                      "0 set_icon tray_icon_paused_osx.png", "0 set_text auto_status  ",
                                      "0 set_enabled auto_status false", "0 set_icon tray_icon_paused_osx.png"));
  EXPECT_EQ(text("auto_status"), " ");
  EXPECT_EQ(text("toggle_pause"), "Resume Reminders");
  EXPECT_EQ(image(), "tray_icon_paused_osx.png") << "paused by the toggle";

  // With the automatic pause already cleared, ending the manual one leaves no flag set and the
  // normal image returns.
  select("toggle_pause");
  EXPECT_EQ(text("toggle_pause"), "Pause Reminders");
  EXPECT_EQ(image(), "tray_icon_osx.png");
}

}  // namespace
}  // namespace tolvi::tray
