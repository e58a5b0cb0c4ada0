#pragma once
// The program's command table: the pages' calls by exact name. Synchronous commands run to their
// end on the main thread; the data and statistics commands run as tasks on the runtime.
#include "platform/shell/app.hpp"
#include "platform/shell/commands.hpp"

namespace tolvi::lib {

// True when the name is one of the table's (byte for byte) and the call was taken over.
bool invoke_dispatcher(shell::App& app, shell::Invocation& call);

}  // namespace tolvi::lib
