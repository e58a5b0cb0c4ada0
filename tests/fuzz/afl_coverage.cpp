// GCC's -fsanitize-coverage=trace-pc calls this at the start of every basic block; AFL++'s own GCC
// plug-in does not load into Debian's GCC 12 (it was built against another revision of it). The
// edge between the previous block and this one counts in AFL++'s shared map, as its
// instrumentation does. Built without coverage and without sanitizers: it runs inside every block.
#include <cstddef>
#include <cstdint>

extern "C" {
extern unsigned char* __afl_area_ptr;

namespace {
constexpr std::uintptr_t map_mask = (1u << 16) - 1;  // AFL++'s default map of 64 KiB
thread_local std::uintptr_t previous_block = 0;
}  // namespace

void __sanitizer_cov_trace_pc() {
  const auto pc = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
  const std::uintptr_t block = ((pc >> 4) ^ (pc << 8)) & map_mask;
  ++__afl_area_ptr[block ^ previous_block];
  previous_block = block >> 1;
}

// GCC's trace-cmp also reports comparisons of floating-point numbers, which AFL++'s runtime has no
// use for.
void __sanitizer_cov_trace_cmpf(float, float) {}
void __sanitizer_cov_trace_cmpd(double, double) {}
}
