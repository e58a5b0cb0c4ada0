/*
 * Turns exceptions into a PanicInfo and passes it to one process-wide hook, which prints to stderr
 * unless replaced. Code that catches an exception reports it here, and the terminate handler sends
 * uncaught ones the same way before aborting.
 */
#include "platform/panic/panic.hpp"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace tolvi {
namespace {

void default_hook(const PanicInfo& info) {
  std::string report = fmt::format("thread '{}' panicked at {}:{}:{}:\n{}\n", info.thread_name, info.file, info.line,
                                   info.column, info.message);
  // One write of the whole report keeps reports from two threads from mixing.
  std::fwrite(report.data(), 1, report.size(), stderr);
  std::fflush(stderr);
}

struct HookSlot {
  std::mutex mutex;
  PanicHook hook = default_hook;
};

HookSlot& hook_slot() {
  static HookSlot slot;
  return slot;
}

// Rethrows to learn the type, so the pointer must not be null. Only a Panic carries a source
// location, and the thread named is the one reporting.
PanicInfo describe(std::exception_ptr caught) {
  PanicInfo info;
  info.thread_name = current_thread_name();
  try {
    std::rethrow_exception(caught);
  } catch (const Panic& p) {
    info.message = p.message();
    info.file = p.where().file_name();
    info.line = p.where().line();
    info.column = p.where().column();
  } catch (const std::exception& e) {
    info.message = e.what();
    info.file = "<unknown>";
  } catch (...) {
    info.message = "unknown exception";
    info.file = "<unknown>";
  }
  return info;
}

}  // namespace

std::string PanicInfo::description() const {
  return fmt::format("panicked at {}:{}:{}:\n{}", file, line, column, message);
}

Panic::Panic(std::string message, std::source_location where) : message_(std::move(message)), where_(where) {}

void panic(std::string message, std::source_location where) { throw Panic(std::move(message), where); }

PanicHook take_panic_hook() {
  auto& slot = hook_slot();
  std::lock_guard lock(slot.mutex);
  PanicHook taken = std::move(slot.hook);
  // A moved-from std::function has an unspecified value, so the slot is filled again before the
  // lock is released.
  slot.hook = default_hook;
  return taken ? taken : PanicHook(default_hook);
}

void set_panic_hook(PanicHook hook) {
  auto& slot = hook_slot();
  std::lock_guard lock(slot.mutex);
  // The slot never holds an empty hook, so report_panic can call it unchecked.
  slot.hook = hook ? std::move(hook) : PanicHook(default_hook);
}

void report_panic(const PanicInfo& info) {
  PanicHook hook;
  {
    auto& slot = hook_slot();
    std::lock_guard lock(slot.mutex);
    // Copied under the lock and called after it is released, since a hook that sets or takes the
    // hook would otherwise deadlock.
    hook = slot.hook;
  }
  hook(info);
}

void report_panic(std::exception_ptr caught) { report_panic(describe(caught)); }

void install_terminate_handler() {
  std::set_terminate([] {
    if (auto caught = std::current_exception()) {
      report_panic(caught);
    } else {
      report_panic(PanicInfo{"terminate called without an active exception", "<unknown>", 0, 0, current_thread_name()});
    }
    std::abort();
  });
}

std::string current_thread_name() {
  // On Linux the main thread's id equals the process id.
  if (getpid() == gettid()) return "main";
  char name[64] = {};
  if (pthread_getname_np(pthread_self(), name, sizeof name) != 0 || name[0] == '\0') return "<unnamed>";
  return name;
}

}  // namespace tolvi
