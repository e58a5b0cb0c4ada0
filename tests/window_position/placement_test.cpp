/*
 * Pins down where the micro and notification windows land at start-up, and which failures stop it.
 * Tests prepare a headless backend first (monitors, sizes, injected failures, a position file) and
 * then call start, because placement runs inside the setup hook that start triggers. The micro
 * window tries its remembered place and falls back to a computed default, while the notification
 * window is placed by calculation. Results are read back from recorded window operations, final
 * positions and captured log lines. The fixture's tray counter shows whether start-up got past
 * placement.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <limits>

#include "context/app_context.hpp"
#include "platform/log/capture.hpp"
#include "platform/shell/headless/headless.hpp"
#include "tests/window_position/support.hpp"
#include "window_position/window_position.hpp"

namespace tolvi::window_position {
namespace {

using shell::Monitor;
using shell::Position;
using shell::Size;
using shell::headless::Harness;

using testing::micro;
constexpr const char* notification = "notification";
constexpr std::int32_t min32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t max32 = std::numeric_limits<std::int32_t>::max();

// The first member stays empty and the last is 1.0 for each monitor built here, so the cases
// differ only in origin and size.
Monitor monitor(std::int32_t x, std::int32_t y, std::uint32_t w, std::uint32_t h) {
  return Monitor{std::nullopt, {x, y}, {w, h}, 1.0};
}

using testing::app_context;

// Filters a freshly built context by label, so removing windows for one test cannot affect the
// context another test gets.
shell::Context context_without(std::initializer_list<std::string_view> labels) {
  auto c = app_context();
  std::erase_if(c.windows, [&](const auto& d) { return std::ranges::find(labels, d.label) != labels.end(); });
  return c;
}

// Members are built in declaration order: the temporary data home exists before the harness, and
// is destroyed after it. Tests change the backend, the position file or tray_result first and call
// start() last.
struct Placement : ::testing::Test {
  explicit Placement(shell::Context context = app_context()) : h(std::move(context)) {}

  // Runs the setup step's placement, then a tray builder that counts its calls, as the setup step does.
  shell::Result<> start() {
    // A placement error returns before the counter moves, so trays_built stays 0 unless placement
    // succeeded. The tray's own result is returned last and decides whether the setup hook
    // succeeds.
    h.app().set_setup_hook([this](shell::App& app) -> std::expected<void, std::string> {
      if (auto placed = place_windows(app, tracker); !placed) return placed;
      ++trays_built;
      return tray_result;
    });
    return h.start();
  }

  void write_position_file(const std::string& text) {
    std::ofstream(home.dir() / "micro_breath_reminders_position.json") << text;
  }

  // The label must name a window that exists, because the looked-up pointer is dereferenced
  // directly.
  Position position_of(const char* label) { return h.backend().window(label)->position; }
  // Keeps only the messages logged under the placement code's own target, so lines from other
  // parts of the program do not disturb exact comparisons.
  std::vector<std::string> lines() { return log.texts("tolvi_lib::window_position"); }

  testing::TempDataHome home{"io.tolviapp.breathe.app"};
  Harness h;
  PositionTracker tracker;
  log::Capture log;
  int trays_built = 0;
  // Starts as success; a test that wants the tray step to fail assigns an error before calling
  // start().
  std::expected<void, std::string> tray_result;
};

struct Layout {
  std::string name;
  std::vector<Monitor> monitors;
  // An index into monitors, not a coordinate.
  std::size_t current;  // the monitor both windows are on
  Size micro_size;
  std::uint32_t notification_width;
  Position micro_at;
  Position notification_at;
};

// The micro window is centred by halving the monitor and window widths separately, and its bottom
// edge sits 180 above the monitor's bottom. The notification window sits 100 in from the right and
// 100 down from the top. For the first case that gives 960 - 150 = 810 and 1080 - 200 - 180 = 700,
// then 1920 - 432 - 100 = 1388 and 100.
TEST_F(Placement, DefaultPlacesFollowTheWindowsMonitor) {
  // In the odd-sized case 1365 / 2 = 682 and 221 / 2 = 110, so x is -7 + 682 - 110 = 565; halving
  // the difference once would hide the rounding of each part. The two desktop-edge cases need sums
  // wider than 32 bits followed by clamping: min32 + 50 - 150 lies below the range and must become
  // min32, not wrap to a large positive x.
  const std::vector<Layout> layouts = {
      {"one monitor at the origin", {monitor(0, 0, 1920, 1080)}, 0, {301, 200}, 432, {810, 700}, {1388, 100}},
      {"left of the primary",
       {monitor(0, 0, 1920, 1080), monitor(-1920, 0, 1920, 1080)},
       1,
       {301, 200},
       432,
       {-1110, 700},
       {-532, 100}},
      {"stacked above the primary",
       {monitor(0, 0, 1920, 1080), monitor(0, -1080, 1920, 1080)},
       1,
       {301, 200},
       432,
       {810, -380},
       {1388, -980}},
      {"stacked below, shifted right",
       {monitor(0, 0, 1920, 1080), monitor(200, 1080, 2560, 1440)},
       1,
       {220, 220},
       432,
       {1370, 2120},
       {2228, 1180}},
      {"odd sizes halve downwards", {monitor(-7, -3, 1365, 767)}, 0, {221, 101}, 433, {565, 483}, {825, 97}},
      {"window taller than its monitor", {monitor(0, 0, 800, 600)}, 0, {1000, 700}, 900, {-100, -280}, {-200, 100}},
      {"far end of the desktop stops at its edge",
       {monitor(max32 - 1000, max32 - 1000, 4000, 4000)},
       0,
       {220, 220},
       432,
       {max32, max32},
       {max32, max32 - 900}},
      {"near end of the desktop stops at its edge",
       {monitor(min32, min32, 100, 100)},
       0,
       {301, 400},
       432,
       {min32, min32},
       {min32, min32 + 100}},
  };
  for (const auto& l : layouts) {
    SCOPED_TRACE(l.name);
    Harness fresh(app_context());
    fresh.backend().set_monitors(l.monitors);
    // The index refers to the list just set, so the monitors have to be installed first.
    fresh.backend().set_current_monitor(micro, l.current);
    fresh.backend().set_current_monitor(notification, l.current);
    fresh.backend().set_outer_size(micro, l.micro_size);
    // The height of 140 plays no part in the expected results, since the notification's y is
    // measured from the monitor's top.
    fresh.backend().set_outer_size(notification, {l.notification_width, 140});
    PositionTracker t;
    // The hook keeps a reference to the tracker, so t has to stay alive until start() has
    // returned.
    testing::place_at_setup(fresh, t);
    ASSERT_TRUE(fresh.start().has_value());
    EXPECT_EQ(fresh.backend().window(micro)->position, l.micro_at);
    EXPECT_EQ(fresh.backend().window(notification)->position, l.notification_at);
  }
}

// The operation lists are compared whole, so an added show call, or a second move, would fail
// here. The notification window is made focusable after it has been positioned.
TEST_F(Placement, PlacesWithoutShowingThenBuildsTheTray) {
  ASSERT_TRUE(start().has_value());
  EXPECT_EQ(h.backend().ops_of(micro), (std::vector<std::string>{"create", "set_position 850 680"}));
  EXPECT_EQ(h.backend().ops_of(notification),
            (std::vector<std::string>{"create", "set_position 1388 100", "set_focusable true"}));
  EXPECT_FALSE(h.backend().window(micro)->visible);
  EXPECT_FALSE(h.backend().window(notification)->visible);
  EXPECT_EQ(trays_built, 1);
  EXPECT_THAT(lines(), ::testing::IsEmpty()) << "no position file: nothing to say";
}

// The hook's error text reaches the caller with the prefix "Failed to setup app: " in front of it.
TEST_F(Placement, TheTrayBuildersErrorStopsStartUp) {
  tray_result = std::unexpected("tray image missing");
  auto started = start();
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(started.error().message, "Failed to setup app: tray image missing");
}

// A read that fails is treated differently from a read that finds no monitor: the failure is
// passed up and ends start-up, whichever of the two windows it concerns.
TEST_F(Placement, AMonitorOrSizeThatCannotBeReadStopsStartUpBeforeTheTray) {
  struct Case {
    const char* label;
    const char* op;
  };
  for (const auto& c : {Case{micro, "current_monitor"}, Case{micro, "outer_size"},
                        Case{notification, "current_monitor"}, Case{notification, "outer_size"}}) {
    SCOPED_TRACE(std::string(c.label) + " " + c.op);
    Harness fresh(app_context());
    fresh.backend().fail(c.label, c.op, "display gone");
    int built = 0;
    // The fixture's start() is tied to its own harness, so the same hook is repeated here for the
    // fresh one, with a local counter.
    fresh.app().set_setup_hook([&](shell::App& app) -> std::expected<void, std::string> {
      if (auto placed = place_windows(app, tracker); !placed) return placed;
      ++built;
      return {};
    });
    auto started = fresh.start();
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error().message, "Failed to setup app: display gone");
    EXPECT_EQ(built, 0);
  }
}

// The backend records a call even when it is told to fail, which is how the list shows that
// set_focusable was still attempted after the failed move. These errors are dropped and the tray
// is still built.
TEST_F(Placement, FailedMovesAndFocusChangesAreIgnoredOneByOne) {
  h.backend().fail(micro, "set_position");
  h.backend().fail(notification, "set_position");
  h.backend().fail(notification, "set_focusable");
  ASSERT_TRUE(start().has_value());
  EXPECT_EQ(h.backend().ops_of(notification),
            (std::vector<std::string>{"create", "set_position 1388 100", "set_focusable true"}));
  EXPECT_EQ(trays_built, 1);
}

// An empty monitor list leaves nothing to calculate from, so no move is attempted and each window
// gets a warning. The notification window is still made focusable, because that step does not
// depend on a monitor.
TEST_F(Placement, WithNoMonitorAtAllTheWindowsStayWhereTheyAre) {
  h.backend().set_monitors({});
  ASSERT_TRUE(start().has_value());
  EXPECT_EQ(h.backend().ops_of(micro), std::vector<std::string>{"create"});
  EXPECT_EQ(h.backend().ops_of(notification), (std::vector<std::string>{"create", "set_focusable true"}));
  EXPECT_EQ(lines(), (std::vector<std::string>{"no monitor for micro_breath_reminders, leaving it where it is",
                                               "no monitor for notification, leaving it where it is"}));
  EXPECT_EQ(log.records().front().level, log::Level::warn);
  EXPECT_EQ(trays_built, 1);
}

struct WithoutWindows : Placement {
  WithoutWindows() : Placement(context_without({micro, notification})) {}
};

// With both labels taken out of the context, placement has to tolerate failed lookups and still
// report success, otherwise the tray step would not be reached.
TEST_F(WithoutWindows, MissingWindowsAreSkippedAndTheTrayIsStillBuilt) {
  ASSERT_TRUE(start().has_value());
  EXPECT_EQ(h.backend().ops_of(micro), std::vector<std::string>{});
  EXPECT_EQ(trays_built, 1);
}

// --- the remembered place

struct Restore {
  std::string name;
  // No value means no file is written, which differs from a file with bad content: the first is
  // silent, the second logs an error.
  std::optional<std::string> file;
  std::vector<Monitor> monitors;
  Position expected;
  // The complete expected log output of the placement code for this case, in order.
  std::vector<std::string> lines;
};

// x is 1920 / 2 - 220 / 2 = 850 and y is 1080 - 220 - 180 = 680.
constexpr Position default_place{850, 680};  // a 220 x 220 window on 1920 x 1080
const std::string off_screen = "saved micro_breath_reminders position is off screen, ignoring";

// The tested point is the saved position plus half the window, here 110 each way. Left and top
// edges count as inside, right and bottom edges do not: x=1809 gives 1919 and is accepted, x=1810
// gives 1920 and is refused. Any refused or unparsable file leads to the default place.
TEST_F(Placement, TheRememberedPlaceIsUsedOnlyWhenTheWindowsCentreIsOnAMonitor) {
  const Monitor primary = monitor(0, 0, 1920, 1080);
  // In the largest-position case, 2147483647 + 110 wrapped to 32 bits would be min32 + 109, which
  // lies on the second monitor; the centre must therefore be computed in a wider type. Parse
  // errors give the column where reading stopped, such as 7 for the closing brace of the file that
  // lacks y.
  const std::vector<Restore> cases = {
      {"no file", std::nullopt, {primary}, default_place, {}},
      {"centre on the monitor",
       R"({"x":1200,"y":860})",
       {primary},
       {1200, 860},
       {"restoring micro_breath_reminders position x=1200 y=860"}},
      {"centre on a monitor left of the primary",
       R"({"x":-1000,"y":100})",
       {primary, monitor(-1920, 0, 1920, 1080)},
       {-1000, 100},
       {"restoring micro_breath_reminders position x=-1000 y=100"}},
      {"centre on a monitor that is gone", R"({"x":-1000,"y":100})", {primary}, default_place, {off_screen}},
      {"centre off every monitor", R"({"x":5000,"y":100})", {primary}, default_place, {off_screen}},
      {"centre exactly on the right edge", R"({"x":1810,"y":100})", {primary}, default_place, {off_screen}},
      {"centre exactly on the bottom edge", R"({"x":100,"y":970})", {primary}, default_place, {off_screen}},
      {"centre one pixel inside the right edge",
       R"({"x":1809,"y":100})",
       {primary},
       {1809, 100},
       {"restoring micro_breath_reminders position x=1809 y=100"}},
      {"centre on the top left corner",
       R"({"x":-110,"y":-110})",
       {primary},
       {-110, -110},
       {"restoring micro_breath_reminders position x=-110 y=-110"}},
      {"extra keys are ignored",
       R"({"x":1200,"z":[1,{"a":2}],"y":860,"w":null})",
       {primary},
       {1200, 860},
       {"restoring micro_breath_reminders position x=1200 y=860"}},
      {"the centre of the largest position does not wrap round",
       R"({"x":2147483647,"y":2147483647})",
       {primary, monitor(min32, min32, 1000, 1000)},
       default_place,
       {off_screen}},
      {"only x",
       R"({"x":5})",
       {primary},
       default_place,
       {"failed to parse micro_breath_reminders position: missing field `y` at line 1 column 7"}},
      {"a key given twice",
       R"({"x":1,"x":2,"y":3})",
       {primary},
       default_place,
       {"failed to parse micro_breath_reminders position: duplicate field `x` at line 1 column 10"}},
      {"x beyond a 32-bit position",
       R"({"x":2147483648,"y":0})",
       {primary},
       default_place,
       {"failed to parse micro_breath_reminders position: invalid value: integer `2147483648`, expected i32 at line 1 "
        "column 15"}},
      {"y below a 32-bit position",
       R"({"x":0,"y":-2147483649})",
       {primary},
       default_place,
       {"failed to parse micro_breath_reminders position: invalid value: integer `-2147483649`, expected i32 at line "
        "1 column 22"}},
      {"a fraction",
       R"({"x":1.5,"y":0})",
       {primary},
       default_place,
       {"failed to parse micro_breath_reminders position: invalid type: floating point `1.5`, expected i32 at line 1 "
        "column 8"}},
      {"not JSON",
       "x=1 y=2",
       {primary},
       default_place,
       {"failed to parse micro_breath_reminders position: expected value at line 1 column 1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own directory before its harness starts, so a file written for one case
    // cannot be restored in the next.
    testing::TempDataHome data("io.tolviapp.breathe.app");
    if (c.file) std::ofstream(data.dir() / "micro_breath_reminders_position.json") << *c.file;
    Harness fresh(app_context());
    fresh.backend().set_monitors(c.monitors);
    // Index 0 is the primary monitor in each case, which keeps default_place valid even where a
    // second monitor is listed.
    fresh.backend().set_current_monitor(micro, 0);
    log::Capture capture;
    testing::place_at_setup(fresh, tracker);
    ASSERT_TRUE(fresh.start().has_value());
    EXPECT_EQ(fresh.backend().window(micro)->position, c.expected);
    EXPECT_EQ(capture.texts("tolvi_lib::window_position"), c.lines);
  }
}

// A bad file is reported once as an error and is neither deleted nor rewritten, so its content
// survives start-up.
TEST_F(Placement, UnreadableAndUnparsableFilesAreErrorsAndStayAsTheyAre) {
  write_position_file(R"({"x":5})");
  ASSERT_TRUE(start().has_value());
  ASSERT_EQ(log.records().size(), 1u);
  EXPECT_EQ(log.records()[0].level, log::Level::error);
  std::ifstream kept(home.dir() / "micro_breath_reminders_position.json");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), R"({"x":5})");

  testing::TempDataHome other("io.tolviapp.breathe.app");
  // A directory under the file's name exists but cannot be read as a file, which separates a read
  // failure from the silent case of a missing file.
  std::filesystem::create_directory(other.dir() / "micro_breath_reminders_position.json");
  Harness fresh(app_context());
  log::Capture capture;
  // Restoring is called directly here; false tells the caller that the window was not moved and
  // still needs its default place.
  EXPECT_FALSE(restore_window_position(other.dir(), tracker, shell::Window(fresh.app(), micro)));
  EXPECT_EQ(capture.texts(),
            std::vector<std::string>{"failed to read micro_breath_reminders position: Is a directory"});
}

// Failing to list the monitors counts as having none that contain the centre, so it logs the
// off-screen message and does not stop start-up. The default place still works because it asks for
// the window's current monitor, a separate operation.
TEST_F(Placement, ARestoreThatCannotCheckTheMonitorsFallsBackToTheDefaultPlace) {
  write_position_file(R"({"x":1200,"y":860})");
  h.backend().fail("*", "monitors");
  ASSERT_TRUE(start().has_value());
  EXPECT_EQ(position_of(micro), default_place);
  EXPECT_EQ(lines(), std::vector<std::string>{off_screen});
}

// The restoring line is logged before the move is tried, so it appears even though the move fails.
// The second set_position shows that a failed move makes the restore report failure and lets the
// default placement run.
TEST_F(Placement, ARestoredMoveThatFailsFallsBackToTheDefaultPlace) {
  write_position_file(R"({"x":1200,"y":860})");
  h.backend().fail(micro, "set_position");
  ASSERT_TRUE(start().has_value());
  EXPECT_EQ(h.backend().ops_of(micro),
            (std::vector<std::string>{"create", "set_position 1200 860", "set_position 850 680"}));
  EXPECT_EQ(lines(), std::vector<std::string>{"restoring micro_breath_reminders position x=1200 y=860"});
}

TEST(PositionFilePath, IsTheLabelsFileInTheDataDirectory) {
  EXPECT_EQ(position_file_path("/data/io.tolviapp.breathe.app", AppWindow::MicroBreath),
            "/data/io.tolviapp.breathe.app/micro_breath_reminders_position.json");
}

}  // namespace
}  // namespace tolvi::window_position
