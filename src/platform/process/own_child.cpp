#include "platform/process/own_child.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace tolvi::process {
namespace {

// The kernel keeps a process's name in 16 bytes, its end included.
constexpr std::size_t name_length = 15;

struct Stat {
  std::string name;
  char state = '?';
  pid_t parent = 0;
};

// "pid (name) state ppid …": the name may hold spaces and parentheses, so it ends at the last ')'.
std::optional<Stat> read_stat(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::stringstream text;
  text << in.rdbuf();
  const std::string line = text.str();
  const auto open = line.find('(');
  const auto close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open || close + 4 > line.size())
    return std::nullopt;
  Stat stat;
  stat.name = line.substr(open + 1, close - open - 1);
  stat.state = line[close + 2];
  const char* from = line.data() + close + 4;
  if (std::from_chars(from, line.data() + line.size(), stat.parent).ec != std::errc()) return std::nullopt;
  return stat;
}

bool is_live_child_named(const std::optional<Stat>& stat, std::string_view name) {
  return stat && stat->parent == ::getpid() && stat->name == name && stat->state != 'Z' && stat->state != 'X';
}

}  // namespace

bool OwnChild::still_ours() const { return is_live_child_named(read_stat(pid_), name_); }

bool OwnChild::ended() const {
  if (!pidfd_) return !still_ours();
  pollfd ready{pidfd_.get(), POLLIN, 0};
  return ::poll(&ready, 1, 0) != 0;
}

bool OwnChild::stopped() const {
  if (ended()) return false;
  // Not ended, so the id still names this process.
  const auto stat = read_stat(pid_);
  return stat && (stat->state == 'T' || stat->state == 't');
}

bool OwnChild::resume() const {
  if (pidfd_) return ::syscall(SYS_pidfd_send_signal, pidfd_.get(), SIGCONT, nullptr, 0) == 0;
  return still_ours() && ::kill(pid_, SIGCONT) == 0;
}

std::vector<OwnChild> own_children(std::string_view name) {
  const std::string wanted(name.substr(0, name_length));
  std::vector<OwnChild> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string file = entry.path().filename().string();
    pid_t pid = 0;
    if (std::from_chars(file.data(), file.data() + file.size(), pid).ec != std::errc() || pid <= 0) continue;
    if (!is_live_child_named(read_stat(pid), wanted)) continue;
    const long pidfd = ::syscall(SYS_pidfd_open, pid, 0);
    OwnChild child(pid, detail::Fd(pidfd < 0 ? -1 : static_cast<int>(pidfd)), wanted);
    // Looked at again through the pidfd: the id may have gone to another process in between.
    if (child.ended() || !child.still_ours()) continue;
    found.push_back(std::move(child));
  }
  return found;
}

}  // namespace tolvi::process
