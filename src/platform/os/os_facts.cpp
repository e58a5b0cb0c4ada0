#include "platform/os/os_facts.hpp"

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

}  // namespace tolvi::os
