#include "platform/os/single_instance.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <system_error>
#include <utility>

#include <fmt/format.h>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/local/stream_protocol.hpp>
#include <asio/read.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <nlohmann/json.hpp>

#include "platform/log/log.hpp"
#include "platform/panic/panic.hpp"
#include "platform/runtime/thread.hpp"

namespace tolvi::os {
namespace {

using local = asio::local::stream_protocol;

const log::Target log_instance{"tolvi_lib"};

// A running instance that accepted the connection but reads nothing does not hold a launch longer.
constexpr long hand_over_time_limit_seconds = 10;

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

// A runtime folder another user owns or may enter would let them take the socket and receive our
// links, so it is used only when it is this user's own folder of mode 0700.
bool private_runtime_folder(const std::filesystem::path& folder) {
  struct stat info {};
  return folder.is_absolute() && ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         info.st_uid == ::geteuid() && (info.st_mode & 0777) == 0700;
}

shell::Result<std::filesystem::path> instance_socket_path(std::string_view identifier) {
  std::string file = std::string(identifier) + ".sock";
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    if (private_runtime_folder(runtime)) return std::filesystem::path(runtime) / file;
    log_instance.warn("XDG_RUNTIME_DIR {} is not a private folder of this user, using the temporary folder", runtime);
  }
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

namespace {

// A descriptor of our own; every one is opened close-on-exec, so no child (the web engine's
// processes, a shortcut) keeps the socket or the lock after this process ends.
class OwnedFd {
 public:
  explicit OwnedFd(int fd = -1) noexcept : fd_(fd) {}
  OwnedFd(OwnedFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  OwnedFd& operator=(OwnedFd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~OwnedFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const noexcept { return fd_; }
  int release() noexcept { return std::exchange(fd_, -1); }
  explicit operator bool() const noexcept { return fd_ >= 0; }

 private:
  int fd_;
};

std::string errno_text(int error) { return std::error_code(error, std::generic_category()).message(); }

}  // namespace

struct SingleInstance::Impl {
  asio::io_context io;
  local::acceptor acceptor{io};
  std::filesystem::path socket_path;
  OnLaunch on_launch;
  InstanceOptions options;
  OwnedFd folder_lock;
  std::size_t reading = 0;
  asio::steady_timer slot_freed{io};
  std::optional<rt::JoinHandle> thread;

  asio::awaitable<void> receive(std::shared_ptr<local::socket> socket) {
    if (!same_user(*socket)) {
      log_instance.warn("ignoring a second launch of another user");
      co_return;
    }
    // A connection that sends nothing would otherwise hold its descriptor and its reading slot
    // for as long as its sender likes.
    bool timed_out = false;
    asio::steady_timer deadline(io, options.read_time_limit);
    deadline.async_wait([socket, &timed_out](asio::error_code ec) {
      if (ec) return;
      timed_out = true;
      asio::error_code ignored;
      socket->close(ignored);
    });
    std::string text;
    asio::error_code ec;
    // One byte over the limit is read, so a message of exactly the limit reaches its end and one
    // longer is known to be longer: the sender's limit, no other.
    co_await asio::async_read(*socket, asio::dynamic_buffer(text, max_launch_message_size + 1),
                              asio::redirect_error(asio::use_awaitable, ec));
    deadline.cancel();
    if (timed_out) {
      log_instance.warn("closed a second-launch connection that sent no whole message within {} ms",
                        options.read_time_limit.count());
      co_return;
    }
    auto launch = ec == asio::error::eof && text.size() <= max_launch_message_size ? decode_launch(text) : std::nullopt;
    if (!launch) {
      log_instance.warn("ignoring a malformed second-launch message");
      co_return;
    }
    on_launch(std::move(*launch));
  }

  void start_reading(OwnedFd fd) {
    auto socket = std::make_shared<local::socket>(io);
    asio::error_code ec;
    socket->assign(local(), fd.release(), ec);
    if (ec) return;
    ++reading;
    asio::co_spawn(io, receive(std::move(socket)), [this](std::exception_ptr caught) {
      --reading;
      slot_freed.cancel();
      if (caught) report_panic(caught);
    });
  }

  asio::awaitable<void> pause(std::chrono::milliseconds how_long) {
    asio::steady_timer timer(io, how_long);
    co_await timer.async_wait(asio::use_awaitable);
  }

  asio::awaitable<void> accept_loop() {
    auto retry = options.accept_retry;
    for (;;) {
      while (reading >= options.max_reading) {
        slot_freed.expires_at(asio::steady_timer::time_point::max());
        asio::error_code ignored;
        co_await slot_freed.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
      }
      asio::error_code ec;
      co_await acceptor.async_wait(local::acceptor::wait_read, asio::redirect_error(asio::use_awaitable, ec));
      if (ec == asio::error::operation_aborted) co_return;
      OwnedFd fd(::accept4(acceptor.native_handle(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
      if (fd) {
        retry = options.accept_retry;
        start_reading(std::move(fd));
        continue;
      }
      const int error = errno;
      if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR || error == ECONNABORTED) continue;
      // Out of descriptors or memory: trying again at once would only spin until something frees.
      log_instance.warn("cannot accept a second launch ({}), trying again in {} ms", errno_text(error), retry.count());
      co_await pause(retry);
      retry = std::min(retry * 2, options.longest_accept_retry);
    }
  }
};

namespace {

enum class HandOver { taken, nobody_listens };

OwnedFd stream_socket() { return OwnedFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)); }

bool set_address(sockaddr_un& address, const std::filesystem::path& path) {
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  if (text.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return true;
}

// Taken, or nobody listens there (no socket file, or one left by an instance that ended). Once a
// connection is made an instance is running, so any later failure is an error, never "nobody".
shell::Result<HandOver> hand_over(const std::filesystem::path& socket_path, const std::string& message) {
  sockaddr_un address{};
  if (!set_address(address, socket_path))
    return shell::fail(fmt::format("socket path too long: {}", socket_path.string()));
  OwnedFd fd = stream_socket();
  if (!fd) return shell::fail(fmt::format("cannot make a socket: {}", errno_text(errno)));
  // A running instance that is stuck must not hold this launch for ever.
  const timeval limit{.tv_sec = hand_over_time_limit_seconds, .tv_usec = 0};
  ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int error = errno;
    if (error == ECONNREFUSED || error == ENOENT) return HandOver::nobody_listens;
    return shell::fail(
        fmt::format("cannot reach the running instance at {}: {}", socket_path.string(), errno_text(error)));
  }
  if (message.size() > max_launch_message_size)
    return shell::fail(fmt::format(
        "the running instance was not given this launch: its arguments and folder take {} bytes, over the limit of {} "
        "bytes",
        message.size(), max_launch_message_size));
  std::string_view rest = message;
  while (!rest.empty()) {
    const ssize_t sent = ::send(fd.get(), rest.data(), rest.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return shell::fail(fmt::format("the running instance at {} did not take this launch: {}", socket_path.string(),
                                     errno_text(errno)));
    }
    rest.remove_prefix(static_cast<std::size_t>(sent));
  }
  return HandOver::taken;
}

// Held while an instance decides whether it is the first, so two launches at the same moment
// cannot both take the socket over.
class DecisionLock {
 public:
  explicit DecisionLock(const std::filesystem::path& socket_path) {
    auto path = socket_path;
    path += ".lock";
    fd_ = OwnedFd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (fd_) ::flock(fd_.get(), LOCK_EX);
  }

 private:
  OwnedFd fd_;
};

// The data folder's lock: none when another instance holds it. The lock is taken on the open data
// folder itself, not on a name in it, so deleting the lock file cannot free it; the file only names
// this instance's socket.
shell::Result<std::optional<OwnedFd>> take_folder_lock(const std::filesystem::path& path,
                                                       const std::filesystem::path& socket_path) {
  const std::filesystem::path folder = path.parent_path();
  OwnedFd held(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!held) return shell::fail(fmt::format("cannot open {}: {}", folder.string(), errno_text(errno)));
  if (::flock(held.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return std::optional<OwnedFd>();
    return shell::fail(fmt::format("cannot lock {}: {}", folder.string(), errno_text(errno)));
  }
  // Where a later launch with another runtime folder finds this instance.
  OwnedFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
  const std::string& named = socket_path.native();
  struct stat info {};
  std::optional<std::string> unnamed;
  if (!fd || ::fstat(fd.get(), &info) != 0) {
    unnamed = errno_text(errno);
  } else if (!S_ISREG(info.st_mode)) {
    unnamed = "not a regular file";
  } else if (::ftruncate(fd.get(), 0) != 0 ||
             ::pwrite(fd.get(), named.data(), named.size(), 0) != static_cast<ssize_t>(named.size())) {
    unnamed = errno_text(errno);
  }
  if (unnamed) log_instance.warn("cannot name the instance's socket in {}: {}", path.string(), *unnamed);
  return std::optional<OwnedFd>(std::move(held));
}

// The socket named in a held folder lock; none when it names nothing usable.
std::optional<std::filesystem::path> socket_named_in(const std::filesystem::path& lock) {
  OwnedFd fd(::open(lock.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  struct stat info {};
  if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  char buffer[sizeof(sockaddr_un{}.sun_path)];
  const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
  if (got <= 0) return std::nullopt;
  std::filesystem::path named(std::string(buffer, static_cast<std::size_t>(got)));
  if (!named.is_absolute()) return std::nullopt;
  return named;
}

shell::Result<> listen_on(local::acceptor& acceptor, const std::filesystem::path& socket_path) {
  sockaddr_un address{};
  if (!set_address(address, socket_path))
    return shell::fail(fmt::format("socket path too long: {}", socket_path.string()));
  OwnedFd fd = stream_socket();
  const auto failed = [&] {
    return shell::fail(fmt::format("cannot listen on {}: {}", socket_path.string(), errno_text(errno)));
  };
  if (!fd) return failed();
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return failed();
  if (::listen(fd.get(), SOMAXCONN) != 0) return failed();
  asio::error_code ec;
  acceptor.assign(local(), fd.release(), ec);
  if (!ec) acceptor.non_blocking(true, ec);
  if (ec) return shell::fail(fmt::format("cannot listen on {}: {}", socket_path.string(), ec.message()));
  return {};
}

}  // namespace

shell::Result<bool> hand_over_to_running(const std::filesystem::path& socket_path, const Launch& launch) {
  const std::string message = encode_launch(launch);
  if (message.size() > max_launch_message_size)
    return shell::fail(fmt::format("this launch's arguments and folder take {} bytes, over the limit of {} bytes",
                                   message.size(), max_launch_message_size));
  // Taken as `acquire` takes it, so a launch made while an instance is deciding waits for it and
  // then reaches it.
  DecisionLock lock(socket_path);
  auto handed = hand_over(socket_path, message);
  if (!handed) return std::unexpected(handed.error());
  return *handed == HandOver::taken;
}

shell::Result<std::unique_ptr<SingleInstance>> SingleInstance::acquire(const std::filesystem::path& socket_path,
                                                                       const Launch& launch, OnLaunch on_launch,
                                                                       const InstanceOptions& options) {
  auto impl = std::make_unique<Impl>();
  impl->socket_path = socket_path;
  impl->on_launch = std::move(on_launch);
  impl->options = options;
  const std::string message = encode_launch(launch);
  {
    DecisionLock lock(socket_path);
    auto handed = hand_over(socket_path, message);
    if (!handed) return std::unexpected(handed.error());
    if (*handed == HandOver::taken) return std::unique_ptr<SingleInstance>();
    if (!options.folder_lock.empty()) {
      auto held = take_folder_lock(options.folder_lock, socket_path);
      if (!held) return std::unexpected(held.error());
      if (!*held) {
        // Another instance runs on this data folder with a runtime folder of its own.
        auto other = socket_named_in(options.folder_lock);
        if (other && *other != socket_path) {
          auto handed_there = hand_over(*other, message);
          if (!handed_there) return std::unexpected(handed_there.error());
          if (*handed_there == HandOver::taken) return std::unique_ptr<SingleInstance>();
        }
        return shell::fail(fmt::format("another instance runs on the data folder {} and cannot be reached",
                                       options.folder_lock.parent_path().string()));
      }
      impl->folder_lock = std::move(**held);
    }
    // Nobody answers: whatever file is there was left by an instance that ended.
    std::error_code removed;
    std::filesystem::remove(socket_path, removed);
    if (auto listening = listen_on(impl->acceptor, socket_path); !listening) return std::unexpected(listening.error());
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
