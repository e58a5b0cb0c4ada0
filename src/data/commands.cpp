#include "data/commands.hpp"

#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "data/startup.hpp"
#include "platform/json/json.hpp"
#include "platform/log/log.hpp"

namespace tolvi::data {
namespace {

const log::Target log_presets{"tolvi_lib::data::breathing_patterns"};
const log::Target log_playlists{"tolvi_lib::data::playlist"};
const log::Target log_sessions{"tolvi_lib::data::stats::stats_repository"};

using NoArgument = std::monostate;

std::string state_missing_error(std::string_view command) {
  return fmt::format("state `repo` of command `{}` is not registered", command);
}

// What the failure line of one call needs.
struct Failure {
  std::string command;
  const log::Target* log;
  log::Level level;
  std::optional<std::int32_t> id;  // commands that take "id" name it in the line

  void write(std::string_view error_text) const {
    if (!log->enabled(level)) return;
    log->write(level, id ? fmt::format("{} failed id={}: {}", command, *id, error_text)
                         : fmt::format("{} failed: {}", command, error_text));
  }
};

template <class Repo, class Arg, class Op>
asio::awaitable<void> run_frame(std::shared_ptr<rt::AsyncMutex<Repo>> state, Arg arg,
                                std::shared_ptr<shell::Responder> responder, Failure failure, Op op) {
  using Outcome = decltype(op(std::declval<Repo&>(), std::move(arg)));
  std::optional<Outcome> outcome;
  std::string error_text;
  {
    auto repo = co_await state->lock();
    outcome.emplace(op(*repo, std::move(arg)));
    if (!*outcome) {
      error_text = to_string(outcome->error());
      failure.write(error_text);
    }
  }
  // Answers are written after the release, so the next call of this repository need not wait for a
  // large answer to be serialised.
  if (!*outcome) {
    responder->reject(std::string_view(error_text));
  } else if constexpr (std::is_void_v<typename Outcome::value_type>) {
    responder->resolve(shell::Json(nullptr));
  } else {
    responder->resolve_text(json::to_string(**outcome));
  }
}

// Reads the argument, finds the state and hands the rest to a task.
template <class Repo, class Arg, class Op>
void start(shell::App& app, shell::Invocation& call, std::string_view key, Failure failure, Op op) {
  Arg arg{};
  if constexpr (!std::is_same_v<Arg, NoArgument>) {
    auto read = shell::read_json_arg<Arg>(call, key);
    if (!read) return call.responder->reject(std::string_view(read.error()));
    arg = std::move(*read);
    if constexpr (std::is_same_v<Arg, std::int32_t>) failure.id = arg;
  }
  auto state = app.state().try_get<rt::AsyncMutex<Repo>>();
  if (!state) return call.responder->reject(std::string_view(state_missing_error(call.command)));
  failure.command = call.command;
  app.runtime().spawn(run_frame<Repo>(std::move(state), std::move(arg), call.responder, std::move(failure), op));
}

// The five commands of one repository: `prefix` followed by "_find_all", "_find_by_id", "_create",
// "_update" or "_delete".
template <class Repo, class CreatePayload, class Entity>
bool dispatch_group(shell::App& app, shell::Invocation& call, std::string_view prefix, const log::Target& log) {
  std::string_view name = call.command;
  if (!name.starts_with(prefix)) return false;
  const std::string_view op = name.substr(prefix.size());
  const Failure at_error{{}, &log, log::Level::error, std::nullopt};

  if (op == "_find_all") {
    start<Repo, NoArgument>(app, call, {}, at_error, [](Repo& r, NoArgument) { return r.find_all(); });
  } else if (op == "_find_by_id") {
    const Failure at_debug{{}, &log, log::Level::debug, std::nullopt};
    start<Repo, std::int32_t>(app, call, "id", at_debug, [](Repo& r, std::int32_t id) { return r.find_by_id(id); });
  } else if (op == "_create") {
    start<Repo, CreatePayload>(app, call, "entity", at_error,
                               [](Repo& r, CreatePayload payload) { return r.create(std::move(payload)); });
  } else if (op == "_update") {
    start<Repo, Entity>(app, call, "entity", at_error,
                        [](Repo& r, Entity entity) { return r.update(std::move(entity)); });
  } else if (op == "_delete") {
    start<Repo, std::int32_t>(app, call, "id", at_error, [](Repo& r, std::int32_t id) { return r.remove(id); });
  } else {
    return false;
  }
  return true;
}

}  // namespace

bool dispatch_data_command(shell::App& app, shell::Invocation& call) {
  namespace presets = breathing_patterns;
  return dispatch_group<presets::BreathCyclePresetRepository, presets::BreathCyclePresetCreatePayload,
                        presets::BreathCyclePreset>(app, call, "breath_cycle_preset", log_presets) ||
         dispatch_group<playlist::PlaylistRepository, playlist::PlaylistCreatePayload, playlist::Playlist>(
             app, call, "playlist", log_playlists) ||
         dispatch_group<stats::BreathSessionStatsRepository, stats::BreathSessionStatsCreatePayload,
                        stats::BreathSessionStats>(app, call, "breath_session_stats", log_sessions);
}

}  // namespace tolvi::data
