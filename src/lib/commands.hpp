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

// The pages-lost hook (`shell::App::lose_pages`): a breathing prompt or micro breath on screen
// whose page is gone closes as its page's `close_prompt` would have closed it (mark released,
// hidden, "scheduler_closed" emitted, so the end-of-prompt shortcuts run), with the Warn line
// "prompt ended with its page window={}". The pages are made again after this, not 1 s later.
void end_prompts_with_their_pages(shell::App& app);

// Every name the dispatcher takes: the table's, then the data and statistics commands'.
std::vector<std::string> program_command_names();

}  // namespace tolvi::lib
