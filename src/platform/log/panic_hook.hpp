#pragma once
// The panic hook the program installs once its logger is set up: it writes "panic: {}" with the
// panic's description at Error under `tolvi_lib`, then runs the hook it wraps (the report on
// standard error). It takes no lock of the program's own, so it may run on any thread.
#include "platform/panic/panic.hpp"

namespace tolvi::log {

PanicHook logging_panic_hook(PanicHook previous);

}  // namespace tolvi::log
