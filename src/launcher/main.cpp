// The `tolvi` command: what people, the desktop entry, the link handler and the login entry start.
//
// Most launches while the program runs only hand their arguments to it (a link clicked, the menu
// entry chosen again). This process does that with the single-instance guard's own hand-over and
// nothing else, so such a launch loads a handful of libraries instead of the desktop stack. Any
// other launch becomes the full program, installed beside this file: it is exec'd with the same
// arguments, and decides the rest itself, as it would have started directly (its own guard, so
// launches racing each other still end with one instance; the fatal dialog; `--version`).
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "context/names.hpp"
#include "platform/os/single_instance.hpp"

namespace {

using namespace tolvi;

// True once a running instance took this launch. A launch that no instance took, for whatever
// reason, is left to the full program, which tries again and reports a failure as a start does.
bool handed_over(int argc, char** argv) {
  if (argc < 1) return false;  // started with no name at all: nothing to hand over safely
  // Printed by the full program, so that the answer shows that program loads: the updater runs a new
  // build's `tolvi --version` before it switches to that build.
  if (argc == 2 && std::string_view(argv[1]) == "--version") return false;
  auto socket = os::instance_socket_path(context::app_identifier);
  if (!socket) return false;
  std::error_code ec;
  const os::Launch launch{{argv + 1, argv + argc}, std::filesystem::current_path(ec)};
  auto taken = os::hand_over_to_running(*socket, launch);
  return taken && *taken;
}

}  // namespace

int main(int argc, char** argv) {
  if (handed_over(argc, argv)) return 0;
  // Beside this very file, wherever a link to it was started from; never looked up in PATH or the
  // working folder.
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) {
    std::fprintf(stderr, "tolvi: cannot find the launcher's own file: %s\n", ec.message().c_str());
    return 1;
  }
  const auto program = self.parent_path() / context::program_file;
  ::execv(program.c_str(), argv);
  std::fprintf(stderr, "tolvi: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
  return 1;
}
