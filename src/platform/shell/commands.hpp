#pragma once
// Commands the pages call: a name, one JSON object of arguments, one answer or one error.
//
// A shell command ("plugin:…") runs only when the permission table of the shell's context grants it
// to the calling window; a refused one answers "Command {name} not allowed by ACL" and runs
// nothing. Every other call goes to the program's dispatcher, from any window. A call nobody
// takes, and a "plugin:" name that neither the table nor a handler knows, is answered with
// "command {name} not found".
// A handler gives its reply as a value, at once or from a task, and the router alone turns it into
// the page's answer. Every call gets exactly one answer: a responder answers once and ignores
// later attempts, and a responder dropped unanswered answers with an error, so no page waits
// forever.
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <asio/awaitable.hpp>

#include "platform/json/json.hpp"
#include "platform/shell/types.hpp"

namespace tolvi::shell {

class App;

// An answer already written as JSON text (json::to_string of a record): large answers skip
// building a JSON value first.
struct JsonText {
  std::string text;
};
using Answer = std::variant<Json, JsonText>;
// What a command gives back: its answer, or the error text the page's promise is rejected with.
using Reply = std::expected<Answer, std::string>;
// A reply a task gives when it ends; the router runs it on the app's runtime.
using ReplyTask = asio::awaitable<Reply>;
// Takes a reply given later; the first call counts. Dropped uncalled, it answers with an error.
using ReplySink = std::function<void(Reply)>;
// A reply given from a thread of a service's own: `start` hands the work its sink.
struct ReplyLater {
  std::function<void(ReplySink)> start;
};
using Outcome = std::variant<Reply, ReplyTask, ReplyLater>;

class Responder {
 public:
  // Receives the answer as JSON text.
  using Send = std::function<void(bool ok, std::string json_text)>;
  explicit Responder(Send send);
  ~Responder();
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;

  void resolve(const Json& value);
  // An answer already written as JSON text (json::to_string of a record): large answers skip
  // building a JSON value first.
  void resolve_text(std::string json_text);
  void reject(const Json& error);
  void reject(std::string_view error_text) { reject(Json(error_text)); }
  void reply(Reply reply);
  bool answered() const;

 private:
  void answer(bool ok, std::string json_text);
  mutable std::mutex mutex_;
  Send send_;
};

struct Invocation {
  std::string command;
  Json args = Json::object();
  std::string window_label;  // the calling page's window, from its web view
};

using Handler = std::function<Outcome(App&, const Invocation&)>;

// The texts of the command layer's own errors.
std::string not_found_error(std::string_view command);
std::string invalid_args_error(std::string_view key, std::string_view command, std::string_view reason);
std::string missing_key_reason(std::string_view command, std::string_view key);

// The page argument under `key`, or null when the arguments hold none.
inline const Json* find_arg(const Invocation& call, std::string_view key) {
  if (!call.args.is_object()) return nullptr;
  auto found = call.args.find(std::string(key));
  return found == call.args.end() ? nullptr : &*found;
}

// Reads one page argument: the invalid-argument error when the key is missing or `read` refuses
// the value (with the reader's text as the reason). Every command's arguments go through here.
template <class T, class Read>
std::expected<T, std::string> read_arg(const Invocation& call, std::string_view key, Read read) {
  const Json* found = find_arg(call, key);
  if (!found) return std::unexpected(invalid_args_error(key, call.command, missing_key_reason(call.command, key)));
  std::expected<T, std::string> value = read(*found);
  if (!value) return std::unexpected(invalid_args_error(key, call.command, value.error()));
  return value;
}

// A reader for read_arg: the text a string value holds, or "expected a string".
std::expected<std::string, std::string> text_value(const Json& value);

// Reads one page argument through its JSON form, with the reader's text as the reason.
template <class T>
std::expected<T, std::string> read_json_arg(const Invocation& call, std::string_view key) {
  return read_arg<T>(call, key, [](const Json& value) -> std::expected<T, std::string> {
    auto read = json::from_value<T>(value);
    if (!read) return std::unexpected(std::move(read.error().message));
    return std::move(*read);
  });
}

class CommandRouter {
 public:
  // The program's dispatcher: the outcome of a call it takes, none for a name it does not know.
  using Dispatcher = std::function<std::optional<Outcome>(App&, const Invocation&)>;

  void set_dispatcher(Dispatcher dispatcher);
  void add_shell_command(std::string name, Handler command);
  bool has_shell_command(std::string_view name) const;
  // The names added so far, in byte order.
  std::vector<std::string> shell_command_names() const;

  // Runs the call and answers it, once, through `responder`.
  void invoke(App& app, const Invocation& call, std::shared_ptr<Responder> responder);

 private:
  Outcome route(App& app, const Invocation& call);

  mutable std::mutex mutex_;
  Dispatcher dispatcher_;
  std::map<std::string, Handler, std::less<>> shell_commands_;
};

}  // namespace tolvi::shell
