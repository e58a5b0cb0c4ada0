#include "platform/os/single_instance.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <asio/co_spawn.hpp>
#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/local/stream_protocol.hpp>
#include <asio/read.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/log/log.hpp"
#include "platform/panic/panic.hpp"
#include "platform/runtime/thread.hpp"

namespace tolvi::os {
namespace {

using local = asio::local::stream_protocol;

const log::Target log_instance{"tolvi_lib"};

// A launch message is a command line and a folder; anything much larger is not one.
constexpr std::size_t max_message_size = 1 << 20;

shell::Result<std::filesystem::path> private_folder(const std::filesystem::path& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return shell::fail(fmt::format("cannot create {}: {}", folder.string(), std::strerror(errno)));
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0)
    return shell::fail(fmt::format("cannot inspect {}: {}", folder.string(), std::strerror(errno)));
  // Someone else's folder, a link or a folder others can enter would let them answer for us.
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0)
    return shell::fail(fmt::format("{} is not a private folder of this user", folder.string()));
  return folder;
}

bool same_user(local::socket& socket) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (::getsockopt(socket.native_handle(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
  return peer.uid == ::geteuid();
}

}  // namespace

shell::Result<std::filesystem::path> instance_socket_path(std::string_view identifier) {
  std::string file = std::string(identifier) + ".sock";
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && std::filesystem::path(runtime).is_absolute())
    return std::filesystem::path(runtime) / file;
  std::error_code ec;
  auto temporary = std::filesystem::temp_directory_path(ec);
  if (ec) temporary = "/tmp";
  auto folder = private_folder(temporary / fmt::format("{}-{}", identifier, ::geteuid()));
  if (!folder) return std::unexpected(folder.error());
  return *folder / file;
}

std::string encode_launch(const Launch& launch) {
  nlohmann::json message = {{"args", launch.args}, {"cwd", launch.cwd.string()}};
  // Arguments are bytes, not always UTF-8; a broken sequence must not stop the hand-over.
  return message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<Launch> decode_launch(std::string_view text) {
  auto message = nlohmann::json::parse(text, nullptr, false);
  if (message.is_discarded() || !message.is_object() || !message.contains("args") || !message["args"].is_array() ||
      !message.contains("cwd") || !message["cwd"].is_string())
    return std::nullopt;
  Launch launch;
  for (const auto& arg : message["args"]) {
    if (!arg.is_string()) return std::nullopt;
    launch.args.push_back(arg.get<std::string>());
  }
  launch.cwd = message["cwd"].get<std::string>();
  return launch;
}

struct SingleInstance::Impl {
  asio::io_context io;
  local::acceptor acceptor{io};
  std::filesystem::path socket_path;
  OnLaunch on_launch;
  std::optional<rt::JoinHandle> thread;

  asio::awaitable<void> receive(local::socket socket) {
    if (!same_user(socket)) {
      log_instance.warn("ignoring a second launch of another user");
      co_return;
    }
    std::string text;
    asio::error_code ec;
    co_await asio::async_read(socket, asio::dynamic_buffer(text, max_message_size),
                              asio::redirect_error(asio::use_awaitable, ec));
    auto launch = ec == asio::error::eof ? decode_launch(text) : std::nullopt;
    if (!launch) {
      log_instance.warn("ignoring a malformed second-launch message");
      co_return;
    }
    on_launch(std::move(*launch));
  }

  asio::awaitable<void> accept_loop() {
    for (;;) {
      asio::error_code ec;
      local::socket socket = co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, ec));
      if (ec == asio::error::operation_aborted) co_return;
      if (ec) continue;
      asio::co_spawn(io, receive(std::move(socket)), [](std::exception_ptr caught) {
        if (caught) report_panic(caught);
      });
    }
  }
};

namespace {

// True when a running instance took the launch.
bool hand_over(const std::filesystem::path& socket_path, const Launch& launch) {
  asio::io_context io;
  local::socket socket(io);
  asio::error_code ec;
  socket.connect(local::endpoint(socket_path.string()), ec);
  if (ec) return false;
  asio::write(socket, asio::buffer(encode_launch(launch)), ec);
  return !ec;
}

// Held while an instance decides whether it is the first, so two launches at the same moment
// cannot both take the socket over.
class DecisionLock {
 public:
  explicit DecisionLock(const std::filesystem::path& socket_path) {
    auto path = socket_path;
    path += ".lock";
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~DecisionLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  DecisionLock(const DecisionLock&) = delete;
  DecisionLock& operator=(const DecisionLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace

shell::Result<std::unique_ptr<SingleInstance>> SingleInstance::acquire(const std::filesystem::path& socket_path,
                                                                       const Launch& launch, OnLaunch on_launch) {
  auto impl = std::make_unique<Impl>();
  impl->socket_path = socket_path;
  impl->on_launch = std::move(on_launch);
  {
    DecisionLock lock(socket_path);
    if (hand_over(socket_path, launch)) return std::unique_ptr<SingleInstance>();
    // Nobody answers: whatever file is there was left by an instance that ended.
    std::error_code removed;
    std::filesystem::remove(socket_path, removed);
    asio::error_code ec;
    impl->acceptor.open(local(), ec);
    if (!ec) impl->acceptor.bind(local::endpoint(socket_path.string()), ec);
    if (!ec) impl->acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return shell::fail(fmt::format("cannot listen on {}: {}", socket_path.string(), ec.message()));
  }
  asio::co_spawn(impl->io, impl->accept_loop(), [](std::exception_ptr caught) {
    if (caught) report_panic(caught);
  });
  auto* running = impl.get();
  auto thread = rt::spawn_thread({.name = "single-instance"}, [running] { running->io.run(); });
  if (!thread) return shell::fail("cannot start the single-instance thread: " + thread.error());
  impl->thread.emplace(std::move(*thread));
  return std::unique_ptr<SingleInstance>(new SingleInstance(std::move(impl)));
}

SingleInstance::SingleInstance(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

SingleInstance::~SingleInstance() {
  impl_->io.stop();
  if (impl_->thread) impl_->thread->join();
  std::error_code ec;
  std::filesystem::remove(impl_->socket_path, ec);
}

}  // namespace tolvi::os
