#pragma once
// The fifteen data commands: find all, find by id, create, update and delete of presets
// ("breath_cycle_preset_…"), playlists ("playlist_…") and sessions ("breath_session_stats_…").
//
// Each reads its "id" or "entity" argument (an unreadable one gets the command layer's
// invalid-argument error at once), finds its repository state (startup.hpp) and gives a task for
// the app's runtime: it awaits the repository's async mutex, calls the repository, and on failure
// writes "<command> failed[ id=<id>]: <error>" under the repository's log target (at Debug for the
// find-by-id commands, else Error) and replies with the error's display text. The reply is written
// after the mutex is released.
#include <optional>
#include <string>
#include <vector>

#include "platform/shell/app.hpp"

namespace tolvi::data {

// The outcome of `call` when it names one of the fifteen commands (byte for byte); else none.
std::optional<shell::Outcome> dispatch_data_command(shell::App& app, const shell::Invocation& call);

// The fifteen names, group by group.
std::vector<std::string> data_command_names();

}  // namespace tolvi::data
