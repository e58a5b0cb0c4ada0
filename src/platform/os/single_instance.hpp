#pragma once
// One running instance per user session, through a Unix socket in a private per-user folder.
//
// The first launch listens on the socket; a later launch connects, hands over its arguments and
// working directory and is then expected to exit. Only processes of the same user are heard (the
// peer's credentials are checked). A socket file left by a crashed instance is taken over.
#include <filesystem>
#include <functional>
#include <optional>
#include <memory>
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

// $XDG_RUNTIME_DIR/<identifier>.sock; without XDG_RUNTIME_DIR, a folder of this user's own in the
// temporary directory, made with mode 0700 (refused when it exists and is not that).
shell::Result<std::filesystem::path> instance_socket_path(std::string_view identifier);

class SingleInstance {
 public:
  // Runs on the guard's own thread, once a launch for each later launch.
  using OnLaunch = std::function<void(Launch)>;

  // The guard of the first instance; null when a running instance took `launch` over.
  static shell::Result<std::unique_ptr<SingleInstance>> acquire(const std::filesystem::path& socket, const Launch& launch,
                                                                OnLaunch on_launch);

  // Stops listening and removes the socket file.
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  struct Impl;

 private:
  explicit SingleInstance(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The message a later launch sends, and its strict reading (none when malformed).
std::string encode_launch(const Launch& launch);
std::optional<Launch> decode_launch(std::string_view text);

}  // namespace tolvi::os
