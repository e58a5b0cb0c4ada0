#include <sys/wait.h>

#include <cstring>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "platform/process/process.hpp"

namespace tolvi::process {

std::optional<int> ExitStatus::code() const {
  if (WIFEXITED(raw_)) return WEXITSTATUS(raw_);
  return std::nullopt;
}

std::optional<int> ExitStatus::signal() const {
  if (WIFSIGNALED(raw_)) return WTERMSIG(raw_);
  return std::nullopt;
}

bool ExitStatus::core_dumped() const { return WIFSIGNALED(raw_) && WCOREDUMP(raw_); }

std::string ExitStatus::description() const {
  if (auto exit_code = code()) return fmt::format("exit status: {}", *exit_code);
  if (auto number = signal()) {
    std::string text = fmt::format("signal: {}", *number);
    // SIGIO and SIGPOLL share a number; the C library names it POLL, the description names it IO.
    if (const char* name = ::sigabbrev_np(*number)) {
      std::string_view abbreviation = std::string_view(name) == "POLL" ? "IO" : name;
      text += fmt::format(" (SIG{})", abbreviation);
    }
    if (core_dumped()) text += " (core dumped)";
    return text;
  }
  // Neither exited nor signalled: only a stopped or continued child reports this, which run() never
  // asks for.
  return fmt::format("unrecognized wait status: {} {:#x}", raw_, raw_);
}

std::string os_error_text(int error_number) {
  return fmt::format("{} (os error {})", std::system_category().message(error_number), error_number);
}

}  // namespace tolvi::process
