#pragma once
// One running instance per user session, through a Unix socket in a private per-user folder.
//
// The first launch listens on the socket; a later launch connects, hands over its arguments and
// working directory and is then expected to exit. Only processes of the same user are heard (the
// peer's credentials are checked). A socket file left by a crashed instance is taken over.
//
// Once a later launch has reached a running instance it never becomes one itself: a hand-over that
// fails after the connection (a message over the limit, a reader that hung up) is an error. A
// running instance reads a bounded number of hand-overs at once and closes any connection that has
// not sent its whole message within the read time limit.
//
// With a folder lock, the instance also holds the folder of that file locked (an flock on the open
// folder, which deleting the file does not free) and names its socket in the file, so two
// instances never share one data folder even when their runtime folders differ: a later launch
// that finds the folder held hands over to the socket named there.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell/types.hpp"

namespace tolvi::os {

struct Launch {
  std::vector<std::string> args;
  std::filesystem::path cwd;
  bool operator==(const Launch&) const = default;
};

// $XDG_RUNTIME_DIR/<identifier>.sock when that folder is this user's own and of mode 0700; else (unset,
// missing, open to others, another user's: a Warn line) a folder of this user's own in the temporary
// directory, made with mode 0700 (refused when it exists and is not that).
shell::Result<std::filesystem::path> instance_socket_path(std::string_view identifier);

// The most a launch message may take, exactly this many bytes included; a longer one is refused by
// its sender and, sent all the same, ignored by the running instance.
inline constexpr std::size_t max_launch_message_size = 1 << 20;

struct InstanceOptions {
  std::filesystem::path folder_lock;  // none when empty
  std::chrono::milliseconds read_time_limit{5000};
  std::size_t max_reading = 16;
  // How long an accept that failed (descriptor limit) waits before the next try, doubling to the
  // longest after each further failure.
  std::chrono::milliseconds accept_retry{100};
  std::chrono::milliseconds longest_accept_retry{2000};
};

class SingleInstance {
 public:
  // Runs on the guard's own thread, once a launch for each later launch.
  using OnLaunch = std::function<void(Launch)>;

  // The guard of the first instance; null when a running instance took `launch` over; an error
  // when the socket cannot be listened on, or a running instance was reached but did not take it.
  static shell::Result<std::unique_ptr<SingleInstance>> acquire(const std::filesystem::path& socket,
                                                                const Launch& launch, OnLaunch on_launch,
                                                                const InstanceOptions& options = {});

  // Stops listening and removes the socket file.
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  struct Impl;

 private:
  explicit SingleInstance(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// A launch's hand-over alone, as `acquire` tries it first: true when the instance listening on
// `socket` took `launch`, false when none listens there; an error when one was reached but did not
// take it, or, before any connection, when the launch is over the limit. It never listens itself and
// never looks for an instance on the same data folder with another runtime folder (only `acquire`
// does), so a launch it did not hand over is `acquire`'s to decide.
shell::Result<bool> hand_over_to_running(const std::filesystem::path& socket, const Launch& launch);

// The message a later launch sends, and its strict reading (none when malformed).
std::string encode_launch(const Launch& launch);
std::optional<Launch> decode_launch(std::string_view text);

}  // namespace tolvi::os
