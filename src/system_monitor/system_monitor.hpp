#pragma once
// The auto-pause monitor: while the microphone or a camera is in use, reminders hold back.
//
// A task on the runtime polls the watched conditions every `poll` while `auto_pause.enabled` is on
// in the in-memory settings. A condition that holds on two polls in a row (not necessarily the same
// one) engages; the first poll on which none holds, or auto-pause is off, clears. Only a change of
// engaged is reported, with the first condition in order that held as its reason. A poll that
// fails is reported as a panic and the task goes on with the next one.
//
// Log target: `tolvi_lib::system_monitor`; the change line is written under `tolvi_lib`.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/capture/probes.hpp"
#include "platform/runtime/clock.hpp"
#include "platform/shell/app.hpp"
#include "scheduler/scheduler.hpp"

namespace tolvi::system_monitor {

class MonitorCondition {
 public:
  virtual ~MonitorCondition() = default;
  // Names the condition in log lines and in the tray's status line.
  virtual std::string_view name() const = 0;
  // Whether it holds now. Called on a runtime worker; should not take long.
  virtual bool is_active() const = 0;
};

using Conditions = std::vector<std::shared_ptr<const MonitorCondition>>;

// "microphone": an ALSA capture substream is running.
class MicrophoneCondition final : public MonitorCondition {
 public:
  explicit MicrophoneCondition(capture::MicrophoneProbe probe = capture::MicrophoneProbe())
      : probe_(std::move(probe)) {}
  std::string_view name() const override { return "microphone"; }
  bool is_active() const override { return probe_.in_use(); }

 private:
  capture::MicrophoneProbe probe_;
};

// "camera": a process of this user holds a video node open.
class CameraCondition final : public MonitorCondition {
 public:
  explicit CameraCondition(capture::CameraProbe probe = capture::CameraProbe()) : probe_(std::move(probe)) {}
  std::string_view name() const override { return "camera"; }
  bool is_active() const override { return probe_.in_use(); }

 private:
  capture::CameraProbe probe_;
};

// The microphone, then the camera, read from the given roots.
Conditions device_conditions(capture::MicrophoneProbe microphone = capture::MicrophoneProbe(),
                             capture::CameraProbe camera = capture::CameraProbe());

struct SystemMonitor {
  Conditions conditions;  // asked in this order
  rt::Duration poll = std::chrono::seconds(2);
};

// engaged, and the name of the condition that held (none when cleared).
using OnChange = std::function<void(bool engaged, const std::optional<std::string>& reason)>;

// Logs "system monitor started poll=2s conditions=["microphone", "camera"]" and starts the task on
// `runtime`; returns at once. The first poll comes one `poll` after the start. Whether auto-pause is
// on is read from `settings`, the in-memory settings, at every poll.
void start_system_monitor(SystemMonitor monitor, rt::Runtime& runtime,
                          std::shared_ptr<Mutex<settings::Settings>> settings, OnChange on_change);

// The change handler start-up hands the monitor: logs "auto-pause engaged reason=Some("camera")"
// or "auto-pause cleared reason=None" and sets the scheduler's `auto_paused` with its reason (the
// tray follows the scheduler). The loops are not woken; they find the flag at their next check.
// Any thread.
void on_auto_pause_change(scheduler::Scheduler& scheduler, bool engaged, const std::optional<std::string>& reason);

}  // namespace tolvi::system_monitor
