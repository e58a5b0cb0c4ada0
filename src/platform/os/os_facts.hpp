#pragma once
// What the pages and the start line learn of the operating system the program was built for.
#include <string>
#include <string_view>
#include <vector>

namespace tolvi::os {

struct OsFacts {
  std::string_view platform;  // "linux"
  std::string_view family;    // "unix"
  std::string_view arch;      // "x86_64", "aarch64", …
};

OsFacts current_os();

// The process's command-line arguments after the program's name.
std::vector<std::string> command_line_arguments();

}  // namespace tolvi::os
