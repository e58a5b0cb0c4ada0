#pragma once
// The four statistics commands: "get_stats_aggregation", "get_streaks_aggregation",
// "get_todays_streak_completion_progress" and "get_stats_insights".
//
// Each reads its "query" argument (an unreadable one gets the command layer's invalid-argument
// error at once, before anything is locked or read), notes the monotonic start instant, copies
// the streak criteria out of the in-memory settings (the two streak commands; that lock is
// released at once), and gives a task for the app's runtime. The task holds the session
// repository's async mutex from the read until its timing line, written once per success at Info
// ("get_stats_aggregation[performance]: 12ms", under tolvi_lib::data::stats::aggregation, or
// tolvi_lib::data::stats::insights for the insights); the answer is written after the release. A
// row that cannot be read is left out (the repository logs it); a failed read answers "failed to
// connect to repository" and logs "{command} failed: {error}" at Error under the same target.
//
// Needs as shared state: data::SessionRepositoryState, Mutex<settings::Settings> and the
// time::LocalZone, read once per call.
#include <optional>
#include <string>
#include <vector>

#include "platform/shell/app.hpp"

namespace tolvi::data::stats {

// The outcome of `call` when it names one of the four commands (byte for byte); else none.
std::optional<shell::Outcome> dispatch_stats_command(shell::App& app, const shell::Invocation& call);

// The four names.
std::vector<std::string> stats_command_names();

}  // namespace tolvi::data::stats
