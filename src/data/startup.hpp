#pragma once
// What start-up needs of the data: open the database, then create the three repositories in this
// order, registering each as shared state right after it is made (the playlist sections refer to the
// presets, so their table comes second):
//
//   auto connection = data::open_database(dir);                        // error: stop start-up
//   auto presets = data::init_breath_cycle_presets(*connection);       // error: stop start-up
//   app.state().emplace<data::PresetRepositoryState>(std::move(*presets));
//   ... init_playlist_tables -> PlaylistRepositoryState,
//   ... init_breath_session_stats_table -> SessionRepositoryState
//
// and route the pages' calls through data::dispatch_data_command (commands.hpp).
#include "data/breathing_patterns/repository.hpp"
#include "data/database.hpp"
#include "data/playlist/repository.hpp"
#include "data/stats/stats_repository.hpp"
#include "platform/runtime/async_mutex.hpp"

namespace tolvi::data {

using breathing_patterns::init_breath_cycle_presets;
using playlist::init_playlist_tables;
using stats::init_breath_session_stats_table;

// The repositories as the state registry holds them, each behind an async mutex of its own. The
// statistics commands use SessionRepositoryState too.
using PresetRepositoryState = rt::AsyncMutex<breathing_patterns::BreathCyclePresetRepository>;
using PlaylistRepositoryState = rt::AsyncMutex<playlist::PlaylistRepository>;
using SessionRepositoryState = rt::AsyncMutex<stats::BreathSessionStatsRepository>;

}  // namespace tolvi::data
