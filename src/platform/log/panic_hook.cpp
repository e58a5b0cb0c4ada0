/*
 * Builds a hook that logs a panic and flushes the outputs before the wrapped hook, if set, runs.
 */
#include "platform/log/panic_hook.hpp"

#include "platform/log/log.hpp"

namespace tolvi::log {

PanicHook logging_panic_hook(PanicHook previous) {
  return [previous = std::move(previous)](const PanicInfo& info) {
    static const Target log{"tolvi_lib"};
    log.error("panic: {}", info.description());
    flush();
    if (previous) previous(info);
  };
}

}  // namespace tolvi::log
