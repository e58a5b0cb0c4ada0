/*
 * Checks how moves of the micro window end up in its position file, and how close requests turn
 * into hiding. Window events pass through one hook, which handles closing first and then move
 * tracking. Each tracked move raises a shared generation number and schedules a delayed save,
 * which writes only if no newer move has arrived. Time advances only when a test asks for it, so
 * the half-second wait is checked to the millisecond. Other tests call the save directly to
 * examine file replacement and failures.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "context/app_context.hpp"
#include "platform/log/capture.hpp"
#include "platform/shell/headless/headless.hpp"
#include "tests/window_position/support.hpp"
#include "window_position/window_position.hpp"

namespace tolvi::window_position {
namespace {

using namespace std::chrono_literals;
using shell::headless::Harness;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using testing::micro;

using testing::app_context;

// A file that cannot be opened gives no value, while an empty file gives an empty string, so a
// comparison can tell the two apart.
std::optional<std::string> read(const std::filesystem::path& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Directory iteration has no guaranteed order, so the names are sorted to make comparisons stable.
// The directory must exist, or the iterator throws.
std::vector<std::string> files_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::ranges::sort(names);
  return names;
}

// The program as start-up wires it: the window-event hook holds its copy of the tracker.
struct Saves : ::testing::Test {
  // The log level is lowered to debug for the test and put back to info by the destructor, because
  // it is set through a global function and would carry over to later tests. The hook is installed
  // before start, and it uses the fixture's own tracker, whose generation the tests read.
  Saves() {
    log::set_level(log::Level::debug);
    h.app().set_window_event_hook([this](shell::App& app, const shell::Window& window, shell::WindowEvent& event) {
      hide_on_close_request(window, event);
      track_moves(tracker, app, window, event);
    });
    // EXPECT is used because the fatal ASSERT macros cannot be used in a constructor.
    EXPECT_TRUE(h.start().has_value());
  }
  ~Saves() override { log::set_level(log::Level::info); }

  void move(const std::string& label, std::int32_t x, std::int32_t y) {
    // The event needs a named variable because handlers receive it by mutable reference and may
    // change it.
    shell::WindowEvent event = shell::window_event::Moved{{x, y}};
    h.app().dispatch_window_event(label, event);
  }

  std::filesystem::path file() const { return home.dir() / "micro_breath_reminders_position.json"; }
  std::vector<std::string> saved_lines() { return log.texts("tolvi_lib::window_position"); }

  testing::TempDataHome home{"io.tolviapp.breathe.app"};
  Harness h{app_context()};
  PositionTracker tracker;
  log::Capture log;
};

// The moves happen at 0, 100 and 200 ms, so their waits end at 500, 600 and 700 ms. Only the last
// finds its generation still current.
TEST_F(Saves, ADragWritesOnceHalfASecondAfterItsLastMoveWithItsLastPosition) {
  move(micro, 10, 20);
  h.advance(100ms);
  move(micro, 30, 40);
  h.advance(100ms);
  move(micro, 1200, 860);

  // This reaches 699 ms, past the end of the first two waits, so the missing file also proves that
  // those wrote nothing.
  h.advance(499ms);
  EXPECT_FALSE(std::filesystem::exists(file()));
  EXPECT_THAT(saved_lines(), IsEmpty());

  h.advance(1ms);
  EXPECT_EQ(read(file()), R"({"x":1200,"y":860})");
  EXPECT_THAT(saved_lines(), ElementsAre("saved micro_breath_reminders position x=1200 y=860"));

  h.advance(10s);
  EXPECT_EQ(saved_lines().size(), 1u) << "the earlier moves found a newer one and wrote nothing";
  EXPECT_EQ(*tracker.generation, 3u);
}

// At 600 ms the first wait is over before the second move raises the generation, so both positions
// are written and the later one replaces the earlier.
TEST_F(Saves, MovesFurtherApartThanTheWaitEachWriteInOrder) {
  move(micro, 100, 100);
  h.advance(600ms);
  EXPECT_EQ(read(file()), R"({"x":100,"y":100})");
  move(micro, -300, 50);
  h.advance(600ms);
  EXPECT_EQ(read(file()), R"({"x":-300,"y":50})");
  EXPECT_THAT(saved_lines(), ElementsAre("saved micro_breath_reminders position x=100 y=100",
                                         "saved micro_breath_reminders position x=-300 y=50"));
}

// Ignored windows neither schedule a timer nor raise the generation; raising it would cancel a
// pending save of the micro window.
TEST_F(Saves, MovesOfOtherWindowsAreNotRemembered) {
  for (const char* other : {"settings", "notification", "breathing_prompt"}) move(other, 5, 5);
  EXPECT_EQ(h.runtime().pending_timers(), 0u);
  h.advance(1s);
  EXPECT_FALSE(std::filesystem::exists(file()));
  EXPECT_EQ(*tracker.generation, 0u);
}

TEST_F(Saves, TheFileIsReplacedWholeAndNoTemporaryFileStays) {
  // The old content is longer than the new, so writing over it without truncating would leave a
  // visible tail.
  std::ofstream(file()) << R"({"x":1,"y":2,"note":"an older and longer file"})";
  save_window_position(home.dir(), AppWindow::MicroBreath, -5, 7);
  EXPECT_EQ(read(file()), R"({"x":-5,"y":7})");
  EXPECT_EQ(files_in(home.dir()), std::vector<std::string>{"micro_breath_reminders_position.json"});
}

// The single directory entry shows that the temporary file is removed after the failed rename.
TEST_F(Saves, AFailedWriteIsLoggedAndLeavesNothingBehind) {
  std::filesystem::create_directory(file());  // a folder where the file should be: the rename fails
  save_window_position(home.dir(), AppWindow::MicroBreath, 1, 2);
  EXPECT_EQ(files_in(home.dir()), std::vector<std::string>{"micro_breath_reminders_position.json"});
  EXPECT_TRUE(std::filesystem::is_directory(file()));
  ASSERT_EQ(log.records().size(), 1u);
  EXPECT_EQ(log.records()[0].level, log::Level::error);
  EXPECT_EQ(log.records()[0].text, "failed to save micro_breath_reminders position: Is a directory");

  log.clear();
  // With the data directory gone the save reports the error and does not create the directory
  // again.
  std::filesystem::remove_all(home.dir());
  save_window_position(home.dir(), AppWindow::MicroBreath, 1, 2);
  EXPECT_THAT(saved_lines(), ElementsAre("failed to save micro_breath_reminders position: No such file or directory"));
}

// Both harnesses use the same data home, so the file is all that carries the position across. The
// wait of exactly 500 ms is just enough for the save to run.
TEST_F(Saves, ASavedPlaceIsWhereTheWindowStartsNextTime) {
  move(micro, 1500, 300);
  h.advance(500ms);

  Harness next(app_context());
  PositionTracker fresh;
  testing::place_at_setup(next, fresh);
  ASSERT_TRUE(next.start().has_value());
  EXPECT_EQ(next.backend().window(micro)->position, (shell::Position{1500, 300}));
}

TEST_F(Saves, ACloseRequestHidesTheWindowAndIsRefused) {
  // The window is shown first, so that finding it invisible afterwards proves it was hidden by the
  // request.
  ASSERT_TRUE(h.backend().apply("settings", shell::op::Show{}).has_value());
  shell::WindowEvent request = shell::window_event::CloseRequested{};
  h.app().dispatch_window_event("settings", request);
  // The handler's refusal is written into the event itself, so it is read from the same object
  // after dispatch.
  EXPECT_TRUE(std::get<shell::window_event::CloseRequested>(request).prevented);
  EXPECT_FALSE(h.backend().window("settings")->visible);

  // The page's own close button goes the same way: the window and its page stay.
  ASSERT_TRUE(h.backend().apply("notification", shell::op::Show{}).has_value());
  EXPECT_TRUE(h.page("notification").invoke("plugin:window|close").ok);
  ASSERT_NE(h.backend().window("notification"), nullptr);
  EXPECT_FALSE(h.backend().window("notification")->visible);
  EXPECT_TRUE(h.backend().apply("notification", shell::op::Show{}).has_value()) << "it can be shown again";
}

// Refusing the close must not depend on the hide succeeding, otherwise a failed hide would let the
// window be destroyed.
TEST_F(Saves, ACloseIsRefusedEvenWhenHidingFails) {
  h.backend().fail("settings", "hide");
  shell::WindowEvent request = shell::window_event::CloseRequested{};
  h.app().dispatch_window_event("settings", request);
  EXPECT_TRUE(std::get<shell::window_event::CloseRequested>(request).prevented);
  EXPECT_NE(h.backend().window("settings"), nullptr);
}

}  // namespace
}  // namespace tolvi::window_position
