#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "platform/capture/detail/folder.hpp"
#include "platform/capture/probes.hpp"

namespace tolvi::capture {
namespace {

// What an open descriptor is compared with: the node itself, and for a character device also its
// device number, so the camera counts however the holder reached it (a link below /dev/v4l, a
// copy of the node in a sandbox's own /dev).
struct Node {
  dev_t dev;
  ino_t ino;
  bool device;
  dev_t rdev;

  explicit Node(const struct stat& s) : dev(s.st_dev), ino(s.st_ino), device(S_ISCHR(s.st_mode)), rdev(s.st_rdev) {}

  bool is(const struct stat& s) const {
    return (s.st_dev == dev && s.st_ino == ino) || (device && S_ISCHR(s.st_mode) && s.st_rdev == rdev);
  }
};

std::vector<Node> video_nodes(const std::filesystem::path& dev_root) {
  std::vector<Node> nodes;
  detail::Folder dev = detail::Folder::open_at(AT_FDCWD, dev_root.c_str());
  if (!dev) return nodes;
  for (std::string_view name = dev.next(); !name.empty(); name = dev.next()) {
    struct stat node {};
    if (name.starts_with("video") && ::fstatat(dev.fd(), name.data(), &node, 0) == 0) nodes.emplace_back(node);
  }
  return nodes;
}

bool is_process_folder(std::string_view name) {
  return std::ranges::all_of(name, [](char c) { return c >= '0' && c <= '9'; });
}

// Each entry of <pid>/fd is stat'ed through the link to the open file itself, which costs the
// kernel far less than writing out the file's path as reading the link would. (Names from
// Folder::next end in a NUL, so they are passed on as they are.)
bool holds_any(int proc, const char* pid, const std::vector<Node>& nodes) {
  const std::string fd_folder = std::string(pid) + "/fd";
  detail::Folder fds = detail::Folder::open_at(proc, fd_folder.c_str());
  if (!fds) return false;
  for (std::string_view fd = fds.next(); !fd.empty(); fd = fds.next()) {
    struct stat open_file {};
    if (::fstatat(fds.fd(), fd.data(), &open_file, 0) == 0 &&
        std::ranges::any_of(nodes, [&](const Node& node) { return node.is(open_file); }))
      return true;
  }
  return false;
}

}  // namespace

CameraProbe::CameraProbe(std::filesystem::path proc_root, std::filesystem::path dev_root, uid_t user)
    : proc_root_(std::move(proc_root)), dev_root_(std::move(dev_root)), user_(user) {}

bool CameraProbe::in_use() const {
  // No video node: no camera, and nothing anybody could hold.
  const std::vector<Node> nodes = video_nodes(dev_root_);
  if (nodes.empty()) return false;

  detail::Folder proc = detail::Folder::open_at(AT_FDCWD, proc_root_.c_str());
  if (!proc) return false;
  for (std::string_view pid = proc.next(); !pid.empty(); pid = proc.next()) {
    if (!is_process_folder(pid)) continue;
    // A process's folder belongs to the user it runs as; other users' descriptors are neither
    // readable nor part of the answer.
    struct stat owner {};
    if (::fstatat(proc.fd(), pid.data(), &owner, 0) != 0 || owner.st_uid != user_) continue;
    if (holds_any(proc.fd(), pid.data(), nodes)) return true;
  }
  return false;
}

}  // namespace tolvi::capture
