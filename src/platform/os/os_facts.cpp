/*
 * Reports the platform, family and processor architecture, all fixed at compile time, and reads
 * the process's own arguments back from procfs.
 */
#include "platform/os/os_facts.hpp"

#include <sstream>

#include "platform/fs/files.hpp"

namespace tolvi::os {
namespace {

constexpr std::string_view build_arch() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#elif defined(__i386__)
  return "x86";
#elif defined(__arm__)
  return "arm";
#elif defined(__riscv) && __riscv_xlen == 64
  return "riscv64";
#else
  return "unknown";
#endif
}

}  // namespace

OsFacts current_os() { return OsFacts{"linux", "unix", build_arch()}; }

std::vector<std::string> command_line_arguments() {
  std::istringstream in(fs::read_text("/proc/self/cmdline").value_or(""));
  std::vector<std::string> args;
  // Each argument ends in a NUL, so "prog\0\0x\0" gives "prog", "" and "x"; an unreadable file
  // gives no arguments, hence the check before the erase.
  for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
  if (!args.empty()) args.erase(args.begin());
  return args;
}

}  // namespace tolvi::os
