#pragma once
// Child processes: run a program with an argument vector (never through a shell), wait for it with a
// time-out, and keep what it wrote.
//
// The call blocks until the child has ended and both of its outputs are closed, or until the
// time-out; run it off the main thread. It is safe to call from several threads at once: the
// child gets only standard input (/dev/null) and the two output pipes, never another descriptor of
// this process.
#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvi::process {

struct Command {
  // A bare name is looked up in the absolute entries of PATH; a name with a slash is used as given.
  std::string program;
  std::vector<std::string> arguments;  // after the program's own name
  // After this the child and its process group are killed. The default is the engine's limit for
  // external tools.
  std::chrono::milliseconds timeout{30'000};
};

class ExitStatus {
 public:
  explicit ExitStatus(int wait_status) : raw_(wait_status) {}

  bool success() const { return code() == 0; }
  std::optional<int> code() const;    // when the child exited by itself
  std::optional<int> signal() const;  // when a signal ended it
  bool core_dumped() const;

  // "exit status: 1", "signal: 9 (SIGKILL)", "signal: 11 (SIGSEGV) (core dumped)"
  std::string description() const;

 private:
  int raw_;
};

struct Output {
  ExitStatus status{0};
  // The bytes as the child wrote them; see decode_lossy for text.
  std::string standard_output;
  std::string standard_error;
  // The time-out passed before the child ended and closed its outputs; it was then killed, and the
  // outputs hold what it wrote until then.
  bool timed_out = false;
};

// Fails when the child cannot be started, with the system error's text in the form
// "No such file or directory (os error 2)", and, with the same form, in the rare case that waiting
// for it fails (the child is then killed).
std::expected<Output, std::string> run(const Command& command);

// Where run() finds `program`, given the value of PATH (an unset PATH is "/bin:/usr/bin"). Relative
// and empty entries are skipped, so a program in the working directory is never picked up by
// accident. Fails with the system error's text, as run() does.
std::expected<std::filesystem::path, std::string> resolve_program(std::string_view program,
                                                                  std::optional<std::string_view> path_variable);

// Text from bytes that should be UTF-8: each invalid sequence becomes one U+FFFD.
std::string decode_lossy(std::string_view bytes);

// "<the system's text for the error> (os error <number>)"
std::string os_error_text(int error_number);

}  // namespace tolvi::process
