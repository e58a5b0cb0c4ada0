#pragma once
// The pieces run() is built from: an owned descriptor and a started child that is always reaped.
#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tolvi::process::detail {

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept;
  ~Fd() { close(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void close() noexcept;

 private:
  int fd_ = -1;
};

// A started child in a process group of its own. The destructor of a child not yet reaped kills
// its group and reaps it, so no path out of run() leaves a process or a zombie behind.
class Child {
 public:
  Child(pid_t pid, Fd output_end, Fd error_end)
      : output(std::move(output_end)), error(std::move(error_end)), pid_(pid) {}
  Child(Child&& other) noexcept;
  Child& operator=(Child&&) = delete;
  ~Child();

  pid_t pid() const { return pid_; }
  // True once the child has ended; it stays a zombie (its group id stays taken) until reap().
  bool has_ended() const;
  void kill_group() const;
  int reap();  // waits for the child; returns its wait status

  Fd output;  // read ends of the child's standard output and standard error
  Fd error;

 private:
  pid_t pid_;
};

// Starts `executable` with `argv` (argv[0] included), standard input /dev/null and both outputs on
// pipes. Fails with the errno value of the failure.
std::expected<Child, int> spawn_child(const std::filesystem::path& executable, const std::vector<std::string>& argv);

}  // namespace tolvi::process::detail
