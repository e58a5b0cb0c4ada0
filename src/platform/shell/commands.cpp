#include "platform/shell/commands.hpp"

#include <fmt/format.h>

#include "platform/json/json.hpp"
#include "platform/shell/app.hpp"

namespace tolvi::shell {
namespace {

constexpr std::string_view shell_command_prefix = "plugin:";

}  // namespace

Responder::Responder(Send send) : send_(std::move(send)) {}

Responder::~Responder() {
  if (send_) send_(false, json::dump(Json("the command ended without an answer")));
}

void Responder::resolve(const Json& value) { answer(true, json::dump(value)); }
void Responder::resolve_text(std::string json_text) { answer(true, std::move(json_text)); }
void Responder::reject(const Json& error) { answer(false, json::dump(error)); }

bool Responder::answered() const {
  std::lock_guard lock(mutex_);
  return !send_;
}

void Responder::answer(bool ok, std::string json_text) {
  Send send;
  {
    std::lock_guard lock(mutex_);
    send = std::move(send_);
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

void CommandRouter::set_dispatcher(Dispatcher dispatcher) {
  std::lock_guard lock(mutex_);
  dispatcher_ = std::move(dispatcher);
}

void CommandRouter::add_shell_command(std::string name, ShellCommand command) {
  std::lock_guard lock(mutex_);
  shell_commands_[std::move(name)] = std::move(command);
}

bool CommandRouter::has_shell_command(std::string_view name) const {
  std::lock_guard lock(mutex_);
  return shell_commands_.find(name) != shell_commands_.end();
}

void CommandRouter::invoke(App& app, Invocation call) {
  ShellCommand shell_command;
  Dispatcher dispatcher;
  {
    std::lock_guard lock(mutex_);
    if (auto found = shell_commands_.find(call.command); found != shell_commands_.end()) shell_command = found->second;
    dispatcher = dispatcher_;
  }
  if (call.command.starts_with(shell_command_prefix)) {
    const auto& permissions = app.context().permissions;
    if (!permissions.allows(call.command, call.window_label)) {
      bool exists = shell_command || permissions.knows(call.command);
      call.responder->reject(Json(exists ? not_allowed_error(call.command) : not_found_error(call.command)));
    } else if (shell_command) {
      shell_command(app, call);
    } else {
      // Granted, but no plug-in of this program serves it.
      call.responder->reject(Json(not_found_error(call.command)));
    }
    return;
  }
  if (!dispatcher || !dispatcher(app, call)) call.responder->reject(Json(not_found_error(call.command)));
}

}  // namespace tolvi::shell
