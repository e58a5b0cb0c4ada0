/*
 * Answers HTTP requests on the loopback address from one background thread. `accept` takes a
 * connection, reads the request's header, looks up the answer for its path, writes it and closes.
 * The tests' threads reach the answers and the list of requests at the same time as that thread,
 * so both are guarded by a mutex.
 */
#include "tests/platform/updater/support/http_server.hpp"

#include <fmt/format.h>
#include <asio/read_until.hpp>
#include <asio/steady_timer.hpp>
#include <asio/streambuf.hpp>
#include <asio/write.hpp>

namespace tolvi::testing {
namespace {

// Each pending handler holds a shared pointer to its connection, which therefore lives until the
// last one has run. The timer is built from `socket`, so `socket` must be declared first.
struct Connection : std::enable_shared_from_this<Connection> {
  explicit Connection(asio::ip::tcp::socket s) : socket(std::move(s)), timer(socket.get_executor()) {}
  asio::ip::tcp::socket socket;
  asio::steady_timer timer;
  asio::streambuf request;
  // Asio writes straight from this string, so it must not change while a write is under way.
  std::string response;
  std::string rest;  // of a trickled body
  std::chrono::milliseconds trickle{0};

  void close() {
    // Errors are swallowed because the client may have hung up already, and closing must not throw
    // then.
    std::error_code ignored;
    socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
  }

  // Waits, writes one byte and calls itself from the write's handler until `rest` is empty. With a
  // pause of 50 ms the body "abc" takes at least 150 ms.
  void send_next_byte() {
    if (rest.empty()) return close();
    timer.expires_after(trickle);
    timer.async_wait([c = shared_from_this()](std::error_code ec) {
      if (ec) return;
      c->response.assign(1, c->rest.front());
      c->rest.erase(0, 1);
      asio::async_write(c->socket, asio::buffer(c->response), [c](std::error_code write_ec, std::size_t) {
        if (write_ec) return c->close();
        c->send_next_byte();
      });
    });
  }
};

}  // namespace

// Port 0 lets the system choose a free one, which `url` then reports, so tests can run side by
// side.
HttpServer::HttpServer() : acceptor_(io_, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
  // Must come before the thread starts: `run` returns at once when there is no work.
  accept();
  thread_ = std::thread([this] { io_.run(); });
}

HttpServer::~HttpServer() {
  // Makes `run` return even with connections still open, so that the join cannot wait on a slow
  // client.
  io_.stop();
  thread_.join();
}

void HttpServer::serve(std::string path, Answer answer) {
  std::lock_guard lock(mutex_);
  answers_[std::move(path)] = std::move(answer);
}

std::string HttpServer::url(std::string_view path) const {
  return fmt::format("http://127.0.0.1:{}{}", acceptor_.local_endpoint().port(), path);
}

std::vector<std::string> HttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

HttpServer::Answer HttpServer::answer_for(const std::string& path) {
  std::lock_guard lock(mutex_);
  // Recorded before the lookup, so requests that end in a 404 are listed too.
  requests_.push_back(path);
  auto found = answers_.find(path);
  return found == answers_.end() ? Answer{404, "not here"} : found->second;
}

void HttpServer::accept() {
  acceptor_.async_accept([this](std::error_code ec, asio::ip::tcp::socket socket) {
    if (ec) return;
    auto c = std::make_shared<Connection>(std::move(socket));
    asio::async_read_until(c->socket, c->request, "\r\n\r\n", [this, c](std::error_code read_ec, std::size_t) {
      if (read_ec) return;
      std::istream in(&c->request);
      std::string method, path;
      in >> method >> path;
      auto answer = answer_for(path);
      c->response = fmt::format("HTTP/1.1 {} Answer\r\nConnection: close\r\n", answer.status);
      // Without a length the client learns where the body ends only from the connection being
      // closed. A trickled body is announced at its full size.
      if (answer.announce_length) c->response += fmt::format("Content-Length: {}\r\n", answer.body.size());
      c->response += "\r\n";
      c->trickle = answer.trickle;
      // A trickled body is held back, so the header goes out at once and alone.
      if (c->trickle.count() > 0)
        c->rest = std::move(answer.body);
      else
        c->response += answer.body;
      asio::async_write(c->socket, asio::buffer(c->response), [c](std::error_code write_ec, std::size_t) {
        if (write_ec || c->trickle.count() == 0) return c->close();
        c->send_next_byte();
      });
    });
    // Waits for the next client straight away, so a slow answer does not hold up others.
    accept();
  });
}

}  // namespace tolvi::testing
