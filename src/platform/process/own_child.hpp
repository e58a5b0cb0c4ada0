#pragma once
// Child processes this program did not start itself but owns all the same (a library's helpers, such
// as the web engine's processes): found by name, and told apart for good.
//
// An `OwnChild` holds a pidfd, so it never signals or reads a later process that was given the
// same process id after this one was reaped. Where the kernel has no pidfd (before Linux 5.3) it
// keeps the id alone, and then checks the process is still a child of ours by that name first.
// Not thread-safe; cheap to move, not to copy.
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/process/detail/child.hpp"

namespace tolvi::process {

class OwnChild {
 public:
  pid_t pid() const { return pid_; }
  // It has exited (a zombie not yet reaped counts as exited).
  bool ended() const;
  // Stopped by a signal (SIGSTOP, SIGTSTP) or by a debugger.
  bool stopped() const;
  // Sends SIGCONT; false when it has ended.
  bool resume() const;
  // A descriptor that turns readable as the process ends, for a main loop to watch; -1 without
  // kernel support. It stays this object's.
  int end_notice() const { return pidfd_.get(); }

 private:
  friend std::vector<OwnChild> own_children(std::string_view name);
  OwnChild(pid_t pid, detail::Fd pidfd, std::string name)
      : pid_(pid), pidfd_(std::move(pidfd)), name_(std::move(name)) {}
  bool still_ours() const;

  pid_t pid_;
  detail::Fd pidfd_;  // empty without kernel support
  std::string name_;
};

// The live children of this process whose name (as the kernel keeps it: its first 15 bytes) is
// `name`, found in /proc; none where /proc cannot be read.
std::vector<OwnChild> own_children(std::string_view name);

}  // namespace tolvi::process
