#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/log/capture.hpp"
#include "platform/os/single_instance.hpp"
#include "scoped_env.hpp"

namespace tolvi::os {
namespace {

using namespace std::chrono_literals;
using testing::ScopedEnv;
using testing::TempDir;

// What a running instance heard; a test waits for the socket's delivery, it does not sleep.
class Heard {
 public:
  SingleInstance::OnLaunch callback() {
    return [this](Launch launch) {
      std::lock_guard lock(mutex_);
      launches_.push_back(std::move(launch));
      changed_.notify_all();
    };
  }
  std::vector<Launch> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 10s, [&] { return launches_.size() >= count; });
    return launches_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Launch> launches_;
};

void send_raw(const std::filesystem::path& socket_path, const std::string& bytes) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

TEST(SingleInstance, ALaterLaunchHandsItsArgumentsAndFolderToTheRunningOne) {
  TempDir runtime;
  const auto socket = runtime.path() / "io.tolviapp.breathe.app.sock";
  Heard heard;
  auto first = SingleInstance::acquire(socket, {{}, "/"}, heard.callback());
  ASSERT_TRUE(first.has_value()) << first.error().message;
  ASSERT_NE(*first, nullptr) << "nobody runs yet: the first launch keeps the guard";

  const Launch later{{"tolviapp-io://start-breathing?pattern=%7B%7D", "--unknown", "\xff not utf-8"}, "/home/user/work dir"};
  auto second = SingleInstance::acquire(socket, later, [](Launch) { ADD_FAILURE() << "the later launch hears nothing"; });
  ASSERT_TRUE(second.has_value()) << second.error().message;
  EXPECT_EQ(*second, nullptr) << "a running instance took the launch over";

  auto launches = heard.wait_for(1);
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].args[0], later.args[0]);
  EXPECT_EQ(launches[0].args[1], "--unknown");
  EXPECT_EQ(launches[0].args[2], "\xef\xbf\xbd not utf-8") << "a broken byte sequence arrives replaced, not lost";
  EXPECT_EQ(launches[0].cwd, later.cwd);

  first->reset();
  EXPECT_FALSE(std::filesystem::exists(socket)) << "the guard removes its socket";
  auto next = SingleInstance::acquire(socket, {{}, "/"}, heard.callback());
  ASSERT_TRUE(next.has_value());
  EXPECT_NE(*next, nullptr) << "with the first gone, a new launch runs";
}

TEST(SingleInstance, ASocketLeftByACrashedInstanceIsTakenOver) {
  TempDir runtime;
  const auto socket = runtime.path() / "stale.sock";
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);  // the file stays, nobody listens
  ASSERT_TRUE(std::filesystem::exists(socket));

  Heard heard;
  auto guard = SingleInstance::acquire(socket, {{}, "/"}, heard.callback());
  ASSERT_TRUE(guard.has_value()) << guard.error().message;
  EXPECT_NE(*guard, nullptr);
}

TEST(SingleInstance, MalformedMessagesAreIgnoredAndTheGuardGoesOn) {
  log::Capture capture;
  TempDir runtime;
  const auto socket = runtime.path() / "guard.sock";
  Heard heard;
  auto guard = SingleInstance::acquire(socket, {{}, "/"}, heard.callback());
  ASSERT_TRUE(guard.has_value() && *guard);

  send_raw(socket, "not json");
  send_raw(socket, R"({"args":[1],"cwd":"/"})");
  send_raw(socket, encode_launch({{"after"}, "/tmp"}));
  auto launches = heard.wait_for(1);
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0], (Launch{{"after"}, "/tmp"}));
  EXPECT_EQ(capture.count("ignoring a malformed second-launch message"), 2u);
}

TEST(SingleInstance, ReadsLaunchMessagesStrictly) {
  struct Case {
    std::string text;
    bool valid;
  };
  for (const auto& c : std::vector<Case>{
           {R"({"args":["a"],"cwd":"/x"})", true},
           {R"({"args":[],"cwd":"/x","extra":1})", true},
           {R"({"args":["a"]})", false},
           {R"({"args":"a","cwd":"/x"})", false},
           {R"({"args":["a",null],"cwd":"/x"})", false},
           {R"(["a"])", false},
           {"", false},
       }) {
    EXPECT_EQ(decode_launch(c.text).has_value(), c.valid) << c.text;
  }
}

TEST(SingleInstance, SocketLivesInTheRuntimeFolderOrAPrivateOne) {
  TempDir runtime;
  {
    ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.path().string());
    EXPECT_EQ(instance_socket_path("io.tolviapp.breathe.app"), runtime.path() / "io.tolviapp.breathe.app.sock");
  }
  ScopedEnv xdg("XDG_RUNTIME_DIR", std::nullopt);
  ScopedEnv tmp("TMPDIR", runtime.path().string());
  auto path = instance_socket_path("io.tolviapp.breathe.app");
  ASSERT_TRUE(path.has_value()) << path.error().message;
  const auto folder = runtime.path() / ("io.tolviapp.breathe.app-" + std::to_string(::geteuid()));
  EXPECT_EQ(*path, folder / "io.tolviapp.breathe.app.sock");
  struct stat info {};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  ::chmod(folder.c_str(), 0755);
  EXPECT_FALSE(instance_socket_path("io.tolviapp.breathe.app").has_value()) << "a folder others can enter is refused";
}

}  // namespace
}  // namespace tolvi::os
