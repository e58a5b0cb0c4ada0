#pragma once
// The program's command table: the pages' calls by exact name. Synchronous commands run to their
// end on the main thread; the data and statistics commands run as tasks on the runtime.
#include <optional>
#include <string>
#include <vector>

#include "platform/shell/app.hpp"
#include "platform/shell/commands.hpp"

namespace tolvi::lib {

// The outcome of a call whose name is one of the table's (byte for byte); none for any other.
std::optional<shell::Outcome> invoke_dispatcher(shell::App& app, const shell::Invocation& call);

// Every name the dispatcher takes: the table's, then the data and statistics commands'.
std::vector<std::string> program_command_names();

}  // namespace tolvi::lib
