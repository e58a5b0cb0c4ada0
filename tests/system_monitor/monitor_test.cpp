/*
 * Runs the system monitor in a test engine whose clock moves only as far as a test says, and
 * checks what follows from a microphone or camera being in use. A test changes the state of a
 * condition between two polls, then runs the clock past the next poll. What the monitor finds
 * reaches the scheduler through the change handler, and from there the tray. The results are read
 * back at both ends: as log lines that begin with the second they were written, and as the tray's
 * text and image.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

#include "platform/panic/panic.hpp"
#include "platform/sync/mutex.hpp"
#include "system_monitor/system_monitor.hpp"
#include "tests/support/engine.hpp"
#include "tests/support/temp_dir.hpp"
#include "tray/tray.hpp"

namespace tolvi::system_monitor {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::Engine;
using testing::EngineOptions;
using ::testing::IsEmpty;

using Lines = std::vector<std::string>;

// A condition the test switches by hand. A pending failure goes first: the probe throws and uses
// up one failure, whatever `active` says.
class Scripted final : public MonitorCondition {
 public:
  explicit Scripted(std::string name) : name_(std::move(name)) {}
  std::string_view name() const override { return name_; }
  bool is_active() const override {
    if (failures > 0) {
      --failures;
      throw std::runtime_error("probe broke");
    }
    return active;
  }

  bool active = false;
  // The number of coming probes that throw. It is mutable because the probe that counts it down is
  // const.
  mutable int failures = 0;

 private:
  std::string name_;
};

// The engine with its tray, without reminder loops; the monitor is started by each test.
class Rig {
 public:
  Rig() : e(options()) {}
  static EngineOptions options() {
    EngineOptions o;
    o.build_tray = true;
    o.start_loops = false;
    return o;
  }

  // The order of the conditions matters, as the first one in use gives the reason. Without a
  // handler of its own a test gets the one that passes changes on to the scheduler; it captures
  // this rig, so the rig has to live as long as the monitor runs.
  void start(Conditions conditions, OnChange on_change = {}) {
    ASSERT_TRUE(e.start().has_value());
    if (!on_change) {
      on_change = [this](bool engaged, const std::optional<std::string>& reason) {
        on_auto_pause_change(e.scheduler(), engaged, reason);
      };
    }
    // The monitor shares the engine's settings object, so a later set_enabled reaches it without a
    // restart.
    start_system_monitor({std::move(conditions)}, e.h.runtime(),
                         e.h.app().state().get_shared<Mutex<settings::Settings>>(), std::move(on_change));
    e.settle();
  }
  void start_scripted() { start({microphone, camera}); }

  void set_enabled(bool on) { e.h.app().state().get<Mutex<settings::Settings>>().lock()->auto_pause.enabled = on; }
  bool auto_paused() { return e.scheduler().status().auto_paused; }
  // A missing item gives a text of its own, so a comparison fails readably.
  std::string status() {
    for (const auto& item : e.h.backend().tray(tray::tray_id)->menu.items)
      if (item.id == "auto_status") return item.text;
    return "(no status item)";
  }
  std::string image() { return e.h.backend().tray(tray::tray_id)->image.filename().string(); }
  // The engaged and cleared lines so far, oldest first. A handler that throws before it calls
  // on_auto_pause_change leaves no line here.
  Lines changes() { return e.lines("tolvi_lib", "auto-pause"); }

  std::shared_ptr<Scripted> microphone = std::make_shared<Scripted>("microphone");
  std::shared_ptr<Scripted> camera = std::make_shared<Scripted>("camera");
  Engine e;
};

TEST(SystemMonitor, TheStartLineNamesThePollAndTheConditionsInOrder) {
  Rig rig;
  rig.start(device_conditions());
  EXPECT_THAT(rig.e.lines("tolvi_lib::system_monitor"),
              ElementsAre(R"(0 system monitor started poll=2s conditions=["microphone", "camera"])"));
}

TEST(SystemMonitor, EngagesOnTheSecondPollInUseAndTheTrayAndSchedulerFollow) {
  Rig rig;
  rig.start_scripted();
  // Polls fall on even seconds, so half a second is well between two of them and the first poll in
  // use is the one at 2 s.
  rig.e.run_until(500ms);
  rig.microphone->active = true;

  rig.e.run_until(2s);
  EXPECT_THAT(rig.changes(), IsEmpty()) << "one poll in use does not engage";
  EXPECT_FALSE(rig.auto_paused());

  rig.e.run_until(4s);
  EXPECT_THAT(rig.changes(), ElementsAre(R"(4 auto-pause engaged reason=Some("microphone"))"));
  EXPECT_TRUE(rig.auto_paused());
  EXPECT_EQ(rig.status(), "Mic in use");
  EXPECT_EQ(rig.image(), "tray_icon_paused_osx.png");

  // The poll at 6 s still finds a condition in use, so the pause holds and keeps the reason it was
  // engaged with.
  rig.microphone->active = false;
  rig.camera->active = true;
  rig.e.run_until(6s);
  EXPECT_EQ(rig.changes().size(), 1u) << "a change of reason while engaged is not reported";
  EXPECT_EQ(rig.status(), "Mic in use");

  // Clearing takes a single poll without use, the one at 8 s, where engaging took two.
  rig.camera->active = false;
  rig.e.run_until(8s);
  EXPECT_THAT(rig.changes(),
              ElementsAre(R"(4 auto-pause engaged reason=Some("microphone"))", "8 auto-pause cleared reason=None"));
  EXPECT_FALSE(rig.auto_paused());
  EXPECT_EQ(rig.status(), " ");
  EXPECT_EQ(rig.image(), "tray_icon_osx.png");
}

// The defaults let a case leave out the end of a state: {true} is the microphone in use, the
// camera free and the setting on.
struct PollState {
  bool microphone = false, camera = false, enabled = true;
};

struct TimelineCase {
  const char* name;
  std::vector<PollState> polls;  // the state before each poll, one poll every 2 s
  Lines changes;
};

TEST(SystemMonitor, ReportsTheFirstConditionInOrderAndClearsWhenSwitchedOff) {
  // Poll i, counted from 0, comes at 2 * (i + 1) seconds. In the third case the use at 2 s is
  // forgotten at 4 s, so the polls at 6 and 8 s are the two in a row and the line carries 8. In
  // the second case the reason is what the engaging poll finds, the camera at 4 s, and not what
  // began the count.
  const TimelineCase cases[] = {
      {"both in use: the microphone is asked first",
       {{true, true}, {true, true}},
       {R"(4 auto-pause engaged reason=Some("microphone"))"}},
      {"two polls in a row, not the same condition",
       {{true, false}, {false, true}},
       {R"(4 auto-pause engaged reason=Some("camera"))"}},
      {"a poll without use starts the count again",
       {{true, false}, {false, false}, {true, false}, {true, false}},
       {R"(8 auto-pause engaged reason=Some("microphone"))"}},
      {"switched off while engaged: cleared at the next poll, and the count starts again",
       {{true}, {true}, {true, false, false}, {true}, {true}},
       {R"(4 auto-pause engaged reason=Some("microphone"))", "6 auto-pause cleared reason=None",
        R"(10 auto-pause engaged reason=Some("microphone"))"}},
      {"switched off: the conditions do not count", {{true, true, false}, {true, true, false}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new rig for each case puts the clock, the log and the monitor's count back to the start.
    Rig rig;
    rig.start_scripted();
    for (std::size_t i = 0; i < c.polls.size(); ++i) {
      // The state changes one second before its poll: for i = 2 it is set at 5 s and polled at 6
      // s.
      rig.e.run_until(std::chrono::seconds(2 * i + 1));
      rig.microphone->active = c.polls[i].microphone;
      rig.camera->active = c.polls[i].camera;
      rig.set_enabled(c.polls[i].enabled);
      rig.e.run_until(std::chrono::seconds(2 * i + 2));
    }
    EXPECT_THAT(rig.changes(), ElementsAreArray(c.changes));
  }
}

TEST(SystemMonitor, AFailingPollIsReportedAndTheMonitorGoesOn) {
  // The hook is global to the process and the one set here refers to a local vector, so the
  // previous one is kept and put back at the end of the test.
  const PanicHook previous = take_panic_hook();
  std::vector<std::string> panics;
  set_panic_hook([&](const PanicInfo& info) { panics.push_back(info.message); });

  Rig rig;
  int handler_failures = 1;
  // Throws on the first report only; the later ones go the usual way to the scheduler.
  rig.start({rig.microphone, rig.camera}, [&](bool engaged, const std::optional<std::string>& reason) {
    if (handler_failures-- > 0) throw std::runtime_error("tray broke");
    on_auto_pause_change(rig.e.scheduler(), engaged, reason);
  });
  rig.microphone->active = true;
  rig.microphone->failures = 1;
  rig.e.run_until(2s);  // the probe throws: this poll counts for nothing
  rig.e.run_until(4s);
  EXPECT_THAT(rig.changes(), IsEmpty());
  rig.e.run_until(6s);  // engaged, but the report fails
  EXPECT_THAT(rig.changes(), IsEmpty());
  // This is the very next poll, so a failed report does not start the count again: two new polls
  // in use would have taken until 10 s.
  rig.e.run_until(8s);  // so the change is reported again
  EXPECT_THAT(rig.changes(), ElementsAre(R"(8 auto-pause engaged reason=Some("microphone"))"));
  EXPECT_TRUE(rig.auto_paused());
  // Both exceptions ended at the panic hook, in the order they were thrown, and neither stopped
  // the polling.
  EXPECT_EQ(panics, (std::vector<std::string>{"probe broke", "tray broke"}));

  set_panic_hook(previous);
}

// The Linux conditions, read from fixture folders laid out as /proc/asound, /proc and /dev show them.
TEST(SystemMonitor, TheDeviceConditionsReadTheCaptureStreamsAndTheVideoNodes) {
  namespace fs = std::filesystem;
  testing::TempDir root("tolvi-monitor");
  const fs::path asound = root.path() / "asound", proc = root.path() / "proc", dev = root.path() / "dev";
  // ALSA names a capture stream with a final "c", so this is the status file of a recording
  // device.
  const fs::path status = asound / "card0/pcm0c/sub0/status";
  fs::create_directories(status.parent_path());
  fs::create_directories(proc / "4242/fd");
  fs::create_directories(dev);
  std::ofstream(dev / "video0") << "";
  std::ofstream(status) << "closed\n";

  Rig rig;
  // The fixture folders belong to the user who runs the test, whose id the camera probe is given.
  rig.start(device_conditions(capture::MicrophoneProbe(asound), capture::CameraProbe(proc, dev, ::getuid())));
  rig.e.run_until(4s);
  EXPECT_THAT(rig.changes(), IsEmpty()) << "neither in use";

  // Written after the poll at 4 s, so the polls at 6 and 8 s see it. The temporary stream closes
  // at the end of the statement, which puts the text in the file before the clock moves on.
  std::ofstream(status) << "state: RUNNING\nowner_pid   : 4242\n";
  rig.e.run_until(8s);
  std::ofstream(status) << "closed\n";
  rig.e.run_until(10s);
  // On Linux a process's fd folder holds one symbolic link for each open file, so this link makes
  // process 4242 hold the camera open. The polls at 12 and 14 s find it.
  fs::create_symlink(dev / "video0", proc / "4242/fd/7");
  rig.e.run_until(14s);
  EXPECT_THAT(rig.changes(),
              ElementsAre(R"(8 auto-pause engaged reason=Some("microphone"))", "10 auto-pause cleared reason=None",
                          R"(14 auto-pause engaged reason=Some("camera"))"));
  EXPECT_EQ(rig.status(), "Camera in use");
}

}  // namespace
}  // namespace tolvi::system_monitor
