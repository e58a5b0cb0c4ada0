#pragma once
// Panics: unrecoverable faults in the program's own logic (a broken invariant, an impossible state).
//
// `panic()` throws `Panic`, which carries its source location. Every task and thread boundary
// catches it and calls `report_panic`, which runs the installed panic hook, then ends only that
// task or thread. On the main thread and in the setup step the caller stops the program after the
// report. Locks do not poison: a panic releases every lock as it unwinds.
#include <exception>
#include <functional>
#include <source_location>
#include <string>

#include <fmt/format.h>

namespace tolvi {

struct PanicInfo {
  std::string message;
  std::string file;
  unsigned line = 0;
  unsigned column = 0;
  std::string thread_name;

  // "panicked at FILE:LINE:COL:\nMESSAGE"
  std::string description() const;
};

class Panic : public std::exception {
 public:
  Panic(std::string message, std::source_location where);
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const { return message_; }
  const std::source_location& where() const { return where_; }

 private:
  std::string message_;
  std::source_location where_;
};

[[noreturn]] void panic(std::string message, std::source_location where = std::source_location::current());

// The hook runs on the panicking thread. The default hook prints the usual report to standard error:
// "thread '<name>' panicked at FILE:LINE:COL:" and the message on the next line.
using PanicHook = std::function<void(const PanicInfo&)>;

// Removes the installed hook and returns it (the default hook when none was installed).
PanicHook take_panic_hook();
void set_panic_hook(PanicHook hook);

// Describes what a boundary caught (a Panic, another exception, or anything else) as a panic of the
// current thread, and runs the installed hook with it.
void report_panic(std::exception_ptr caught);
void report_panic(const PanicInfo& info);

// Exit code of a process that stops because of a panic on its main thread.
inline constexpr int panic_exit_code = 101;

// Reports whatever reaches std::terminate as a panic, then aborts.
void install_terminate_handler();

// The name the current thread was given (pthread name), "main" for the process's first thread.
std::string current_thread_name();

}  // namespace tolvi
