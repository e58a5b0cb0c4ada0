/*
 * Picks who answers a page's command and sees that each call is answered at most once. `invoke`
 * asks `route` for an outcome, which is a finished reply, a task to run or a later callback, and
 * feeds all three into the same `Responder`. The router's mutex guards its handlers only while
 * they are looked up or changed; each responder has its own for its send function.
 */
#include "platform/shell/commands.hpp"

#include <fmt/format.h>

#include "platform/json/json.hpp"
#include "platform/overloaded.hpp"
#include "platform/shell/app.hpp"

namespace tolvi::shell {
namespace {

constexpr std::string_view shell_command_prefix = "plugin:";

// Both parameters are taken by value so that they live in the coroutine's frame after `invoke` has
// returned.
asio::awaitable<void> reply_when_done(ReplyTask task, std::shared_ptr<Responder> responder) {
  responder->reply(co_await std::move(task));
}

}  // namespace

Responder::Responder(Send send) : send_(std::move(send)) {}

// `send_` is still set only if nothing answered, so a command that drops its responder, or a task
// that ends by an exception, still gives the page an error.
Responder::~Responder() {
  if (send_) send_(false, json::dump(Json("the command ended without an answer")));
}

void Responder::resolve(const Json& value) { answer(true, json::dump(value)); }
// The text must already be valid JSON, as it is passed on without being quoted or checked.
void Responder::resolve_text(std::string json_text) { answer(true, std::move(json_text)); }
void Responder::reject(const Json& error) { answer(false, json::dump(error)); }

void Responder::reply(Reply reply) {
  if (!reply) return reject(Json(reply.error()));
  std::visit(Overloaded{[this](const Json& value) { resolve(value); },
                        [this](JsonText& text) { resolve_text(std::move(text.text)); }},
             *reply);
}

bool Responder::answered() const {
  std::lock_guard lock(mutex_);
  return !send_;
}

// The first answer takes `send_` and leaves it empty, so a later one does nothing. Sending happens
// after the lock is released, so the send function may call back into this responder without a
// deadlock.
void Responder::answer(bool ok, std::string json_text) {
  Send send;
  {
    std::lock_guard lock(mutex_);
    send = std::move(send_);
    // A moved-from `std::function` has an unspecified state; only this assignment makes it surely
    // empty, which `answered` and the destructor rely on.
    send_ = nullptr;
  }
  if (send) send(ok, std::move(json_text));
}

std::string not_found_error(std::string_view command) { return fmt::format("command {} not found", command); }

std::string invalid_args_error(std::string_view key, std::string_view command, std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

std::string missing_key_reason(std::string_view command, std::string_view key) {
  return fmt::format("command {} missing required key {}", command, key);
}

std::expected<std::string, std::string> text_value(const Json& value) {
  if (!value.is_string()) return std::unexpected(std::string("expected a string"));
  return value.get<std::string>();
}

void CommandRouter::set_dispatcher(Dispatcher dispatcher) {
  std::lock_guard lock(mutex_);
  dispatcher_ = std::move(dispatcher);
}

// A name added twice keeps the later handler.
void CommandRouter::add_shell_command(std::string name, Handler command) {
  std::lock_guard lock(mutex_);
  shell_commands_[std::move(name)] = std::move(command);
}

bool CommandRouter::has_shell_command(std::string_view name) const {
  std::lock_guard lock(mutex_);
  return shell_commands_.find(name) != shell_commands_.end();
}

std::vector<std::string> CommandRouter::shell_command_names() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  names.reserve(shell_commands_.size());
  for (const auto& entry : shell_commands_) names.push_back(entry.first);
  return names;
}

// Handlers are copied under the lock and run outside it, so a running command may itself add
// commands or set the dispatcher.
Outcome CommandRouter::route(App& app, const Invocation& call) {
  Handler shell_command;
  Dispatcher dispatcher;
  {
    std::lock_guard lock(mutex_);
    if (auto found = shell_commands_.find(call.command); found != shell_commands_.end()) shell_command = found->second;
    dispatcher = dispatcher_;
  }
  if (call.command.starts_with(shell_command_prefix)) {
    const auto& permissions = app.context().permissions;
    if (!permissions.allows(call.command, call.window_label)) {
      // A refused command is reported as not allowed if it has a handler or the permissions know
      // it, and as not found otherwise.
      bool exists = shell_command || permissions.knows(call.command);
      return Reply(std::unexpected(exists ? not_allowed_error(call.command) : not_found_error(call.command)));
    }
    if (shell_command) return shell_command(app, call);
    // Granted, but no plug-in of this program serves it.
    return Reply(std::unexpected(not_found_error(call.command)));
  }
  // An empty result from the dispatcher means it did not take the command, which then ends as not
  // found.
  if (dispatcher)
    if (auto taken = dispatcher(app, call)) return std::move(*taken);
  return Reply(std::unexpected(not_found_error(call.command)));
}

// The responder is shared because a task or callback may outlive this call. If a later callback is
// destroyed unused, the last copy of the responder goes with it and sends the fallback error.
void CommandRouter::invoke(App& app, const Invocation& call, std::shared_ptr<Responder> responder) {
  Outcome outcome = route(app, call);
  std::visit(
      Overloaded{
          [&](Reply& reply) { responder->reply(std::move(reply)); },
          [&](ReplyTask& task) { app.runtime().spawn(reply_when_done(std::move(task), std::move(responder))); },
          [&](ReplyLater& later) { later.start([responder](Reply reply) { responder->reply(std::move(reply)); }); },
      },
      outcome);
}

}  // namespace tolvi::shell
