/*
 * Checks that one instance runs at a time and that later launches hand it their arguments and
 * folder over a Unix socket. SingleInstance::acquire has three outcomes the tests keep apart: an
 * error, a null pointer when a running instance took the launch, and a guard when this launch is
 * to run. Heard collects what a guard receives, and raw socket helpers play clients and instances
 * that misbehave. Heard is declared before the guard using it, so the callback's target outlives
 * the guard.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/log/capture.hpp"
#include "platform/os/single_instance.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/wait_until.hpp"

namespace tolvi::os {
namespace {

using namespace std::chrono_literals;
using testing::ScopedEnv;
using testing::TempDir;

// What a running instance heard; a test waits for the socket's delivery, it does not sleep.
class Heard {
 public:
  // The callback keeps a pointer to this object and may run on another thread than the test, hence
  // the mutex around the list.
  SingleInstance::OnLaunch callback() {
    return [this](Launch launch) {
      std::lock_guard lock(mutex_);
      launches_.push_back(std::move(launch));
      changed_.notify_all();
    };
  }
  std::vector<Launch> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    // The count is the total since the start, not the number of new launches. After ten seconds it
    // gives up and returns what is there, so callers check the size before they index.
    changed_.wait_for(lock, 10s, [&] { return launches_.size() >= count; });
    return launches_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Launch> launches_;
};

// Sends bytes as they are, past the encoding and size check of a real sender; closing the socket
// marks the end of the message.
void send_raw(const std::filesystem::path& socket_path, const std::string& bytes) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path is a short fixed array, and snprintf keeps within it and ends it with a zero.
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

  // The third argument starts with the byte ff, which no UTF-8 text can contain and JSON therefore
  // cannot carry.
  const Launch later{{"tolviapp-io://start-breathing?pattern=%7B%7D", "--unknown", "\xff not utf-8"},
                     "/home/user/work dir"};
  auto second =
      SingleInstance::acquire(socket, later, [](const Launch&) { ADD_FAILURE() << "the later launch hears nothing"; });
  ASSERT_TRUE(second.has_value()) << second.error().message;
  EXPECT_EQ(*second, nullptr) << "a running instance took the launch over";

  auto launches = heard.wait_for(1);
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].args[0], later.args[0]);
  EXPECT_EQ(launches[0].args[1], "--unknown");
  EXPECT_EQ(launches[0].args[2], "\xef\xbf\xbd not utf-8") << "a broken byte sequence arrives replaced, not lost";
  EXPECT_EQ(launches[0].cwd, later.cwd);

  // Destroying the guard gives up the socket, which the next acquire needs in order to become the
  // running instance.
  first->reset();
  EXPECT_FALSE(std::filesystem::exists(socket)) << "the guard removes its socket";
  auto next = SingleInstance::acquire(socket, {{}, "/"}, heard.callback());
  ASSERT_TRUE(next.has_value());
  EXPECT_NE(*next, nullptr) << "with the first gone, a new launch runs";
}

// Returns -1 on failure because ASSERT macros work only in functions returning void. The caller
// owns the descriptor and has to close it.
int connected_client(const std::filesystem::path& socket_path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// True once the other end has closed `fd` (within a bound far above any time limit under test).
bool closed_by_peer(int fd) {
  pollfd watched{.fd = fd, .events = POLLIN, .revents = 0};
  // poll wakes for data as well as for a hang-up. Only a read of 0 bytes means the other end
  // closed; data, an error or ten seconds of silence count as false.
  if (::poll(&watched, 1, 10'000) != 1) return false;
  char byte = 0;
  return ::read(fd, &byte, 1) == 0;
}

TEST(SingleInstance, ALaunchThatReachedARunningInstanceNeverBecomesOne) {
  TempDir runtime;
  const auto socket = runtime.path() / "guard.sock";
  Heard heard;
  auto first = SingleInstance::acquire(socket, {{}, "/"}, heard.callback());
  ASSERT_TRUE(first.has_value() && *first);

  // The argument alone is as long as the limit, so the JSON around it takes the message over.
  const Launch too_long{{std::string(max_launch_message_size, 'x')}, "/"};
  auto refused = SingleInstance::acquire(socket, too_long, [](const Launch&) {});
  ASSERT_FALSE(refused.has_value()) << "the over-long launch must not take the socket over";
  EXPECT_THAT(refused.error().message, ::testing::HasSubstr("over the limit of 1048576 bytes"));

  // A short launch afterwards tells whether the first instance still answers: it must be handed
  // over, and it must be the only one heard.
  auto next = SingleInstance::acquire(socket, {{"next"}, "/"}, [](const Launch&) {});
  ASSERT_TRUE(next.has_value()) << next.error().message;
  EXPECT_EQ(*next, nullptr);
  auto launches = heard.wait_for(1);
  ASSERT_EQ(launches.size(), 1u) << "the first instance still owns the socket";
  EXPECT_EQ(launches[0].args, std::vector<std::string>{"next"});
}

TEST(SingleInstance, AnInstanceThatHangsUpMidMessageIsAFailedHandOver) {
  TempDir runtime;
  const auto socket = runtime.path() / "guard.sock";
  int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  // Plays an instance that takes one connection and closes it without reading.
  std::thread hang_up([listener] { ::close(::accept(listener, nullptr, nullptr)); });

  // More than a socket buffer takes, so the sender is still writing when the reader leaves.
  const Launch large{{std::string(max_launch_message_size / 2, 'x')}, "/"};
  // Writing to a closed socket raises SIGPIPE by default, which would end the test process, so the
  // sender has to turn this into an error.
  auto result = SingleInstance::acquire(socket, large, [](const Launch&) {});
  // The thread still uses the listener, so it has to finish before the listener is closed.
  hang_up.join();
  ::close(listener);
  ASSERT_FALSE(result.has_value());
  EXPECT_THAT(result.error().message, ::testing::HasSubstr("did not take this launch"));
}

TEST(SingleInstance, IdleConnectionsAreClosedAndHoldNoLaunchUp) {
  log::Capture capture;
  TempDir runtime;
  const auto socket = runtime.path() / "guard.sock";
  Heard heard;
  // Small limits make the wait short: even if the five idle connections time out two at a time,
  // three rounds of 20 ms are far below the ten seconds Heard waits.
  auto guard =
      SingleInstance::acquire(socket, {{}, "/"}, heard.callback(), {.read_time_limit = 20ms, .max_reading = 2});
  ASSERT_TRUE(guard.has_value() && *guard);

  std::vector<int> idle;
  idle.reserve(5);
  for (int i = 0; i < 5; ++i) idle.push_back(connected_client(socket));
  // Connects after the idle clients while they are all still open, so it gets its turn only
  // because the guard drops them.
  auto later = SingleInstance::acquire(socket, {{"later"}, "/"}, [](const Launch&) {});
  ASSERT_TRUE(later.has_value() && !*later);
  auto launches = heard.wait_for(1);
  ASSERT_EQ(launches.size(), 1u) << "two reading slots, five connections that send nothing: the launch still gets in";
  for (int fd : idle) {
    EXPECT_TRUE(closed_by_peer(fd));
    ::close(fd);
  }
  // The guard closes a connection before it logs the closing: wait for the last line.
  const auto closings = [&] {
    return capture.count("closed a second-launch connection that sent no whole message within 20 ms");
  };
  EXPECT_TRUE(tolvi::testing::wait_until([&] { return closings() == 5u; })) << closings() << " closings logged";
}

TEST(SingleInstance, AnAcceptThatFindsNoDescriptorBacksOff) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizers' own checks open descriptors (UBSan's vptr check probes memory through a pipe),
  // so in this process they would fail before the guard does.
  GTEST_SKIP() << "needs a process whose descriptors only the guard and the test use";
#endif
  log::Capture capture;
  TempDir runtime;
  const auto socket = runtime.path() / "guard.sock";
  Heard heard;
  auto guard = SingleInstance::acquire(socket, {{}, "/"}, heard.callback(), {.accept_retry = 20ms});
  ASSERT_TRUE(guard.has_value() && *guard);

  // Kept so that the limit can be put back; it applies to the whole process.
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
  std::vector<int> fillers;
  // open returns the lowest free number, so these descriptors first fill the gaps left below.
  // Without that, the guard could still find a free number under the lowered limit.
  for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0 && fillers.size() < 64;) fillers.push_back(fd);
  rlimit low = old;
  // The limit is one above the highest number allowed. If the last filler is 70, the limit is 71,
  // and closing 70 leaves exactly that number free.
  low.rlim_cur = static_cast<rlim_t>(fillers.back()) + 1;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  // The last free descriptor goes to the client; the guard then has none to accept it with.
  ::close(fillers.back());
  fillers.pop_back();
  // The kernel completes the connection as soon as it is queued at the listener, so this succeeds
  // although the guard cannot accept it yet.
  const int client = connected_client(socket);
  ASSERT_GE(client, 0);
  const std::string_view refused = "cannot accept a second launch (Too many open files), trying again in ";
  const auto refusals = [&] {
    return std::ranges::count_if(capture.texts(), [&](const std::string& text) { return text.starts_with(refused); });
  };
  // Only recorded here, as the limit must be lifted and the fillers closed before the test goes on
  // to check anything.
  const bool backed_off = tolvi::testing::wait_until([&] { return refusals() > 0; });
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &old), 0);
  for (int fd : fillers) ::close(fd);
  // Sent only now, on the connection that waited in the queue all along, which shows that the
  // failed accepts did not lose it.
  const std::string message = encode_launch({{"waited"}, "/"});
  ASSERT_EQ(::write(client, message.data(), message.size()), static_cast<ssize_t>(message.size()));
  ::close(client);

  EXPECT_TRUE(backed_off);
  auto launches = heard.wait_for(1);
  ASSERT_EQ(launches.size(), 1u) << "once descriptors are free again the waiting launch is taken";
  EXPECT_EQ(launches[0].args, std::vector<std::string>{"waited"});
  // A loop that retried without a pause would have logged far more lines than this.
  EXPECT_LE(refusals(), 20) << "it waited between tries";
}

TEST(SingleInstance, OneInstancePerDataFolderWhateverItsRuntimeFolder) {
  // Two log-ins have separate runtime folders, so their sockets never meet. The data folder is
  // what they share, and its lock has to lead the second launch to the first one's socket.
  TempDir data, first_runtime, second_runtime;
  const auto lock = data.path() / "instance.lock";
  Heard heard;
  auto first =
      SingleInstance::acquire(first_runtime.path() / "i.sock", {{}, "/"}, heard.callback(), {.folder_lock = lock});
  ASSERT_TRUE(first.has_value() && *first);

  auto second = SingleInstance::acquire(second_runtime.path() / "i.sock", {{"from another log-in"}, "/"},
                                        [](const Launch&) {}, {.folder_lock = lock});
  ASSERT_TRUE(second.has_value()) << second.error().message;
  EXPECT_EQ(*second, nullptr) << "handed over to the instance named in the data folder's lock";
  auto launches = heard.wait_for(1);
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].args, std::vector<std::string>{"from another log-in"});
  // Needed before the flock below: without LOCK_NB that call would wait for as long as the first
  // instance held the folder.
  first->reset();

  // A holder that cannot be reached: the later launch ends instead of sharing the folder.
  const int held = ::open(data.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The lock is on the folder itself, not on instance.lock. flock belongs to the open file and not
  // to the process, so this one shuts out the acquire below even though both run in the same
  // process.
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  auto third =
      SingleInstance::acquire(second_runtime.path() / "i.sock", {{}, "/"}, [](const Launch&) {}, {.folder_lock = lock});
  ::close(held);
  ASSERT_FALSE(third.has_value());
  EXPECT_THAT(third.error().message, ::testing::HasSubstr("another instance runs on the data folder"));
}

// A socket file as an instance that crashed leaves it: there, and nobody listens.
void leave_stale_socket(const std::filesystem::path& socket_path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
  // bind creates the file and close does not remove it. As listen was never called, a later
  // connect is refused.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

TEST(SingleInstance, ASocketLeftByACrashedInstanceIsTakenOver) {
  TempDir runtime;
  const auto socket = runtime.path() / "stale.sock";
  // A failed ASSERT in a helper leaves only the helper; this wrapper ends the test as well.
  ASSERT_NO_FATAL_FAILURE(leave_stale_socket(socket));
  ASSERT_TRUE(std::filesystem::exists(socket));

  Heard heard;
  // The file alone must not count as a running instance: only an answer on it does.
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

  // One message is no JSON and the next has a number among its arguments. The well-formed one
  // comes last to show that neither stopped the guard.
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
  // Both keys are required and args must be a list of strings, but unknown keys are let through.
  // The empty text is what a client leaves that connects and sends nothing.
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
  // The mode is set by hand because a new folder's mode depends on the umask, and only a private
  // runtime folder is used.
  TempDir runtime;
  ::chmod(runtime.path().c_str(), 0700);
  {
    ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.path().string());
    EXPECT_EQ(instance_socket_path("io.tolviapp.breathe.app"), runtime.path() / "io.tolviapp.breathe.app.sock");
  }
  // With no runtime folder named, the path falls back to TMPDIR, in a subfolder named after the
  // identifier and the user's number so that users do not share one.
  ScopedEnv xdg("XDG_RUNTIME_DIR", std::nullopt);
  ScopedEnv tmp("TMPDIR", runtime.path().string());
  auto path = instance_socket_path("io.tolviapp.breathe.app");
  ASSERT_TRUE(path.has_value()) << path.error().message;
  const auto folder = runtime.path() / ("io.tolviapp.breathe.app-" + std::to_string(::geteuid()));
  EXPECT_EQ(*path, folder / "io.tolviapp.breathe.app.sock");
  struct stat info {};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  // The mask drops the file type bits that st_mode also carries, leaving only the permissions.
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  ::chmod(folder.c_str(), 0755);
  // The folder already exists by now, and it is refused rather than having its mode tightened.
  EXPECT_FALSE(instance_socket_path("io.tolviapp.breathe.app").has_value()) << "a folder others can enter is refused";
}

// Another user could take a socket in a runtime folder they may enter or own, and receive our links.
TEST(SingleInstance, ARuntimeFolderThatIsNotPrivateGivesWayToTheCheckedTemporaryOne) {
  TempDir temporary;
  ScopedEnv tmp("TMPDIR", temporary.path().string());
  const auto fallback =
      temporary.path() / ("io.tolviapp.breathe.app-" + std::to_string(::geteuid())) / "io.tolviapp.breathe.app.sock";
  struct Case {
    std::string name;
    mode_t mode;
    bool foreign;
  };
  // Mode 0 stands for a folder that is not made at all.
  for (const auto& c : std::vector<Case>{{"open to everyone", 0777, false},
                                         {"readable by the group", 0750, false},
                                         {"another user's", 0700, true},
                                         {"missing", 0, false}}) {
    TempDir parent;
    const auto folder = parent.path() / "run";
    if (c.mode != 0) {
      ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
      // mkdir's mode is cut by the umask, 0777 becoming 0755 under 022, so chmod sets the exact
      // one.
      ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
      // Only root can give a folder away; elsewhere that case is left out.
      if (c.foreign && ::chown(folder.c_str(), ::geteuid() + 1, static_cast<gid_t>(-1)) != 0) continue;
    }
    // A new capture for each case, so the warning found below belongs to this case.
    log::Capture capture;
    ScopedEnv xdg("XDG_RUNTIME_DIR", folder.string());
    // The cases share one fallback folder: the first creates it, and the later ones must accept it
    // as it stands.
    EXPECT_EQ(instance_socket_path("io.tolviapp.breathe.app"), fallback) << c.name;
    EXPECT_TRUE(capture.contains("XDG_RUNTIME_DIR " + folder.string() +
                                 " is not a private folder of this user, using the temporary folder"))
        << c.name;
  }
}

// The limit is one number on both sides: a message of exactly that size goes over, one byte more
// does not, whoever sends it.
TEST(SingleInstance, AHandOverOfExactlyTheLimitIsTakenAndOneByteMoreIsNot) {
  log::Capture capture;
  TempDir runtime;
  const auto socket = runtime.path() / "guard.sock";
  Heard heard;
  auto first = SingleInstance::acquire(socket, {{}, "/"}, heard.callback());
  ASSERT_TRUE(first.has_value() && *first);

  // The size of a message whose only argument is empty. An x needs no escape and adds one byte, so
  // limit minus frame of them gives a message of exactly the limit.
  const std::size_t frame = encode_launch({{""}, "/"}).size();
  const Launch at_limit{{std::string(max_launch_message_size - frame, 'x')}, "/"};
  ASSERT_EQ(encode_launch(at_limit).size(), max_launch_message_size);
  auto handed = SingleInstance::acquire(socket, at_limit, [](const Launch&) {});
  ASSERT_TRUE(handed.has_value()) << handed.error().message;
  EXPECT_EQ(*handed, nullptr);
  auto launches = heard.wait_for(1);
  ASSERT_EQ(launches.size(), 1u) << "the running instance takes what its sender let through";
  EXPECT_EQ(launches[0], at_limit);

  const Launch over{{std::string(max_launch_message_size - frame + 1, 'x')}, "/"};
  // Goes around the sender's own check, so that the receiving side's limit is tested by itself.
  send_raw(socket, encode_launch(over));
  // Waited for before the acquire below, whose empty connection may log the same line and raise
  // the count to 2.
  EXPECT_TRUE(tolvi::testing::wait_until([&] {
    return capture.count("ignoring a malformed second-launch message") == 1;
  })) << "sent all the same, one byte over is ignored";
  // The sender refuses it after connecting, so its empty connection is ignored too (later, unseen).
  auto refused = SingleInstance::acquire(socket, over, [](const Launch&) {});
  ASSERT_FALSE(refused.has_value());
  EXPECT_THAT(refused.error().message, ::testing::HasSubstr("over the limit of 1048576 bytes"));
  send_raw(socket, encode_launch({{"after"}, "/"}));
  // Two in total: the one at the limit and this one, with nothing from the messages that were too
  // long.
  launches = heard.wait_for(2);
  ASSERT_EQ(launches.size(), 2u);
  EXPECT_EQ(launches[1].args, std::vector<std::string>{"after"});
}

// What the launcher does: a hand-over, or nothing at all, the decision left to the full program.
TEST(SingleInstance, AHandOverAloneReachesTheRunningInstanceOrLeavesEverythingAsItWas) {
  log::Capture capture;
  TempDir runtime;
  const auto socket = runtime.path() / "guard.sock";
  const Launch later{{"tolviapp-io://start-breathing"}, "/home/user"};

  // The result has three states: an error, false when nobody answers, and true when a running
  // instance took the launch.
  auto nobody = hand_over_to_running(socket, later);
  ASSERT_TRUE(nobody.has_value()) << nobody.error().message;
  EXPECT_FALSE(*nobody);
  EXPECT_FALSE(std::filesystem::exists(socket)) << "it never listens itself";

  Heard heard;
  auto first = SingleInstance::acquire(socket, {{}, "/"}, heard.callback());
  ASSERT_TRUE(first.has_value() && *first);
  auto taken = hand_over_to_running(socket, later);
  ASSERT_TRUE(taken.has_value()) << taken.error().message;
  EXPECT_TRUE(*taken);
  EXPECT_EQ(heard.wait_for(1), std::vector<Launch>{later});

  auto refused = hand_over_to_running(socket, {{std::string(max_launch_message_size, 'x')}, "/"});
  ASSERT_FALSE(refused.has_value());
  EXPECT_THAT(refused.error().message, ::testing::HasSubstr("over the limit of 1048576 bytes"));
  // value_or(false) makes an error fail here just as an unanswered hand-over does.
  ASSERT_TRUE(hand_over_to_running(socket, {{"after"}, "/"}).value_or(false));
  ASSERT_EQ(heard.wait_for(2).size(), 2u);
  EXPECT_EQ(capture.count("ignoring a malformed second-launch message"), 0u)
      << "an over-long launch is refused before it connects, so the instance hears nothing of it";

  // The guard removes its socket file here; bind in the helper would fail on a path that still
  // exists.
  first->reset();
  ASSERT_NO_FATAL_FAILURE(leave_stale_socket(socket));
  auto stale = hand_over_to_running(socket, later);
  ASSERT_TRUE(stale.has_value()) << stale.error().message;
  EXPECT_FALSE(*stale) << "a socket left by an instance that ended answers nobody";
  EXPECT_TRUE(std::filesystem::exists(socket)) << "and is left for the full program to take over";
}

TEST(SingleInstance, DeletingTheLockFileDoesNotLetASecondInstanceOntoTheDataFolder) {
  TempDir data, first_runtime, second_runtime;
  const auto lock = data.path() / "instance.lock";
  auto first =
      SingleInstance::acquire(first_runtime.path() / "i.sock", {{}, "/"}, [](const Launch&) {}, {.folder_lock = lock});
  ASSERT_TRUE(first.has_value() && *first);
  // Takes away the note of where the first instance listens, but not its hold on the folder.
  ASSERT_TRUE(std::filesystem::remove(lock));

  auto second =
      SingleInstance::acquire(second_runtime.path() / "i.sock", {{}, "/"}, [](const Launch&) {}, {.folder_lock = lock});
  ASSERT_FALSE(second.has_value() && *second) << "a second instance runs on the same data folder";
  // A null pointer would be wrong too, as it would claim that the launch was handed over. With no
  // way to find the first instance, the launch has to end in an error.
  ASSERT_FALSE(second.has_value());
  EXPECT_THAT(second.error().message, ::testing::HasSubstr("another instance runs on the data folder"));
}

}  // namespace
}  // namespace tolvi::os
