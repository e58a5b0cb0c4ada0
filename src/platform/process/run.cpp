#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/process/detail/child.hpp"
#include "platform/process/process.hpp"
#include "platform/runtime/clock.hpp"

namespace tolvi::process {
namespace {

using detail::Child;
using detail::Fd;

// A descriptor that becomes readable when the child ends, so one poll waits for the outputs and the
// end together. Empty where the kernel has no pidfd; the loop then looks every few milliseconds.
Fd end_notice(pid_t pid) {
  const long fd = ::syscall(SYS_pidfd_open, pid, 0);
  return Fd(fd < 0 ? -1 : static_cast<int>(fd));
}

constexpr int fallback_look_ms = 10;

int poll_timeout_ms(rt::SteadyTime deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, INT_MAX));
}

// Reads what is there; closes the descriptor at the end of the stream or on a read error.
void drain(Fd& fd, std::string& into) {
  std::array<char, 65536> buffer;
  const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
  if (n > 0) {
    into.append(buffer.data(), static_cast<std::size_t>(n));
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    fd.close();
  }
}

bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// Both outputs are read while waiting, so a child that writes more than a pipe holds never blocks
// on a full pipe while we wait for its end.
std::expected<Output, std::string> collect(Child& child, rt::SteadyTime deadline) {
  Output result;
  Fd notice = end_notice(child.pid());
  bool ended = false;
  while (child.output || child.error || !ended) {
    if (std::chrono::steady_clock::now() >= deadline) {
      result.timed_out = true;
      break;
    }
    std::array<pollfd, 3> fds{};
    nfds_t count = 0;
    const auto watch = [&](const Fd& fd) {
      if (fd) fds[count++] = pollfd{fd.get(), POLLIN, 0};
    };
    watch(child.output);
    watch(child.error);
    if (!ended && notice) watch(notice);
    int timeout = poll_timeout_ms(deadline);
    if (!ended && !notice) timeout = std::min(timeout, fallback_look_ms);

    if (::poll(fds.data(), count, timeout) < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(os_error_text(errno));  // the child is killed and reaped by its destructor
    }
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      if (child.output && fds[i].fd == child.output.get())
        drain(child.output, result.standard_output);
      else if (child.error && fds[i].fd == child.error.get())
        drain(child.error, result.standard_error);
    }
    if (!ended) ended = child.has_ended();
  }
  if (result.timed_out) child.kill_group();
  result.status = ExitStatus(child.reap());
  return result;
}

}  // namespace

std::expected<Output, std::string> run(const Command& command) {
  if (has_nul(command.program) || std::ranges::any_of(command.arguments, has_nul))
    return std::unexpected("nul byte found in provided data");

  const char* path_variable = std::getenv("PATH");
  auto executable =
      resolve_program(command.program, path_variable ? std::optional<std::string_view>(path_variable) : std::nullopt);
  if (!executable) return std::unexpected(executable.error());

  std::vector<std::string> argv;
  argv.reserve(command.arguments.size() + 1);
  argv.push_back(command.program);
  argv.insert(argv.end(), command.arguments.begin(), command.arguments.end());

  const rt::SteadyTime deadline = rt::saturating_add(std::chrono::steady_clock::now(), command.timeout);
  auto child = detail::spawn_child(*executable, argv);
  if (!child) return std::unexpected(os_error_text(child.error()));
  return collect(*child, deadline);
}

}  // namespace tolvi::process
