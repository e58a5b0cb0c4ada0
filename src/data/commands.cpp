#include "data/commands.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "data/startup.hpp"
#include "platform/json/json.hpp"
#include "platform/log/log.hpp"
#include "platform/runtime/runtime.hpp"

namespace tolvi::data {
namespace {

const log::Target log_presets{"tolvi_lib::data::breathing_patterns"};
const log::Target log_playlists{"tolvi_lib::data::playlist"};
const log::Target log_sessions{"tolvi_lib::data::stats::stats_repository"};

using NoArgument = std::monostate;

constexpr std::string_view presets_prefix = "breath_cycle_preset";
constexpr std::string_view playlists_prefix = "playlist";
constexpr std::string_view sessions_prefix = "breath_session_stats";
constexpr std::string_view find_all_op = "_find_all";
constexpr std::string_view find_by_id_op = "_find_by_id";
constexpr std::string_view create_op = "_create";
constexpr std::string_view update_op = "_update";
constexpr std::string_view delete_op = "_delete";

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
shell::ReplyTask run_frame(std::shared_ptr<rt::AsyncMutex<Repo>> state, Arg arg, Failure failure, Op op) {
  using Done = decltype(op(std::declval<Repo&>(), std::move(arg)));
  std::optional<Done> outcome;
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
  if (!*outcome) co_return std::unexpected(std::move(error_text));
  if constexpr (std::is_void_v<typename Done::value_type>) {
    co_return shell::Json(nullptr);
  } else {
    co_return shell::JsonText{json::to_string(**outcome)};
  }
}

// Reads the argument and finds the state; the rest is a task's.
template <class Repo, class Arg, class Op>
shell::Outcome start(shell::App& app, const shell::Invocation& call, std::string_view key, Failure failure, Op op) {
  Arg arg{};
  if constexpr (!std::is_same_v<Arg, NoArgument>) {
    auto read = shell::read_json_arg<Arg>(call, key);
    if (!read) return shell::Reply(std::unexpected(std::move(read.error())));
    arg = std::move(*read);
    if constexpr (std::is_same_v<Arg, std::int32_t>) failure.id = arg;
  }
  auto state = app.state().try_get<rt::AsyncMutex<Repo>>();
  if (!state) return shell::Reply(std::unexpected(state_missing_error(call.command)));
  failure.command = call.command;
  return run_frame<Repo>(std::move(state), std::move(arg), std::move(failure), op);
}

// While another program holds the database, or while its disk is full, a finished session is kept
// and tried again: after a second, then twice as long each time up to a minute, for as long as the
// program runs. The page's call is answered once the session is stored. The retries know the
// session by its start and ending, so an attempt that landed after all is not stored twice, and the
// repository is free between them. A busy database is told at each try, with the wait; a full disk
// may last for hours, so it is told once, and the tries that follow write nothing to a log that may
// lie on the same disk.
constexpr rt::Duration first_retry = std::chrono::seconds(1);
constexpr rt::Duration longest_retry = std::chrono::minutes(1);

enum class Passing { no, busy, full };

Passing passing(const RepositoryError& error) {
  const auto* storage = std::get_if<StorageError>(&static_cast<const RepositoryError::variant&>(error));
  if (storage == nullptr) return Passing::no;
  if (sqlite::is_busy(storage->failure)) return Passing::busy;
  if (sqlite::is_full(storage->failure)) return Passing::full;
  return Passing::no;
}

shell::ReplyTask create_session(rt::Runtime& runtime, std::shared_ptr<SessionRepositoryState> state,
                                stats::BreathSessionStatsCreatePayload payload, Failure failure) {
  rt::Duration wait = first_retry;
  bool full_told = false;
  for (bool retry = false;; retry = true) {
    std::optional<RepositoryResult<stats::BreathSessionStats>> outcome;
    {
      auto repo = co_await state->lock();
      outcome.emplace(retry ? repo->create_unless_stored(payload) : repo->create(payload));
    }
    if (*outcome) co_return shell::JsonText{json::to_string(**outcome)};
    std::string error_text = to_string(outcome->error());
    switch (passing(outcome->error())) {
      case Passing::no: failure.write(error_text); co_return std::unexpected(std::move(error_text));
      case Passing::busy:
        log_sessions.warn("{} failed: {}; trying again in {}s", failure.command, error_text,
                          std::chrono::duration_cast<std::chrono::seconds>(wait).count());
        break;
      case Passing::full:
        if (!std::exchange(full_told, true))
          log_sessions.warn("{} failed: {}; kept, trying again until it is stored", failure.command, error_text);
        break;
    }
    co_await runtime.sleep(wait);
    wait = std::min(wait * 2, longest_retry);
  }
}

shell::Outcome start_session_create(shell::App& app, const shell::Invocation& call) {
  auto payload = shell::read_json_arg<stats::BreathSessionStatsCreatePayload>(call, "entity");
  if (!payload) return shell::Reply(std::unexpected(std::move(payload.error())));
  auto state = app.state().try_get<SessionRepositoryState>();
  if (!state) return shell::Reply(std::unexpected(state_missing_error(call.command)));
  return create_session(app.runtime(), std::move(state), std::move(*payload),
                        Failure{call.command, &log_sessions, log::Level::error, std::nullopt});
}

// The five commands of one repository: `prefix` followed by "_find_all", "_find_by_id", "_create",
// "_update" or "_delete".
template <class Repo, class CreatePayload, class Entity>
std::optional<shell::Outcome> dispatch_group(shell::App& app, const shell::Invocation& call, std::string_view prefix,
                                             const log::Target& log) {
  std::string_view name = call.command;
  if (!name.starts_with(prefix)) return std::nullopt;
  const std::string_view op = name.substr(prefix.size());
  const Failure at_error{{}, &log, log::Level::error, std::nullopt};

  if (op == find_all_op)
    return start<Repo, NoArgument>(app, call, {}, at_error, [](Repo& r, NoArgument) { return r.find_all(); });
  if (op == find_by_id_op) {
    const Failure at_debug{{}, &log, log::Level::debug, std::nullopt};
    return start<Repo, std::int32_t>(app, call, "id", at_debug,
                                     [](Repo& r, std::int32_t id) { return r.find_by_id(id); });
  }
  if (op == create_op)
    return start<Repo, CreatePayload>(app, call, "entity", at_error,
                                      [](Repo& r, CreatePayload payload) { return r.create(std::move(payload)); });
  if (op == update_op)
    return start<Repo, Entity>(app, call, "entity", at_error,
                               [](Repo& r, const Entity& entity) { return r.update(entity); });
  if (op == delete_op)
    return start<Repo, std::int32_t>(app, call, "id", at_error, [](Repo& r, std::int32_t id) { return r.remove(id); });
  return std::nullopt;
}

}  // namespace

std::optional<shell::Outcome> dispatch_data_command(shell::App& app, const shell::Invocation& call) {
  namespace presets = breathing_patterns;
  if (auto preset = dispatch_group<presets::BreathCyclePresetRepository, presets::BreathCyclePresetCreatePayload,
                                   presets::BreathCyclePreset>(app, call, presets_prefix, log_presets))
    return preset;
  if (auto list = dispatch_group<playlist::PlaylistRepository, playlist::PlaylistCreatePayload, playlist::Playlist>(
          app, call, playlists_prefix, log_playlists))
    return list;
  if (call.command == "breath_session_stats_create") return start_session_create(app, call);
  return dispatch_group<stats::BreathSessionStatsRepository, stats::BreathSessionStatsCreatePayload,
                        stats::BreathSessionStats>(app, call, sessions_prefix, log_sessions);
}

std::vector<std::string> data_command_names() {
  std::vector<std::string> names;
  for (auto prefix : {presets_prefix, playlists_prefix, sessions_prefix})
    for (auto op : {find_all_op, find_by_id_op, create_op, update_op, delete_op})
      names.push_back(fmt::format("{}{}", prefix, op));
  return names;
}

}  // namespace tolvi::data
