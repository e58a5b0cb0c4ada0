/*
 * Serves JSON requests from a Unix socket and runs them against the live program. A thread of its
 * own accepts a client, splits its input into lines and parses them; each request is then posted
 * to the main thread, where the windows, tray and scheduler are used. The answer is posted back to
 * the socket's thread and written there. Requests are not held back for earlier answers, so a
 * client pairs the two by id.
 */
#include "tests/system/control_plugin.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/local/stream_protocol.hpp>
#include <asio/post.hpp>
#include <asio/read_until.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include "platform/panic/panic.hpp"
#include "platform/runtime/thread.hpp"
#include "platform/shell/gtk/gtk.hpp"
#include "scheduler/prompt.hpp"
#include "scheduler/scheduler.hpp"
#include "tray/tray.hpp"
#include "windows/app_window.hpp"

namespace tolvi::system_test {
namespace {

using local = asio::local::stream_protocol;
using shell::Json;
using Answer = std::function<void(shell::Result<Json>)>;

// Bounds the read buffer at 1048576 bytes. A line with no newline within that ends the read with
// an error, and with it the connection.
constexpr std::size_t max_request_size = 1 << 20;

// The kernel supplies the peer's user id, so the client has no say in it. If the query fails, the
// peer counts as another user.
bool same_user(local::socket& socket) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (::getsockopt(socket.native_handle(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
  return peer.uid == ::geteuid();
}

// Only an unknown visibility fails the request; a position or size that cannot be read is replaced
// by a default one.
shell::Result<Json> describe_window(const shell::Window& window) {
  auto visible = window.is_visible();
  if (!visible) return std::unexpected(visible.error());
  auto position = window.outer_position().value_or(shell::Position{});
  auto size = window.outer_size().value_or(shell::Size{});
  return Json{
      {"visible", *visible}, {"x", position.x}, {"y", position.y}, {"width", size.width}, {"height", size.height}};
}

// A request's text field; "" when it has none (which no window, op or script is).
std::string text_of(const Json& request, const char* key) {
  auto found = request.find(key);
  return found != request.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Main thread.
void handle(shell::App& app, const Json& request, const Answer& answer) {
  // Each branch calls answer exactly once, since the client waits for one line per request; a new
  // op must do the same.
  const std::string op = text_of(request, "op");
  const std::string label = text_of(request, "window");
  if (op == "eval") {
    // The script finishes later, so this branch returns first and the callback answers. The value
    // arrives as JSON text and is parsed without exceptions: a bad text yields a discarded value,
    // which becomes an error answer.
    shell::gtk::evaluate_script(app, label, text_of(request, "script"), [answer](shell::Result<std::string> value) {
      if (!value) return answer(std::unexpected(value.error()));
      Json parsed = Json::parse(*value, nullptr, false);
      if (parsed.is_discarded()) return answer(shell::fail("the page's answer is not JSON: " + *value));
      answer(std::move(parsed));
    });
    return;
  }
  if (op == "dialogs") return answer(Json(shell::gtk::message_dialog_texts()));
  if (op == "close_dialogs") {
    shell::gtk::close_message_dialogs();
    return answer(Json());
  }
  if (op == "tray") {
    // As a click on the tray menu's item of that id.
    app.dispatch_tray_item(tray::tray_id, text_of(request, "item"));
    return answer(Json());
  }
  // The ops above need no window; from here on one must exist. An unknown op with an unknown
  // window is therefore answered with "no window".
  auto window = app.get_window(label);
  if (!window) return answer(shell::fail("no window " + label));
  if (op == "show") {
    auto shown = window->show();
    return answer(shown ? shell::Result<Json>(Json()) : std::unexpected(shown.error()));
  }
  if (op == "window") return answer(describe_window(*window));
  if (op == "trigger") {
    // As the tray's "Breathe Now" opens a prompt, for any entry: no preamble, the page plays.
    auto entry = from_label(label);
    if (!entry) return answer(shell::fail("no reminder shows " + label));
    // The claim comes before the prompt is shown, so a refused one leaves the screen as it was.
    auto claim = scheduler::scheduler_of(app)->try_claim_prompt(scheduler::Asker::manual, *entry);
    if (claim.outcome != scheduler::Claim::granted) return answer(shell::fail("a prompt is open already"));
    scheduler::trigger_prompt(app, *entry, std::nullopt);
    return answer(Json());
  }
  if (op == "move") {
    // A missing coordinate counts as 0.
    const auto x = request.value("x", 0), y = request.value("y", 0);
    auto moved = window->set_position({x, y});
    return answer(moved ? shell::Result<Json>(Json()) : std::unexpected(moved.error()));
  }
  answer(shell::fail("unknown op " + op));
}

// The dump has no indentation and escapes newlines within strings, so the only raw newline is the
// one that ends the answer. Invalid UTF-8 is replaced, where the default handler would throw.
std::string answer_line(const Json& id, const shell::Result<Json>& result) {
  Json line = result ? Json{{"id", id}, {"ok", true}, {"value", *result}}
                     : Json{{"id", id}, {"ok", false}, {"error", result.error().message}};
  return line.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace

// Holds the socket's state for the control thread, which runs io and does all reading and writing
// on client sockets. acceptor is built on io and so must stay declared after it. thread stays
// empty until start-up has succeeded that far.
struct ControlPlugin::Server {
  explicit Server(shell::App& a) : app(a) {}

  shell::App& app;
  std::filesystem::path path;
  asio::io_context io;
  local::acceptor acceptor{io};
  std::optional<rt::JoinHandle> thread;

  // Answers are written on the server's thread, one at a time, whichever thread they come from.
  void send(const std::shared_ptr<local::socket>& socket, std::string line) {
    // The shared pointer keeps the socket open until the line is out, even when serve has already
    // ended. A client that has gone away is no error here.
    asio::post(io, [socket, line = std::move(line)] {
      asio::error_code ignored;
      asio::write(*socket, asio::buffer(line), ignored);
    });
  }

  void take(const std::shared_ptr<local::socket>& socket, std::string_view text) {
    // Text that does not parse gives a discarded value, which is not an object either, so both
    // cases get the same answer, with a null id.
    Json request = Json::parse(text, nullptr, false);
    if (!request.is_object()) return send(socket, answer_line(Json(), shell::fail("a request is one JSON object")));
    // Copied out before the request is moved into the posted task. It may be any JSON value and is
    // returned unchanged, or null when missing.
    Json id = request.value("id", Json());
    app.post_to_main([this, socket, request = std::move(request), id] {
      handle(app, request, [this, socket, id](shell::Result<Json> result) { send(socket, answer_line(id, result)); });
    });
  }

  // One read may bring in several lines. For two requests "{}" sent together the buffer holds 6
  // bytes and length is 3: two bytes are taken without the newline, three are erased, and the next
  // read finds the rest already there. The erase has to follow take, whose text points into the
  // buffer.
  asio::awaitable<void> serve(std::shared_ptr<local::socket> socket) {
    std::string buffer;
    for (;;) {
      asio::error_code ec;
      const std::size_t length = co_await asio::async_read_until(
          *socket, asio::dynamic_buffer(buffer, max_request_size), '\n', asio::redirect_error(asio::use_awaitable, ec));
      if (ec) co_return;
      take(socket, std::string_view(buffer).substr(0, length - 1));
      buffer.erase(0, length);
    }
  }

  // One client at a time: the test holds one connection for its whole run. Accepted close-on-exec
  // (Asio's own accept is not), so the web engine's processes never hold the test's connection.
  asio::awaitable<void> accept_clients() {
    for (;;) {
      asio::error_code ec;
      co_await acceptor.async_wait(local::acceptor::wait_read, asio::redirect_error(asio::use_awaitable, ec));
      if (ec == asio::error::operation_aborted) co_return;
      // The listening socket is non-blocking, so if the waiting client has already left, this
      // fails and the loop waits again instead of blocking the thread.
      const int fd = ::accept4(acceptor.native_handle(), nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      auto socket = std::make_shared<local::socket>(io);
      // The socket owns the descriptor only once assign succeeds; until then it must be closed by
      // hand.
      socket->assign(local(), fd, ec);
      if (ec) {
        ::close(fd);
        continue;
      }
      // Awaiting serve keeps the next client in the listen queue until this one is done. Another
      // user's socket is closed as the pointer goes out of scope.
      if (same_user(*socket)) co_await serve(std::move(socket));
    }
  }
};

// Defined here because the unique_ptr member needs the complete Server type.
ControlPlugin::ControlPlugin() = default;

// The thread uses the server's io, so it is stopped and joined before the server is destroyed.
// After a failed start there may be a server without a thread, or none at all.
ControlPlugin::~ControlPlugin() {
  if (!server_) return;
  server_->io.stop();
  if (server_->thread) server_->thread->join();
  std::error_code ignored;
  std::filesystem::remove(server_->path, ignored);
}

shell::Result<> ControlPlugin::initialize(shell::App& app) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !std::filesystem::path(runtime).is_absolute())
    return shell::fail("the control channel needs XDG_RUNTIME_DIR");
  server_ = std::make_unique<Server>(app);
  server_->path = std::filesystem::path(runtime) / "tolvi-control.sock";
  // A socket file left by an earlier run would make bind fail. If it cannot be removed, bind
  // reports the error below.
  std::error_code removed;
  std::filesystem::remove(server_->path, removed);
  asio::error_code ec;
  // Made close-on-exec from the start, as every descriptor of the program is.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return shell::fail("cannot make the control socket");
  // From here the acceptor owns the descriptor, unless assign fails. Each later step runs only
  // while ec is clear, so ec keeps the first error for the message.
  server_->acceptor.assign(local(), fd, ec);
  if (ec) ::close(fd);
  if (!ec) server_->acceptor.bind(local::endpoint(server_->path.string()), ec);
  if (!ec) server_->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (!ec) server_->acceptor.non_blocking(true, ec);
  if (ec) return shell::fail("cannot listen on " + server_->path.string() + ": " + ec.message());
  // Spawned before the thread starts, because run returns at once when the context has no work. An
  // exception that leaves the accept loop is reported as a panic.
  asio::co_spawn(server_->io, server_->accept_clients(), [](std::exception_ptr caught) {
    if (caught) report_panic(caught);
  });
  auto thread = rt::spawn_thread({.name = "test-control"}, [server = server_.get()] { server->io.run(); });
  if (!thread) return shell::fail("cannot start the control thread: " + thread.error());
  server_->thread.emplace(std::move(*thread));
  return {};
}

}  // namespace tolvi::system_test
