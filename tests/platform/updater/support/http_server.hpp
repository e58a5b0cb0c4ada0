#pragma once
// A small HTTP server on 127.0.0.1 for the updater's tests: fixed answers by path, one request a
// connection, on a thread of its own until the object goes.
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

namespace tolvi::testing {

class HttpServer {
 public:
  struct Answer {
    int status = 200;
    std::string body;
    bool announce_length = true;  // false: no Content-Length, the body ends when the connection does
    // Nonzero: after the head, the body goes one byte each this long, as from a server that has
    // all but stopped.
    std::chrono::milliseconds trickle{0};
  };

  HttpServer();
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Paths not served answer 404.
  void serve(std::string path, Answer answer);
  std::string url(std::string_view path) const;
  // The paths asked for, in order.
  std::vector<std::string> requests() const;

 private:
  void accept();
  Answer answer_for(const std::string& path);

  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  mutable std::mutex mutex_;
  std::map<std::string, Answer, std::less<>> answers_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace tolvi::testing
