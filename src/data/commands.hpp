#pragma once
// The fifteen data commands: find all, find by id, create, update and delete of presets
// ("breath_cycle_preset_…"), playlists ("playlist_…") and sessions ("breath_session_stats_…").
//
// Each reads its "id" or "entity" argument (an unreadable one gets the command layer's
// invalid-argument error at once), finds its repository state (startup.hpp) and runs as a task on
// the app's runtime: it awaits the repository's async mutex, calls the repository, and on failure
// writes "<command> failed[ id=<id>]: <error>" under the repository's log target (at Debug for the
// find-by-id commands, else Error) and answers the error's display text. The answer is written
// after the mutex is released.
#include "platform/shell/app.hpp"

namespace tolvi::data {

// True when `call` names one of the fifteen commands (byte for byte); it is then answered.
bool dispatch_data_command(shell::App& app, shell::Invocation& call);

}  // namespace tolvi::data
